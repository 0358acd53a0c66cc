#pragma once

#include "recognition/worker/recognitiontypes.h"

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <optional>
#include <variant>

// The identify messages two players' programs exchange on the game channel: the type byte
// ChannelType::Identify followed by one JSON object (UTF-8) told apart by its field `t`.
namespace hl::recognition {

struct PeerIdentify { // asker to owner
    QString id;
    QPointF point; // normalized in the owner's picture
};
struct PeerIdentifyStatus { // owner to asker, any number of times
    QString id;
    RecognitionStatus status;
};
struct PeerIdentifyResult { // owner to asker, ends the request
    QString id;
    IdentifyResult result;
};
struct PeerIdentifyFailed { // owner to asker, ends the request
    QString id;
    QString error;
};
struct PeerEdit { // asker to owner
    QString id;
    TrackingEdit edit;
};
struct PeerEditResult { // owner to asker
    QString id;
    bool ok = false;
};

using PeerMessage =
    std::variant<PeerIdentify, PeerIdentifyStatus, PeerIdentifyResult, PeerIdentifyFailed, PeerEdit, PeerEditResult>;

// The whole channel message, type byte included.
[[nodiscard]] QByteArray encodePeerMessage(const PeerMessage& message);
// The bytes after the type byte. Nothing for anything but a JSON object with a known `t`, a
// non-empty text `id` and that kind's fields well formed; points are limited to 0 to 1.
[[nodiscard]] std::optional<PeerMessage> parsePeerMessage(const QByteArray& json);

} // namespace hl::recognition
