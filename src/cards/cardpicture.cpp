/*
 * Fetches the bytes behind an address, decodes them and paints the picture clipped to a rounded
 * card shape. A new source or service goes through load(), which resets the picture and starts a
 * fetch, while a new block colour only repaints. paint() looks at m_image alone; the status is
 * there for outside observers.
 */
#include "cards/cardpicture.h"

#include "cards/cardpicturecache.h"
#include "cards/cardservices.h"

#include <QPainter>
#include <QPainterPath>

namespace hl::cards {

CardPicture::CardPicture(QQuickItem* parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The height follows the width so the picture keeps the card's proportions.
    connect(this, &QQuickItem::widthChanged, this, [this] { setImplicitHeight(width() * kAspect); });
    // The starting size is 252 by 352: 63 * 4 wide, and 252 * 88 / 63 high.
    setImplicitWidth(63 * 4);
    setImplicitHeight(implicitWidth() * kAspect);
}

void CardPicture::setServices(CardServices* services)
{
    if (services == m_services)
        return;
    m_services = services;
    Q_EMIT servicesChanged();
    load();
}

void CardPicture::setSource(const QString& source)
{
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
    load();
}

void CardPicture::setBlockColor(const QColor& color)
{
    if (color == m_blockColor)
        return;
    m_blockColor = color;
    Q_EMIT blockColorChanged();
    update();
}

void CardPicture::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    Q_EMIT statusChanged();
}

void CardPicture::load()
{
    // A picture that arrives after the source changed again belongs to the old source.
    const quint64 generation = ++m_generation;
    // The old picture goes at once, so the block shows during loading and after the source is
    // cleared.
    m_image = QImage();
    update();
    if (m_source.isEmpty() || !m_services) {
        setStatus(Status::Empty);
        return;
    }
    setStatus(Status::Loading);
    m_services->pictures().fetch(m_source, this, [this, generation](const Answer<QByteArray>& answer) {
        if (generation != m_generation)
            return;
        QImage image;
        if (answer.ok())
            image = QImage::fromData(*answer.value);
        // A failed fetch and undecodable bytes both leave a null image, which becomes Failed. The
        // image is stored before the status changes, so a slot on statusChanged reads the new
        // picture.
        m_image = image;
        setStatus(image.isNull() ? Status::Failed : Status::Ready);
        update();
    });
}

void CardPicture::paint(QPainter* painter)
{
    const QRectF box(0, 0, width(), height());
    QPainterPath corners;
    // The radii are in item units: at 252 by 352 they are about 12.0 and 12.3, so the corners look
    // nearly circular.
    corners.addRoundedRect(box, box.width() * kCornerX, box.height() * kCornerY, Qt::AbsoluteSize);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_image.isNull()) {
        painter->fillPath(corners, m_blockColor);
        return;
    }
    painter->setClipPath(corners);
    painter->drawImage(box, m_image);
}

} // namespace hl::cards
