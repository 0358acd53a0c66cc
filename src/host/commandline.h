#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace hl::host {

// What the program was asked to do on its command line.
struct CommandLine {
    bool version = false;
    QString grabFile;   // render the window into this PNG and exit
    int grabAfterMs = 1000;
    bool exitOnFirstFrame = false; // for start-up measurements
    QUrl gameLink;      // the first argument that is an address whose query has `room=`
    // --join CODE --name NAME [--signal URL]: join at once, as if typed in the lobby.
    QString joinCode;
    QString joinName;
    QString joinSignal; // empty: the lobby's stored or default address
    bool loopback = false; // only loopback candidates and no STUN or TURN (tables on one machine)
    QString error;      // not empty when the arguments could not be understood
};

[[nodiscard]] CommandLine parseCommandLine(const QStringList& arguments);

// An address whose query holds `room=`, as the system hands a game link to the program.
[[nodiscard]] std::optional<QUrl> gameLinkFrom(const QString& argument);

} // namespace hl::host
