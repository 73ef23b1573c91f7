/*
 * Compares pointer moves with a remembered press and reports when the drag begins.
 */
#include "frame/qml/title_bar_drag.h"

#include <QtMath>

namespace zephrin {

bool TitleBarDrag::exceedsThreshold(QPointF from, QPointF to) {
    return qAbs(to.x() - from.x()) >= threshold || qAbs(to.y() - from.y()) >= threshold;
}

bool TitleBarDrag::move(qreal x, qreal y) {
    if (!m_pressedAt || !exceedsThreshold(*m_pressedAt, QPointF(x, y)))
        return false;
    // Forgetting the press makes further moves return false until press is called again.
    m_pressedAt.reset();
    return true;
}

} // namespace zephrin
