#pragma once

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace hl {

// Removes one subscription. Safe to call more than once and after the event is gone.
using Unsubscribe = std::function<void()>;

// One typed event of a service: an ordered set of handlers, called in the order they were added.
// Services declare their events as public members, so a subscriber names the event and its payload
// through the compiler instead of spelling a string. Single-threaded: on, emit and unsubscribe all
// run on the thread that owns the event.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(const Args&...)>;

    Event() : m_registry(std::make_shared<Registry>()) { }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Adds a handler; the returned function is the only way to remove it.
    [[nodiscard]] Unsubscribe on(Handler handler)
    {
        const quint64 id = m_registry->nextId++;
        m_registry->entries.push_back({id, std::make_shared<Handler>(std::move(handler))});
        // The weak pointer lets an owner unsubscribe after the event died without touching freed memory.
        return [weak = std::weak_ptr<Registry>(m_registry), id] {
            if (auto registry = weak.lock())
                std::erase_if(registry->entries, [id](const Entry& e) { return e.id == id; });
        };
    }

    // Calls the handlers in the order they were added. A handler removed while the event is being
    // delivered is not called afterwards; one added meanwhile waits for the next emit. A handler may
    // destroy the event's owner.
    void emit(const Args&... args) const
    {
        const auto registry = m_registry; // outlives an owner destroyed by a handler
        if (registry->entries.empty())
            return;
        const auto snapshot = registry->entries;
        for (const Entry& entry : snapshot) {
            const bool present = std::any_of(registry->entries.begin(), registry->entries.end(),
                                             [&](const Entry& e) { return e.id == entry.id; });
            if (present)
                (*entry.handler)(args...);
        }
    }
    void operator()(const Args&... args) const { emit(args...); }

    [[nodiscard]] int handlerCount() const { return int(m_registry->entries.size()); }
    // Removes every handler; one still to be called by a running emit is skipped.
    void clear() { m_registry->entries.clear(); }

private:
    struct Entry {
        quint64 id;
        std::shared_ptr<Handler> handler; // shared so a handler that unsubscribes itself keeps running
    };
    struct Registry {
        std::vector<Entry> entries;
        quint64 nextId = 1;
    };
    std::shared_ptr<Registry> m_registry;
};

// Base of the long-lived services. A service reports to its owners through public Event members
// and is neither copied nor moved, so subscriptions to its events stay valid for its life.
class Emitter {
public:
    Emitter() = default;
    virtual ~Emitter() = default;
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;
};

// Holds unsubscribe functions and calls them all when cleared or destroyed.
class Subscriptions {
public:
    Subscriptions() = default;
    ~Subscriptions() { clear(); }
    Subscriptions(const Subscriptions&) = delete;
    Subscriptions& operator=(const Subscriptions&) = delete;

    void add(Unsubscribe off) { m_offs.push_back(std::move(off)); }
    Subscriptions& operator+=(Unsubscribe off)
    {
        add(std::move(off));
        return *this;
    }
    void clear()
    {
        auto offs = std::move(m_offs);
        m_offs.clear();
        for (auto& off : offs)
            if (off)
                off();
    }

private:
    std::vector<Unsubscribe> m_offs;
};

} // namespace hl
