/*
 * Recomputes two lists from the tracked cards and the frame size: outlines scaled to frame pixels,
 * and labels placed by the recognition code. Each setter ignores an unchanged value, otherwise
 * stores it, emits its own signal and then calls relayout. Outlines and labels are therefore still
 * the old ones while cardsChanged or frameChanged is handled, and current once layoutChanged
 * arrives.
 */
#include "trackedoverlaymodel.h"

#include "recognition/tracker/trackedlabels.h"

#include <QJsonObject>

namespace hl::table {

void TrackedOverlayModel::setCards(const QVariant& cards)
{
    const QJsonArray next = QJsonArray::fromVariantList(cards.toList());
    if (next == m_cards)
        return;
    m_cards = next;
    Q_EMIT cardsChanged();
    relayout();
}

void TrackedOverlayModel::setFrameWidth(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT frameChanged();
    relayout();
}

void TrackedOverlayModel::setFrameHeight(double height)
{
    if (height == m_height)
        return;
    m_height = height;
    Q_EMIT frameChanged();
    relayout();
}

void TrackedOverlayModel::relayout()
{
    m_outlines.clear();
    m_labels.clear();
    for (const QJsonValue& value : m_cards) {
        const QJsonObject card = value.toObject();
        QVariantList points;
        for (const QJsonValue& p : card.value("quad").toArray()) {
            points << p.toArray().at(0).toDouble() * m_width << p.toArray().at(1).toDouble() * m_height;
        }
        // Four corners make eight numbers; a card with any other number of corners gets no
        // outline. A corner at (0.5, 0.25) in a 640 by 480 frame becomes 320, 120.
        if (points.size() != 8)
            continue;
        m_outlines.append(QVariantMap{{"points", points},
                                      {"named", card.value("name").isString()},
                                      {"covered", card.value("covered").toBool()},
                                      {"zoned", card.value("zone").isString()}});
    }
    for (const recognition::PlacedLabel& label : recognition::placeLabels(m_cards, m_width, m_height)) {
        // A label refers to its card by position in m_cards, not in m_outlines, which can be
        // shorter because of the skipped cards.
        const QJsonObject card = m_cards.at(label.card).toObject();
        const bool covered = card.value("covered").toBool();
        const QString name = card.value("name").toString();
        const QString tooltip =
            covered ? (name.isEmpty() ? QStringLiteral("A card") : name) + QStringLiteral(" is under another card") : label.text;
        m_labels.append(QVariantMap{{"x", label.rect.x()},
                                    {"y", label.rect.y()},
                                    {"width", label.rect.width()},
                                    {"text", label.text},
                                    {"named", card.value("name").isString()},
                                    {"covered", covered},
                                    {"tooltip", tooltip}});
    }
    Q_EMIT layoutChanged();
}

} // namespace hl::table
