#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace hl::recognition {

// What one recognition request ends with: its value, or the failure's text for the player.
template <typename T>
struct Outcome {
    std::optional<T> value;
    QString error;

    [[nodiscard]] bool ok() const { return value.has_value(); }
    [[nodiscard]] static Outcome success(T v) { return {std::move(v), {}}; }
    [[nodiscard]] static Outcome failure(QString text) { return {std::nullopt, std::move(text)}; }
};

template <typename T>
using Done = std::function<void(const Outcome<T>&)>;

// The failure texts of the recognition services.
namespace texts {
inline QString stopped() { return QStringLiteral("stopped"); }
inline QString cameraOff() { return QStringLiteral("Camera is off."); }
inline QString workerCrashed() { return QStringLiteral("recognition worker crashed"); }
inline QString unavailable() { return QStringLiteral("Card recognition isn't available."); }
inline QString noAnswer() { return QStringLiteral("No answer from that player's app."); }
inline QString leftTable() { return QStringLiteral("left the table"); }
} // namespace texts

} // namespace hl::recognition
