#pragma once

// A platform under the test's control: device lists it sets, and opens that wait until the test
// completes them.

#include "video/mediabackend.h"

#include <QList>

#include <memory>
#include <vector>

namespace hl::video::test {

// A raw track as a camera or file would open it: a size, and for cameras a device id.
inline std::shared_ptr<media::VideoTrack> sourceTrack(int width, int height, const QString& deviceId = {})
{
    auto track = std::make_shared<media::VideoTrack>();
    track->setSettings({width, height, deviceId});
    track->setContentHint(QStringLiteral("detail"));
    return track;
}

class FakeAudioTrack : public media::AudioTrack {
public:
    using media::AudioTrack::AudioTrack;
    void say(const std::vector<int16_t>& samples) { write(samples.data(), int(samples.size())); }
};

class FakeMediaBackend final : public MediaBackend {
public:
    struct VideoOpen {
        enum class Kind { Camera, TestPattern, Video } kind;
        CameraRequest camera;
        QSize size;
        QUrl url;
        VideoDone done;
    };
    struct MicOpen {
        std::optional<QString> deviceId;
        AudioDone done;
    };

    // Shared with the test, which keeps a handle after the controller took the backend.
    struct State {
        DeviceLists devices;
        std::function<void()> devicesChanged;
        std::vector<VideoOpen> videoOpens;
        std::vector<MicOpen> micOpens;
        int deviceReads = 0;
    };

    explicit FakeMediaBackend(std::shared_ptr<State> state) : m_state(std::move(state)) { }

    [[nodiscard]] DeviceLists devices() const override
    {
        ++m_state->deviceReads;
        return m_state->devices;
    }
    void setDevicesChangedHandler(std::function<void()> fn) override { m_state->devicesChanged = std::move(fn); }
    void openCamera(const CameraRequest& request, VideoDone done) override
    {
        m_state->videoOpens.push_back({VideoOpen::Kind::Camera, request, {}, {}, std::move(done)});
    }
    void openTestPattern(QSize size, VideoDone done) override
    {
        m_state->videoOpens.push_back({VideoOpen::Kind::TestPattern, {}, size, {}, std::move(done)});
    }
    void openVideo(const QUrl& url, VideoDone done) override
    {
        m_state->videoOpens.push_back({VideoOpen::Kind::Video, {}, {}, url, std::move(done)});
    }
    void openMicrophone(const std::optional<QString>& deviceId, AudioDone done) override
    {
        m_state->micOpens.push_back({deviceId, std::move(done)});
    }

private:
    std::shared_ptr<State> m_state;
};

} // namespace hl::video::test
