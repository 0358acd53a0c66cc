/*
 * Logs the first refusal of a limit at once, then only counts further ones until kQuietMs has
 * passed.
 */
#include "server/caplog.h"

#include "server/serverlog.h"

namespace hl::server {

void CapLog::reached(const char* limit, qint64 value)
{
    Entry& e = m_entries[limit];
    const qint64 now = m_clock.nowMs();
    if (e.logged && now - e.loggedAt < kQuietMs) {
        ++e.heldBack;
        return;
    }
    // The + 1 is this refusal: 7 held back print as 8.
    qCWarning(lcServer).noquote() << "limit reached:" << limit << value << "- refused" << (e.heldBack + 1)
                                  << "since the last report";
    e = {now, 0, true};
}

} // namespace hl::server
