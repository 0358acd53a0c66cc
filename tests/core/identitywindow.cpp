// A second program on the test's local store: one window's IdentityStore over a
// SettingsKeyValueStore on the file named by the first argument, driven by lines on standard
// input and answering each with one line. It reads its input without an event loop, so what it
// writes reaches the file only if the store writes it through at once.
//
//   claim ID | release ID   -> ok
//   claimed ID              -> yes | no
//   peer ROOM               -> the peer id this window takes in the room, remembered and claimed
#include "core/identitystore.h"
#include "core/keyvaluestore.h"

#include <QCoreApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    hl::SettingsKeyValueStore local(QString::fromLocal8Bit(argv[1]));
    hl::MemoryKeyValueStore window;
    hl::IdentityStore identities(local, window, hl::SystemClock::instance());
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList words = QString::fromStdString(line).split(' ', Qt::SkipEmptyParts);
        const QString verb = words.value(0);
        const QString arg = words.value(1);
        if (verb == "claim") {
            identities.claim(arg);
            std::cout << "ok";
        } else if (verb == "release") {
            identities.release(arg);
            std::cout << "ok";
        } else if (verb == "claimed") {
            std::cout << (identities.isClaimed(arg) ? "yes" : "no");
        } else if (verb == "peer") {
            const QString id = identities.peerIdForRoom(arg);
            identities.remember(hl::IdentityRecord{arg, id, "Second", hl::SystemClock::instance().nowMs()});
            identities.claim(id);
            std::cout << id.toStdString();
        } else {
            std::cout << "error";
        }
        std::cout << std::endl;
    }
    return 0;
}
