#pragma once

#include <QStringList>

// One function per hearthlark-tool command: arguments after the command name, exit status back.
namespace hl::tools {

struct Command {
    const char* name;
    const char* usage;
    int (*run)(const QStringList& args);
};

int runFold(const QStringList& args); // fold.cpp
int runDeckParse(const QStringList& args); // deckparse.cpp
int runPeer(const QStringList& args); // peer.cpp
int runIdentify(const QStringList& args); // identify.cpp
int runTrack(const QStringList& args);    // track.cpp

} // namespace hl::tools
