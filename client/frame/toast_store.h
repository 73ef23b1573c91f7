#pragma once

#include <QAbstractListModel>
#include <QTimer>
#include <chrono>

namespace zephrin {

// Short messages over every screen. A toast goes away after its lifetime or when clicked.
class ToastStore : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { IdRole = Qt::UserRole + 1, KindRole, MessageRole };

    explicit ToastStore(std::chrono::milliseconds lifetime = std::chrono::milliseconds(4000),
                        QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `message` is already translated; an empty one is not shown.
    Q_INVOKABLE void success(const QString& message) { push(QStringLiteral("success"), message); }
    Q_INVOKABLE void error(const QString& message) { push(QStringLiteral("error"), message); }
    Q_INVOKABLE void info(const QString& message) { push(QStringLiteral("info"), message); }
    Q_INVOKABLE void push(const QString& kind, const QString& message);
    Q_INVOKABLE void dismiss(int id);

private:
    struct Toast {
        int id;
        QString kind;
        QString message;
    };

    std::chrono::milliseconds m_lifetime;
    QList<Toast> m_toasts;
    int m_nextId = 1;
};

} // namespace zephrin
