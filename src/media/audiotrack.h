#pragma once

#include "media/audioring.h"
#include "media/mediatrack.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace hl::media {

// An audio track: 48 kHz mono 16-bit samples. The microphone's capture side writes what it hears
// into the track's ring and the call's audio module reads it from there, each on its own thread,
// neither ever waiting for the other. A peer's voice is a track too; its samples play through the
// call's audio module instead, so nothing writes to it.
//
// Muting disables the track without closing the device: a disabled track reads as silence, and
// what was said before or while muted never comes out later. The reader keeps the delay short by
// skipping the oldest samples when more than kMaxWaitingSamples wait. Echo cancellation and noise
// suppression are asked of the call's audio processing, which reads them from the settings.
//
// Threads: write() on the capture thread, read() on the reading thread (a second reader at the
// same time reads silence), the rest on the GUI thread. No sample is written after stop().
class AudioTrack : public MediaTrack {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kBlockSamples = kSampleRate / 100; // 10 ms
    static constexpr int kMaxWaitingSamples = kSampleRate / 10;

    struct Settings {
        QString deviceId;
        bool echoCancellation = true;
        bool noiseSuppression = true;
    };

    AudioTrack();
    explicit AudioTrack(Settings settings);
    ~AudioTrack() override;

    [[nodiscard]] TrackKind kind() const override { return TrackKind::Audio; }
    [[nodiscard]] const Settings& settings() const { return m_settings; }

    // GUI thread.
    void setEnabled(bool enabled);
    [[nodiscard]] bool isEnabled() const { return m_enabled.load(std::memory_order_relaxed); }
    [[nodiscard]] bool isLive() const { return m_live.load(std::memory_order_relaxed); }
    // Closes the device for good. Does nothing the second time.
    void stop();

    // The reading thread: fills count samples with the oldest waiting ones, then silence; all
    // silence while disabled or stopped. Returns how many were heard.
    int read(int16_t* samples, int count);

protected:
    // The capture thread: appends samples; what does not fit is dropped.
    void write(const int16_t* samples, int count);
    // Releases the device; called once by stop().
    virtual void close() { }

private:
    const Settings m_settings;
    AudioRing m_ring{kSampleRate / 2};
    std::atomic<bool> m_enabled = true;
    std::atomic<bool> m_live = true;
    std::atomic<bool> m_reading = false;
    std::atomic<quint32> m_flushes = 0; // asked for by setEnabled()
    quint32 m_flushesDone = 0;          // by the reader
};

} // namespace hl::media
