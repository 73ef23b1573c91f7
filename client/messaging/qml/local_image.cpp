/*
 * Decodes a local picture once when its path changes, then paints that cached image cropped to the
 * item. An unreadable, oversized or empty path leaves the image null, which makes the item paint
 * nothing.
 */
#include "local_image.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace zephrin {

LocalImage::LocalImage(QQuickItem* parent)
    : QQuickPaintedItem(parent) {}

void LocalImage::setPath(const QString& path) {
    if (path == m_path)
        return;
    m_path = path;
    m_image = QImage();
    if (!path.isEmpty() && QFileInfo(path).size() <= kMaxBytes) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        // Twice the item's size in each direction leaves detail for dense screens: a 4000x3000
        // picture in a 100x100 item is read at about 267x200.
        const QSize wanted = QSize(qMax(1, int(width())), qMax(1, int(height()))) * 2;
        if (full.isValid())
            reader.setScaledSize(full.scaled(wanted, Qt::KeepAspectRatioByExpanding));
        m_image = reader.read();
    }
    emit pathChanged();
    update();
}

void LocalImage::paint(QPainter* painter) {
    if (m_image.isNull())
        return;
    // Cropped to fill, like a thumbnail.
    const QSizeF target = boundingRect().size();
    const QSizeF scaled = QSizeF(m_image.size()).scaled(target, Qt::KeepAspectRatioByExpanding);
    // Maps the centred crop back to image pixels. A 400x200 image in a 100x100 target scales to
    // 200x100, so the source starts at x 100 and is 200x200.
    const QRectF source((scaled.width() - target.width()) / 2 * m_image.width() / scaled.width(),
                        (scaled.height() - target.height()) / 2 * m_image.height() / scaled.height(),
                        target.width() * m_image.width() / scaled.width(),
                        target.height() * m_image.height() / scaled.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), m_image, source);
}

} // namespace zephrin
