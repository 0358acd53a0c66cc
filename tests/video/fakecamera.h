/*
 * Two in-memory doubles, one for the CameraControls interface and one for the V4l2Device interface
 * below it. A test fills the public fields with what the device offers, hands the object to the
 * code under test, and afterwards reads both the resulting values and the log of attempts. Refused
 * attempts are logged too, so the log can be longer than the list of changes that took effect.
 */
#pragma once

// A camera's picture controls with ranges and modes the test chooses; it remembers every setting
// applied, in order, and can refuse some.

#include "video/cameracontrols.h"
#include "video/v4l2device.h"

#include <QJsonValue>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

namespace hl::video::test {

class FakeCamera final : public CameraControls {
public:
    std::optional<Capabilities> capabilities() override { return offered; }
    Settings settings() override { return now; }
    // The attempt is logged before the refusal check, and a refused name leaves now as it was. The
    // two modes are kept as text; any other name is taken as a number, and a value that is not a
    // number is stored as 0.
    bool apply(const QString& name, const QJsonValue& value) override
    {
        applied.emplace_back(name, value);
        if (refused.contains(name))
            return false;
        if (name == QLatin1String("exposureMode"))
            now.exposureMode = value.toString();
        else if (name == QLatin1String("whiteBalanceMode"))
            now.whiteBalanceMode = value.toString();
        else
            now.values[name] = value.toDouble();
        return true;
    }

    // The names applied, in order.
    [[nodiscard]] QStringList appliedNames() const
    {
        QStringList names;
        for (const auto& [name, value] : applied)
            names.append(name);
        return names;
    }
    // Searches from the newest entry back, refused attempts included. Undefined means the name was
    // never applied, which differs from a null that was.
    [[nodiscard]] QJsonValue lastApplied(const QString& name) const
    {
        for (auto it = applied.rbegin(); it != applied.rend(); ++it)
            if (it->first == name)
                return it->second;
        return QJsonValue::Undefined;
    }

    // Empty until the test sets it, so a fresh fake reports no capabilities.
    std::optional<Capabilities> offered;
    Settings now;
    QStringList refused;
    std::vector<std::pair<QString, QJsonValue>> applied;
};

// A webcam as V4L2 shows it: a table of controls and menus, values that can be read and set.
class FakeV4l2Device final : public V4l2Device {
public:
    std::optional<Control> query(uint32_t id) override
    {
        const auto it = controls.find(id);
        return it == controls.end() ? std::nullopt : std::optional(it->second);
    }
    bool hasMenuItem(uint32_t id, int32_t index) override
    {
        const auto it = menus.find(id);
        return it != menus.end() && std::find(it->second.begin(), it->second.end(), index) != it->second.end();
    }
    std::optional<int32_t> get(uint32_t id) override
    {
        const auto it = values.find(id);
        return it == values.end() ? std::nullopt : std::optional(it->second);
    }
    // Fails for an unknown or read-only control and then leaves values alone. The range and the
    // menu entries are not checked, so an out-of-range write succeeds here and can be found in
    // writes.
    bool set(uint32_t id, int32_t value) override
    {
        writes.emplace_back(id, value);
        if (!controls.count(id) || readOnly.count(id))
            return false;
        values[id] = value;
        return true;
    }

    std::map<uint32_t, Control> controls;
    std::map<uint32_t, std::vector<int32_t>> menus;
    std::map<uint32_t, int32_t> values;
    // Being listed is what makes a control read-only; the bool is not looked at.
    std::map<uint32_t, bool> readOnly;
    std::vector<std::pair<uint32_t, int32_t>> writes;
};

} // namespace hl::video::test
