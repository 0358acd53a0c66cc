#pragma once

#include "core/clock.h"

#include <map>

namespace hl::server {

// Reports that a limit refused something, at most once a minute per limit, with how many refusals
// of that limit the quiet time held back, so a flood cannot flood the log as well.
class CapLog {
public:
    static constexpr qint64 kQuietMs = 60 * 1000;

    explicit CapLog(const Clock& clock) : m_clock(clock) { }

    // `limit` names the limit (a literal that outlives this object), `value` is its setting.
    void reached(const char* limit, qint64 value);

private:
    struct Entry {
        qint64 loggedAt = 0;
        qint64 heldBack = 0;
        bool logged = false;
    };
    const Clock& m_clock;
    std::map<const char*, Entry> m_entries;
};

} // namespace hl::server
