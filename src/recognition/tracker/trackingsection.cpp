/*
 * Builds the status line and the list of corrections for one identified point from plain values,
 * keeping no state. An untracked point can yield a single offer to track it, while a tracked card
 * can yield renaming, tapping and removal, in that order. Each offer carries the finished edit and
 * its success toast, so the caller needs no further lookup to send it.
 */
#include "recognition/tracker/trackingsection.h"

#include "cards/cardrecord.h"

namespace hl::recognition {

namespace {

QString shownName(const CardRef& card)
{
    return cards::displayName(toJson(card));
}

} // namespace

QString trackingLostToast()
{
    return QStringLiteral("Tracking doesn't see that card anymore");
}

std::optional<TrackingOffer> removeOffer(const QJsonObject& tracked)
{
    // The track number is what the edit refers to the card by, so without a numeric one there is
    // nothing to remove. JSON numbers report as double in Qt, whole ones included.
    if (!tracked.value("track").isDouble())
        return std::nullopt;
    TrackingOffer offer;
    offer.kind = TrackingOffer::Kind::Remove;
    offer.text = QStringLiteral("Stop tracking");
    offer.tooltip = QStringLiteral("Stop tracking this card; if it isn't a card, tracking ignores that spot");
    offer.edit.kind = TrackingEdit::Kind::Remove;
    offer.edit.track = tracked.value("track").toInt();
    offer.successToast = QStringLiteral("Stopped tracking ") +
                         (tracked.value("name").isString() ? tracked.value("name").toString() : QStringLiteral("that card"));
    return offer;
}

TrackingSection trackingSection(const std::optional<QJsonObject>& tracked, bool mine, const std::optional<Quad>& outline,
                                const std::optional<CardRef>& target, QPointF point)
{
    TrackingSection section;
    if (!tracked) {
        section.line = QStringLiteral("Not tracked.");
    } else {
        QString what;
        // The line is rich text, so names are escaped here; the offer texts and toasts below take
        // the name as it is.
        if (tracked->value("name").isString())
            what = tracked->value("name").toString().toHtmlEscaped();
        else if (tracked->value("guess").isString())
            what = tracked->value("guess").toString().toHtmlEscaped() + QLatin1Char('?');
        else
            what = QStringLiteral("an unrecognized card");
        section.line = QStringLiteral("Tracked as <b>%1</b>").arg(what);
        if (tracked->value("tapped").toBool())
            section.line += QStringLiteral(" \u00b7 tapped");
        if (tracked->value("manual").toBool())
            section.line += QStringLiteral(" \u00b7 marked by hand");
    }

    // A card with just a guess has no name, which reads as an empty string and differs from the
    // target. The offer then appears even when the target equals the guess, and so can confirm it.
    if (tracked && target && shownName(*target) != tracked->value("name").toString()) {
        const QString name = shownName(*target);
        TrackingOffer offer;
        offer.kind = TrackingOffer::Kind::Name;
        offer.text = QStringLiteral("Call it ") + name;
        offer.tooltip = QStringLiteral("Tracking will call this card %1 from now on, and correct the log").arg(name);
        offer.edit.kind = TrackingEdit::Kind::Name;
        // This edit locates the card by the identified point, whereas tapping and removing use the
        // track number. It therefore works for a card without one.
        offer.edit.point = point;
        offer.edit.card = *target;
        offer.successToast = QStringLiteral("Tracking will call it ") + name;
        section.offers.push_back(offer);
    }
    // Adding needs an outline to say where the card lies, and is limited to the own picture. As it
    // requires an untracked point, it excludes the three other offers.
    if (!tracked && mine && outline && target) {
        const QString name = shownName(*target);
        TrackingOffer offer;
        offer.kind = TrackingOffer::Kind::Track;
        offer.text = QStringLiteral("Track as ") + name;
        offer.tooltip = QStringLiteral("Track this card even if the detector can't see it: it counts toward your "
                                       "mana and its plays and taps are logged");
        offer.primary = true;
        offer.edit.kind = TrackingEdit::Kind::Add;
        offer.edit.quad = *outline;
        offer.edit.card = *target;
        offer.successToast = QStringLiteral("Now tracking ") + name;
        section.offers.push_back(offer);
    }
    // Tapping by hand is offered just for cards marked by hand on the own picture, and needs the
    // track number for its edit.
    if (tracked && mine && tracked->value("manual").toBool() && tracked->value("track").isDouble()) {
        const bool tapped = tracked->value("tapped").toBool();
        TrackingOffer offer;
        offer.kind = TrackingOffer::Kind::Tap;
        offer.text = tapped ? QStringLiteral("Mark untapped") : QStringLiteral("Mark tapped");
        offer.edit.kind = TrackingEdit::Kind::Tap;
        offer.edit.track = tracked->value("track").toInt();
        // The edit names the wanted state instead of asking for a toggle: a card shown as tapped
        // sends false, so sending it twice has the same result.
        offer.edit.tapped = !tapped;
        offer.successToast = tapped ? QStringLiteral("Marked untapped") : QStringLiteral("Marked tapped");
        section.offers.push_back(offer);
    }
    if (tracked) {
        if (auto remove = removeOffer(*tracked))
            section.offers.push_back(*remove);
    }
    return section;
}

} // namespace hl::recognition
