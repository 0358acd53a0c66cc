#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace hl {

// Removes one subscription. Safe to call more than once and after the emitter is gone.
using Unsubscribe = std::function<void()>;

// A map from event name to an ordered set of handlers. Long-lived services derive from it and
// report to their owners through named events. Single-threaded: on, emit and unsubscribe all run
// on the thread that owns the emitter.
class Emitter {
public:
    using Handler = std::function<void(const QVariant&)>;

    Emitter();
    virtual ~Emitter();
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    // Adds a handler; the returned function is the only way to remove it.
    [[nodiscard]] Unsubscribe on(const QString& event, Handler handler);

    // Calls the event's handlers in the order they were added. A handler removed while the event
    // is being delivered is not called afterwards; one added meanwhile waits for the next event.
    void emit(const QString& event, const QVariant& payload = {});

    [[nodiscard]] int handlerCount(const QString& event) const;

private:
    struct Entry {
        quint64 id;
        Handler handler;
    };
    struct Registry {
        std::map<QString, std::vector<Entry>> handlers;
        quint64 nextId = 1;
    };
    std::shared_ptr<Registry> m_registry;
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
