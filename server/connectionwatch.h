#pragma once

#include "server/roomhub.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace hl::server {

// The deadlines of the server's connections, checked together by one periodic sweep instead of a
// timer per connection. Pure bookkeeping: the owner tells it what each connection is doing and
// carries out the pings and drops a sweep asks for.
class ConnectionWatch {
public:
    struct Timeouts {
        // From accepting a connection to the end of its request head.
        qint64 requestHeadMs = 10000;
        // From a WebSocket's opening, or from the loss of its seat, to its next seat.
        qint64 joinMs = 10000;
        // Silence of a member before the server pings it.
        qint64 pingIntervalMs = 15000;
        // Silence after the ping before the member is dropped.
        qint64 pongTimeoutMs = 10000;
        // From closing a WebSocket to cutting it when the client does not answer the close.
        qint64 closingMs = 5000;
    };

    enum class Phase { RequestHead, AwaitingJoin, Member, Closing };
    enum class Action { Ping, Drop };
    struct Due {
        ConnectionId connection;
        Action action;
        Phase phase;
    };

    explicit ConnectionWatch(Timeouts timeouts) : m_timeouts(timeouts) { }

    // Starts watching the connection in that phase, or moves it there; the phase's clock starts
    // now. Moving to the phase it is in already changes nothing.
    void enter(ConnectionId connection, Phase phase, qint64 nowMs);
    // A frame or an answer to a ping came from the connection.
    void heard(ConnectionId connection, qint64 nowMs);
    void forget(ConnectionId connection) { m_entries.erase(connection); }

    [[nodiscard]] const Phase* phase(ConnectionId connection) const;
    [[nodiscard]] size_t size() const { return m_entries.size(); }
    [[nodiscard]] const Timeouts& timeouts() const { return m_timeouts; }

    // What is due now. A connection is dropped once; a ping is asked for once per silence.
    [[nodiscard]] std::vector<Due> sweep(qint64 nowMs);

private:
    struct Entry {
        Phase phase;
        qint64 since; // start of the phase
        qint64 lastHeard;
        qint64 pingedAt = -1; // -1: no ping waiting for an answer
        bool dropping = false;
    };
    Timeouts m_timeouts;
    std::unordered_map<ConnectionId, Entry> m_entries;
};

} // namespace hl::server
