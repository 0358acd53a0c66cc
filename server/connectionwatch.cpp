/*
 * Keeps one entry per connection, stamped by enter() and heard() and judged by sweep() against the
 * timeouts of its phase. Members are timed by silence, the other phases from their start. sweep()
 * only returns what is due, so an entry stays until forget() is called.
 */
#include "server/connectionwatch.h"

namespace hl::server {

void ConnectionWatch::enter(ConnectionId connection, Phase phase, qint64 nowMs)
{
    // A repeated enter() for the same phase keeps `since`, so it cannot extend the deadline.
    const auto [it, added] = m_entries.try_emplace(connection, Entry{phase, nowMs, nowMs});
    if (added || it->second.phase == phase)
        return;
    it->second.phase = phase;
    it->second.since = nowMs;
    it->second.lastHeard = nowMs;
    it->second.pingedAt = -1;
}

// Leaves `since` alone: traffic does not prolong a phase other than Member.
void ConnectionWatch::heard(ConnectionId connection, qint64 nowMs)
{
    const auto it = m_entries.find(connection);
    if (it == m_entries.end())
        return;
    it->second.lastHeard = nowMs;
    it->second.pingedAt = -1;
}

const ConnectionWatch::Phase* ConnectionWatch::phase(ConnectionId connection) const
{
    const auto it = m_entries.find(connection);
    return it == m_entries.end() ? nullptr : &it->second.phase;
}

std::vector<ConnectionWatch::Due> ConnectionWatch::sweep(qint64 nowMs)
{
    std::vector<Due> due;
    for (auto& [id, e] : m_entries) {
        if (e.dropping)
            continue;
        qint64 limit = 0;
        switch (e.phase) {
        case Phase::RequestHead: limit = m_timeouts.requestHeadMs; break;
        case Phase::AwaitingJoin: limit = m_timeouts.joinMs; break;
        case Phase::Closing: limit = m_timeouts.closingMs; break;
        case Phase::Member:
            // With the defaults, a member last heard at 0 is pinged by a sweep at 15000 and
            // dropped by one at 25000, unless heard() resets pingedAt in between.
            if (e.pingedAt < 0) {
                if (nowMs - e.lastHeard >= m_timeouts.pingIntervalMs) {
                    e.pingedAt = nowMs;
                    due.push_back({id, Action::Ping, e.phase});
                }
                continue;
            }
            if (nowMs - e.pingedAt >= m_timeouts.pongTimeoutMs) {
                e.dropping = true;
                due.push_back({id, Action::Drop, e.phase});
            }
            continue;
        }
        if (nowMs - e.since >= limit) {
            e.dropping = true;
            due.push_back({id, Action::Drop, e.phase});
        }
    }
    return due;
}

} // namespace hl::server
