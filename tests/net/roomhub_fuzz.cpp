// Feeds the signaling rooms arbitrary messages from four connections. Each input line is one
// event: its first byte picks the connection (low two bits) and the event (the next two bits:
// text, binary frame, disconnect); the rest of the line is the frame.
#include "server/roomhub.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("hearthlark.server.info=false"));
        return true;
    }();
    (void)quiet;
    std::set<hl::server::ConnectionId> open = {1, 2, 3, 4};
    hl::server::RoomHub* hubPtr = nullptr;
    hl::server::RoomHub hub({2, 512}, QJsonArray{},
                            {[&](hl::server::ConnectionId id, const QJsonObject&) {
                                 if (!open.count(id))
                                     std::abort(); // the hub wrote to a connection that is gone
                             },
                             [&](hl::server::ConnectionId id) {
                                 // Closing reports the disconnect at once: the harshest order.
                                 if (open.erase(id))
                                     hubPtr->disconnected(id);
                             }});
    hubPtr = &hub;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty())
            continue;
        const auto selector = uint8_t(line[0]);
        const hl::server::ConnectionId id = 1 + (selector & 3);
        if (!open.count(id))
            continue;
        switch ((selector >> 2) & 3) {
        case 1:
            hub.receivedBinary(id);
            break;
        case 2:
            open.erase(id);
            hub.disconnected(id);
            break;
        default:
            hub.received(id, line.mid(1));
            break;
        }
    }
    for (const auto id : std::set(open))
        hub.disconnected(id);
    if (hub.roomCount() != 0)
        std::abort(); // everyone left, yet a room remains
    return 0;
}
