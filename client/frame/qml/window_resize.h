#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QtQml/qqmlregistration.h>

namespace zephrin {

// The geometry of a frameless window resized by hand, for platforms that refuse a system resize:
// the dragged edges follow the pointer, the opposite edges stay put, and the window never gets
// smaller than its minimum.
class WindowResize : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    static QRect resized(const QRect& start, Qt::Edges edges, QPoint delta, QSize minimum);

    Q_INVOKABLE QRect resize(const QRect& start, int edges, QPointF delta, QSize minimum) const {
        return resized(start, Qt::Edges(edges), delta.toPoint(), minimum);
    }
};

} // namespace zephrin
