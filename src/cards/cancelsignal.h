#pragma once

#include "core/emitter.h"

#include <functional>
#include <memory>
#include <vector>

namespace hl::cards {

// A cancel switch that the caller of a request keeps and the request watches. Copies share one
// switch; it can be thrown once. GUI thread only.
class CancelSignal {
public:
    CancelSignal() : m_state(std::make_shared<State>()) { }

    // Runs the watchers once, in the order they were added; later calls do nothing.
    void cancel()
    {
        if (m_state->cancelled)
            return;
        m_state->cancelled = true;
        auto watchers = std::move(m_state->watchers);
        m_state->watchers.clear();
        for (auto& watcher : watchers)
            if (watcher.fn)
                watcher.fn();
    }
    [[nodiscard]] bool isCancelled() const { return m_state->cancelled; }

    // Calls fn when the switch is thrown (never when it already was). The result stops watching.
    [[nodiscard]] Unsubscribe watch(std::function<void()> fn) const
    {
        const quint64 id = m_state->nextId++;
        m_state->watchers.push_back({id, std::move(fn)});
        return [weak = std::weak_ptr<State>(m_state), id] {
            if (auto state = weak.lock())
                std::erase_if(state->watchers, [id](const Watcher& w) { return w.id == id; });
        };
    }

private:
    struct Watcher {
        quint64 id;
        std::function<void()> fn;
    };
    struct State {
        bool cancelled = false;
        quint64 nextId = 1;
        std::vector<Watcher> watchers;
    };
    std::shared_ptr<State> m_state;
};

} // namespace hl::cards
