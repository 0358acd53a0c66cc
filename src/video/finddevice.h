#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace hl::video {

// The device with exactly this id, or the default one when no id is given; nothing when there is
// no such device. Device is QCameraDevice or QAudioDevice.
template <typename Device>
[[nodiscard]] std::optional<Device> findDevice(const QList<Device>& devices, const Device& fallback,
                                               const std::optional<QString>& deviceId)
{
    if (!deviceId)
        return fallback.isNull() ? std::nullopt : std::optional(fallback);
    for (const Device& device : devices)
        if (QString::fromUtf8(device.id()) == *deviceId)
            return device;
    return std::nullopt;
}

} // namespace hl::video
