#pragma once

// The own camera's play areas over the real media controller and a platform under the test's
// control: a camera opens when the test completes it, with the device id it chooses.

#include "video/fakemediabackend.h"

#include "core/clock.h"
#include "core/json.h"
#include "core/keyvaluestore.h"
#include "core/settingkeys.h"
#include "table/playareamodel.h"
#include "table/playareastore.h"
#include "video/mediacontroller.h"

#include <QJsonObject>

#include <memory>

namespace hl::test {

struct CameraAreas {
    CameraAreas()
        : media({store, clock, std::make_unique<video::test::FakeMediaBackend>(platform)})
    {
    }

    // Completes the newest camera open with a camera reporting that device id.
    void open(const QString& deviceId)
    {
        platform->videoOpens.back().done({video::test::sourceTrack(1280, 720, deviceId), std::nullopt});
    }
    // Chooses another camera and lets it open.
    void switchTo(const QString& deviceId)
    {
        media.setPrefs({{QStringLiteral("cameraId"), deviceId}});
        open(deviceId);
    }
    void rotate(int degrees) { media.setPrefs({{QStringLiteral("rotation"), degrees}}); }

    // The setting as stored: camera key to list.
    [[nodiscard]] QJsonObject stored() const
    {
        const std::optional<QString> text = store.read(settings::kDetectionAreas);
        return text ? parseJsonText(*text).value_or(QJsonValue()).toObject() : QJsonObject();
    }

    MemoryKeyValueStore store;
    ManualClock clock;
    std::shared_ptr<video::test::FakeMediaBackend::State> platform =
        std::make_shared<video::test::FakeMediaBackend::State>();
    video::MediaController media;
};

} // namespace hl::test
