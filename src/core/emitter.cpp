/*
 * Delivers named events to the handlers kept in a shared registry. Subscribing appends a handler
 * under a fresh id and returns a function that removes it by that id. Emitting calls an event's
 * handlers in the order they were added, looking each one up again just before its call, because
 * an earlier handler may have changed the list.
 */
#include "core/emitter.h"

#include <algorithm>

namespace hl {

Emitter::Emitter() : m_registry(std::make_shared<Registry>()) { }

Emitter::~Emitter() = default;

Unsubscribe Emitter::on(const QString& event, Handler handler)
{
    const quint64 id = m_registry->nextId++;
    m_registry->handlers[event].push_back({id, std::move(handler)});
    // The weak pointer lets an owner unsubscribe after the emitter died without touching freed memory.
    std::weak_ptr<Registry> weak = m_registry;
    return [weak, event, id] {
        auto registry = weak.lock();
        if (!registry)
            return;
        auto it = registry->handlers.find(event);
        if (it == registry->handlers.end())
            return;
        auto& list = it->second;
        list.erase(std::remove_if(list.begin(), list.end(), [id](const Entry& e) { return e.id == id; }),
                   list.end());
        // An event without handlers keeps no entry, which is why emit must find the event anew on
        // each round.
        if (list.empty())
            registry->handlers.erase(it);
    };
}

void Emitter::emit(const QString& event, const QVariant& payload)
{
    auto registry = m_registry; // keeps the registry alive if a handler destroys the emitter
    auto it = registry->handlers.find(event);
    if (it == registry->handlers.end())
        return;
    // Ids stay valid when a handler subscribes and the vector reallocates; iterators would not.
    // With handlers 1, 2 and 3, if 1 removes 2 and adds 4, this delivery still calls 3, and 4
    // waits for the next emit.
    std::vector<quint64> ids;
    ids.reserve(it->second.size());
    for (const auto& e : it->second)
        ids.push_back(e.id);
    for (quint64 id : ids) {
        auto current = registry->handlers.find(event);
        // The last handler was removed during delivery, so none of the remaining ids can match.
        if (current == registry->handlers.end())
            return;
        auto found = std::find_if(current->second.begin(), current->second.end(),
                                  [id](const Entry& e) { return e.id == id; });
        if (found == current->second.end())
            continue;
        Handler handler = found->handler; // the handler may unsubscribe itself while running
        handler(payload);
    }
}

int Emitter::handlerCount(const QString& event) const
{
    auto it = m_registry->handlers.find(event);
    return it == m_registry->handlers.end() ? 0 : int(it->second.size());
}

} // namespace hl
