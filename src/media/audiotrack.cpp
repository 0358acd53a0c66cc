#include "media/audiotrack.h"

#include <algorithm>

namespace hl::media {

AudioTrack::AudioTrack() : AudioTrack(Settings{}) { }

AudioTrack::AudioTrack(Settings settings) : m_settings(std::move(settings)) { }

AudioTrack::~AudioTrack() = default; // subclasses stop their device in their own destructor

void AudioTrack::setEnabled(bool enabled)
{
    m_enabled.store(enabled, std::memory_order_relaxed);
    // Only the reader may move the read position: it drops what is waiting on its next read.
    m_flushes.fetch_add(1, std::memory_order_release);
}

void AudioTrack::stop()
{
    if (!m_live.exchange(false))
        return;
    close();
}

int AudioTrack::read(int16_t* samples, int count)
{
    // The ring has one reader; a second one arriving meanwhile hears nothing rather than waiting.
    if (m_reading.exchange(true, std::memory_order_acquire)) {
        std::fill(samples, samples + count, int16_t(0));
        return 0;
    }
    const quint32 flushes = m_flushes.load(std::memory_order_acquire);
    if (flushes != m_flushesDone) {
        m_ring.trimTo(0);
        m_flushesDone = flushes;
    }
    int heard = 0;
    if (isEnabled() && isLive()) {
        m_ring.trimTo(kMaxWaitingSamples);
        heard = m_ring.read(samples, count);
    } else {
        m_ring.trimTo(0);
        std::fill(samples, samples + count, int16_t(0));
    }
    m_reading.store(false, std::memory_order_release);
    return heard;
}

void AudioTrack::write(const int16_t* samples, int count)
{
    if (!isLive() || !isEnabled())
        return;
    (void)m_ring.write(samples, count);
}

} // namespace hl::media
