// Feeds the signaling rooms arbitrary messages from four client slots and checks them against a
// model of who holds which seat. Each input line is one event: its first byte picks the slot (low
// two bits) and the event (the next two bits: text frame, binary frame, disconnect, or time
// passing by the high four bits in minutes); the rest of the line is the frame. A slot whose
// connection was closed gets a new connection at its next event.
//
// What must always hold: the hub writes only to open connections; a "joined" for a seat that
// another connection holds answers a join that presented that seat's secret; a relayed "signal"
// names its sender's own seat and reaches only a member of the sender's room; once everyone is
// gone, no room has members.
#include "core/clock.h"
#include "core/json.h"
#include "server/roomhub.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace {

namespace v1 = hl::signaling::v1;
using hl::server::ConnectionId;

struct Seat {
    QString room;
    QString peerId;
    friend bool operator<(const Seat& a, const Seat& b)
    {
        return std::tie(a.room, a.peerId) < std::tie(b.room, b.peerId);
    }
};

struct Holder {
    ConnectionId connection;
    QString secret;
};

// What the harness knows of the seats, from what the hub said.
struct Model {
    std::map<Seat, Holder> holders;
    std::map<ConnectionId, Seat> seats;

    // Seats whose holder's connection was closed while the current event was handled: the hub
    // closes a superseded connection just before it answers the join that took its seat.
    std::map<Seat, Holder> releasedNow;

    void release(ConnectionId connection)
    {
        const auto it = seats.find(connection);
        if (it == seats.end())
            return;
        const auto holder = holders.find(it->second);
        if (holder != holders.end() && holder->second.connection == connection) {
            releasedNow[holder->first] = holder->second;
            holders.erase(holder);
        }
        seats.erase(it);
    }
    [[nodiscard]] std::optional<Holder> holderOf(const Seat& seat) const
    {
        if (const auto it = holders.find(seat); it != holders.end())
            return it->second;
        if (const auto it = releasedNow.find(seat); it != releasedNow.end())
            return it->second;
        return std::nullopt;
    }
};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(
            QStringLiteral("hearthlark.server.info=false\nhearthlark.server.warning=false"));
        return true;
    }();
    (void)quiet;

    hl::ManualClock clock;
    Model model;
    std::set<ConnectionId> open;
    ConnectionId slots[4] = {1, 2, 3, 4};
    ConnectionId nextId = 5;
    for (const ConnectionId id : slots)
        open.insert(id);
    ConnectionId speaking = 0; // the connection whose frame the hub is handling
    std::optional<v1::JoinRequest> joining; // its join, when the frame is one

    hl::server::RoomHub* hubPtr = nullptr;
    const auto send = [&](ConnectionId id, const QJsonObject& message) {
        check(open.count(id) != 0);
        const QString type = v1::typeOf(message);
        if (type == v1::type::kJoined) {
            check(id == speaking && joining.has_value());
            const Seat seat{joining->room, joining->peerId};
            const std::optional<Holder> holder = model.holderOf(seat);
            QString bound = message.value(v1::field::kSecret).toString();
            if (holder && holder->connection != id) {
                check(joining->secret == holder->secret); // no takeover without the secret
                check(bound.isEmpty());
                bound = holder->secret;
            } else if (holder) {
                check(bound.isEmpty());
                bound = holder->secret;
            } else if (bound.isEmpty()) {
                bound = joining->secret;
            } else {
                check(joining->secret.isEmpty()); // the server chooses only when none was sent
            }
            if (holder)
                model.release(holder->connection);
            model.release(id);
            model.holders[seat] = {id, bound};
            model.seats[id] = seat;
        } else if (type == v1::type::kSignal) {
            const auto sender = model.seats.find(speaking);
            const auto receiver = model.seats.find(id);
            check(sender != model.seats.end() && receiver != model.seats.end());
            check(message.value(v1::field::kFrom).toString() == sender->second.peerId);
            check(receiver->second.room == sender->second.room);
        }
    };
    const auto close = [&](ConnectionId id) {
        // Closing reports the disconnect at once: the harshest order.
        if (open.erase(id)) {
            model.release(id);
            hubPtr->disconnected(id);
        }
    };
    const hl::server::RoomHub::Limits limits{
        .roomCapacity = 2, .maxMessageBytes = 512, .maxRooms = 2, .vacantRoomKeepMs = 3 * 60 * 1000};
    hl::server::RoomHub hub(limits, QJsonArray{}, {send, close}, clock);
    hubPtr = &hub;

    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QByteArray& line : input.split('\n')) {
        if (line.isEmpty())
            continue;
        model.releasedNow.clear();
        const auto selector = uint8_t(line[0]);
        ConnectionId& id = slots[selector & 3];
        if (!open.count(id)) {
            id = nextId++;
            open.insert(id);
        }
        switch ((selector >> 2) & 3) {
        case 1:
            hub.receivedBinary(id);
            break;
        case 2:
            open.erase(id);
            model.release(id);
            hub.disconnected(id);
            break;
        case 3:
            clock.advance(qint64(selector >> 4) * 60 * 1000);
            break;
        default: {
            const QByteArray frame = line.mid(1);
            speaking = id;
            joining.reset();
            const auto value = hl::parseJsonText(frame);
            const QJsonObject message = value && value->isObject() ? value->toObject() : QJsonObject{};
            if (frame.size() <= 512 && v1::typeOf(message) == v1::type::kJoin)
                joining = v1::parseJoin(message);
            const bool leaving = frame.size() <= 512 && v1::typeOf(message) == v1::type::kLeave;
            hub.received(id, frame);
            if (leaving)
                model.release(id);
            check(hub.isSeated(id) == (model.seats.count(id) != 0) || !open.count(id));
            speaking = 0;
            break;
        }
        }
    }
    for (const auto id : std::set(open))
        hub.disconnected(id);
    check(hub.roomCount() == 0); // everyone left, yet a room has members
    return 0;
}
