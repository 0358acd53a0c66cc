/*
 * Turns the tracking switch and the tracker's status map into the switch's label and tooltip. Both
 * functions test the switch first, so whatever status is left over from earlier has no effect
 * while tracking is off. Any state other than "watching" or "unavailable", a missing one included,
 * reads as still starting.
 */
#include "tabletexts.h"

namespace hl::table {

namespace {

QString stateOf(const QVariantMap& status)
{
    return status.value(QStringLiteral("state")).toString();
}

} // namespace

QString TableTexts::trackingLabel(bool on, const QVariantMap& status)
{
    if (!on)
        return QStringLiteral("Track cards");
    const QString state = stateOf(status);
    if (state == u"watching") {
        const int cards = status.value(QStringLiteral("cards")).toInt();
        // Only exactly 1 takes the singular; a status without a count gives 0 and "Tracking 0
        // cards".
        return cards == 1 ? QStringLiteral("Tracking 1 card") : QStringLiteral("Tracking %1 cards").arg(cards);
    }
    if (state == u"unavailable")
        return QStringLiteral("Tracking unavailable");
    return QStringLiteral("Starting tracking\u2026");
}

QString TableTexts::trackingTooltip(bool on, const QVariantMap& status)
{
    if (!on)
        return QStringLiteral("Log the cards you play and tap, and show your untapped mana to the table");
    const QString state = stateOf(status);
    if (state == u"watching")
        return QStringLiteral("Tracking the cards on your camera (%1 ms per scan). Click to stop.")
            .arg(status.value(QStringLiteral("ms")).toInt());
    if (state == u"unavailable")
        return status.value(QStringLiteral("reason")).toString();
    return QStringLiteral("Loading the recognition models");
}

} // namespace hl::table
