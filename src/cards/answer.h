#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace hl::cards {

// The outcome of one asynchronous call: a value, or a failure with its text, or a cancellation by
// the caller (which carries no text and is meant to be ignored).
template <typename T>
struct Answer {
    std::optional<T> value;
    QString error;
    bool cancelled = false;

    [[nodiscard]] bool ok() const { return value.has_value(); }
    [[nodiscard]] static Answer success(T v) { return {std::move(v), {}, false}; }
    [[nodiscard]] static Answer failure(QString text) { return {std::nullopt, std::move(text), false}; }
    [[nodiscard]] static Answer cancellation() { return {std::nullopt, {}, true}; }
    // The same failure or cancellation, for a call of another type.
    template <typename U>
    [[nodiscard]] Answer<U> unsuccessful() const
    {
        return {std::nullopt, error, cancelled};
    }
};

template <typename T>
using Callback = std::function<void(const Answer<T>&)>;

} // namespace hl::cards
