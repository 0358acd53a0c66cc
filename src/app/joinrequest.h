#pragma once

#include <QString>

namespace hl::app {

// What the lobby hands to the game: a room, a display name and a signaling server.
struct JoinRequest {
    QString room;
    QString name;
    QString signalUrl;
};

} // namespace hl::app
