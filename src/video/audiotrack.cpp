/*
 * Passes samples from the capture thread to a reader through a fixed ring: m_readAt is the oldest
 * sample, and write() appends m_size places after it. One mutex guards the ring, its positions and
 * both flags.
 */
#include "video/audiotrack.h"

#include <algorithm>

namespace hl::video {

AudioTrack::AudioTrack(Settings settings) : m_settings(std::move(settings)) { }

AudioTrack::~AudioTrack() = default; // subclasses stop their device in their own destructor

void AudioTrack::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
    m_size = 0; // nothing said while muted comes out after unmuting
}

bool AudioTrack::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

bool AudioTrack::isLive() const
{
    std::lock_guard lock(m_mutex);
    return m_live;
}

// Clearing m_live under the lock lets a running write() finish and turns later ones away. close()
// runs unlocked, so it may wait for a capture thread that is itself waiting in write().
void AudioTrack::stop()
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_live)
            return;
        m_live = false;
        m_size = 0;
    }
    close();
}

int AudioTrack::read(int16_t* samples, int count)
{
    std::lock_guard lock(m_mutex);
    const int real = (m_enabled && m_live) ? int(std::min<size_t>(m_size, size_t(count))) : 0;
    for (int i = 0; i < real; ++i)
        samples[i] = m_ring[(m_readAt + size_t(i)) % m_ring.size()];
    // With 4800 places, reading 480 from 4700 wraps and leaves m_readAt at 380.
    m_readAt = (m_readAt + size_t(real)) % m_ring.size();
    m_size -= size_t(real);
    std::fill(samples + real, samples + count, int16_t(0));
    return real;
}

void AudioTrack::write(const int16_t* samples, int count)
{
    std::lock_guard lock(m_mutex);
    if (!m_live || !m_enabled)
        return;
    const size_t capacity = m_ring.size();
    for (int i = 0; i < count; ++i) {
        if (m_size == capacity) { // full: drop the oldest
            m_readAt = (m_readAt + 1) % capacity;
            --m_size;
        }
        m_ring[(m_readAt + m_size) % capacity] = samples[i];
        ++m_size;
    }
}

} // namespace hl::video
