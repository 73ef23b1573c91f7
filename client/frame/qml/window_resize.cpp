/*
 * Computes a resized window from its starting rectangle and the pointer's total travel, without
 * keeping state between calls.
 */
#include "frame/qml/window_resize.h"

namespace zephrin {

QRect WindowResize::resized(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum) {
    QRect geometry = start;
    // QRect's right is left + width - 1, hence the ones: left 100, width 400 gives right 499, so a
    // minimum of 300 stops the left edge at 200.
    if (edges & Qt::LeftEdge)
        geometry.setLeft(qMin(start.left() + delta.x(), start.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        geometry.setRight(qMax(start.right() + delta.x(), start.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        geometry.setTop(qMin(start.top() + delta.y(), start.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        geometry.setBottom(qMax(start.bottom() + delta.y(), start.top() + minimum.height() - 1));
    return geometry;
}

} // namespace zephrin
