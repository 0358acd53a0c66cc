#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QJsonObject>
#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

// The card tracking part of the identify panel: what tracking makes of the card at the identified
// point, and the corrections offered for it with the edit each sends to the picture's owner and
// the toast it shows.
namespace hl::recognition {

struct TrackingOffer {
    enum class Kind { Name, Track, Tap, Remove };
    Kind kind = Kind::Name;
    QString text;
    QString tooltip;
    bool primary = false;
    TrackingEdit edit;
    QString successToast;
};

struct TrackingSection {
    // "Tracked as <b>name</b> · tapped · marked by hand", or "Not tracked." (rich text).
    QString line;
    std::vector<TrackingOffer> offers;
};

// `tracked`: the owner's tracked card at the point (cardAtPoint of their TrackedBoard), if any.
// `mine`: the picture is the own one. `outline`: the drawn outline, else the result's, if any.
// `target`: the card the panel shows (picked, else the selected candidate).
[[nodiscard]] TrackingSection trackingSection(const std::optional<QJsonObject>& tracked, bool mine,
                                              const std::optional<Quad>& outline, const std::optional<CardRef>& target,
                                              QPointF point);

// The toast of a correction the owner answered false, failed or never answered.
[[nodiscard]] QString trackingLostToast();

// The remove correction of a tracked card (the tile's "Untrack" too), or none when the card has no
// track number.
[[nodiscard]] std::optional<TrackingOffer> removeOffer(const QJsonObject& tracked);

} // namespace hl::recognition
