#pragma once

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace zephrin {

// Tells the title bar when a press on its drag area has moved far enough to become a window
// drag: at least 4 px along either axis. Releasing or leaving the area first cancels it.
class TitleBarDrag : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr qreal threshold = 4.0;

    using QObject::QObject;

    static bool exceedsThreshold(QPointF from, QPointF to);

    Q_INVOKABLE void press(qreal x, qreal y) { m_pressedAt = QPointF(x, y); }
    // True once, on the move that should start the drag.
    Q_INVOKABLE bool move(qreal x, qreal y);
    Q_INVOKABLE void cancel() { m_pressedAt.reset(); }

private:
    std::optional<QPointF> m_pressedAt;
};

} // namespace zephrin
