#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hl::video {

// The microphone track: an open audio input whose newest samples (48 kHz mono, 16 bit) wait in a
// short ring for the call's audio module. Muting disables the track without closing the device:
// a disabled track reads as silence. Echo cancellation and noise suppression are asked of the
// call's audio processing, which reads them from the settings.
//
// Threads: the capture side writes on its own thread; read() runs on any thread; the rest on the
// GUI thread. No sample is written after stop() returns.
class AudioTrack {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kRingSamples = kSampleRate / 10; // older samples are dropped

    struct Settings {
        QString deviceId;
        bool echoCancellation = true;
        bool noiseSuppression = true;
    };

    explicit AudioTrack(Settings settings);
    virtual ~AudioTrack();
    AudioTrack(const AudioTrack&) = delete;
    AudioTrack& operator=(const AudioTrack&) = delete;

    [[nodiscard]] const Settings& settings() const { return m_settings; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const;
    [[nodiscard]] bool isLive() const;
    // Closes the device for good. Does nothing the second time.
    void stop();

    // Fills samples with the oldest waiting samples, then silence; all silence while disabled.
    // Returns how many were real.
    int read(int16_t* samples, int count);

protected:
    // The capture side.
    void write(const int16_t* samples, int count);
    // Releases the device; called once by stop().
    virtual void close() { }

private:
    const Settings m_settings;
    mutable std::mutex m_mutex;
    std::vector<int16_t> m_ring = std::vector<int16_t>(kRingSamples);
    size_t m_readAt = 0;
    size_t m_size = 0;
    bool m_enabled = true;
    bool m_live = true;
};

} // namespace hl::video
