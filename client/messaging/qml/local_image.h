#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace zephrin {

// A picture from a file the user picked, shown small without a URL: the views' content policy
// keeps file URLs out, and this path never comes from anyone else. Decoded at the item's size.
class LocalImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY pathChanged)

public:
    // Larger files get no thumbnail: decoding them would stall the interface.
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

    explicit LocalImage(QQuickItem* parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString& path);
    bool ready() const { return !m_image.isNull(); }
    void paint(QPainter* painter) override;

signals:
    void pathChanged();

private:
    QString m_path;
    QImage m_image;
};

} // namespace zephrin
