#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class QObject;

namespace hl {

// The one guard for callbacks that may outlive their receiver. An object holds a Lifetime (declared
// last, so it closes first) and routes every late callback through it:
//  - guard(fn): a callable for the owner's own thread that does nothing once the owner is gone;
//  - post(fn): from any thread, runs fn later on the owner's thread unless the owner is gone by then;
//  - context(): the receiver of Qt connections and the parent of owned QObjects, so connections end
//    with the owner;
//  - poster(fn): for observers a library keeps, which may outlive the owner itself: a copyable
//    callable for any thread that posts fn with its arguments like post(), and does nothing once
//    the owner is gone;
//  - watch(): tells code that calls out (callbacks, events) whether one of them destroyed the owner.
// Created, closed and destroyed on the owner's thread.
class Lifetime {
    struct State {
        std::mutex mutex; // keeps close() from deleting the target while post() queues to it
        QObject* target = nullptr;
        std::atomic<bool> closed = false;
        int running = 0; // posted calls being run, on the owner's thread
    };

public:
    Lifetime();
    ~Lifetime();
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    template <class F>
    [[nodiscard]] auto guard(F fn) const
    {
        return [weak = std::weak_ptr<State>(m_state), fn = std::move(fn)](auto&&... args) mutable {
            const auto state = weak.lock();
            if (state && !state->closed)
                fn(std::forward<decltype(args)>(args)...);
        };
    }

    // Any thread.
    void post(std::function<void()> fn) const { post(m_state, std::move(fn)); }

    template <class F>
    [[nodiscard]] auto poster(F fn) const
    {
        return [weak = std::weak_ptr<State>(m_state), fn = std::move(fn)](auto... args) {
            if (const auto state = weak.lock())
                Lifetime::post(state, [fn, args...]() mutable { fn(std::move(args)...); });
        };
    }

    class Watch {
    public:
        [[nodiscard]] bool expired() const
        {
            const auto state = m_state.lock();
            return !state || state->closed;
        }

    private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const State> state) : m_state(std::move(state)) { }
        std::weak_ptr<const State> m_state;
    };
    [[nodiscard]] Watch watch() const { return Watch(m_state); }

    // Null once closed.
    [[nodiscard]] QObject* context() const;

    [[nodiscard]] bool isOpen() const { return !m_state->closed; }
    // Nothing guarded or posted runs after this returns; the context and its children are deleted.
    void close();

private:
    static void post(const std::shared_ptr<State>& state, std::function<void()> fn);

    std::shared_ptr<State> m_state;
};

} // namespace hl
