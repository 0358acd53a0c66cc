#pragma once

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

namespace hl::media {

// A fixed ring of audio samples between exactly one writing and one reading thread, without locks
// (the audio threads must never wait on each other). A full ring refuses what does not fit; the
// reader keeps latency bounded by skipping the oldest samples when too many are waiting.
class AudioRing {
public:
    explicit AudioRing(int capacity) : m_samples(size_t(capacity) + 1) { }

    // Writer thread: appends up to count samples; returns how many fitted.
    int write(const int16_t* samples, int count)
    {
        const size_t size = m_samples.size();
        const size_t w = m_write.load(std::memory_order_relaxed);
        const size_t r = m_read.load(std::memory_order_acquire);
        const int room = int((r + size - w - 1) % size);
        const int n = std::min(count, room);
        for (int i = 0; i < n; ++i)
            m_samples[(w + size_t(i)) % size] = samples[i];
        m_write.store((w + size_t(n)) % size, std::memory_order_release);
        return n;
    }

    // Reader thread: fills count samples, zeros where the ring ran dry; returns how many were real.
    int read(int16_t* out, int count)
    {
        const size_t size = m_samples.size();
        size_t r = m_read.load(std::memory_order_relaxed);
        const size_t w = m_write.load(std::memory_order_acquire);
        const int n = std::min(count, int((w + size - r) % size));
        for (int i = 0; i < n; ++i)
            out[i] = m_samples[(r + size_t(i)) % size];
        std::fill(out + n, out + count, int16_t(0));
        m_read.store((r + size_t(n)) % size, std::memory_order_release);
        return n;
    }

    // Reader thread: drops the oldest samples so that at most keep remain.
    void trimTo(int keep)
    {
        const size_t size = m_samples.size();
        const size_t r = m_read.load(std::memory_order_relaxed);
        const size_t w = m_write.load(std::memory_order_acquire);
        const int waiting = int((w + size - r) % size);
        if (waiting > keep)
            m_read.store((r + size_t(waiting - keep)) % size, std::memory_order_release);
    }

    // Either thread; exact only on the reader's side.
    [[nodiscard]] int available() const
    {
        const size_t size = m_samples.size();
        return int((m_write.load(std::memory_order_acquire) + size - m_read.load(std::memory_order_acquire)) % size);
    }

private:
    std::vector<int16_t> m_samples;
    std::atomic<size_t> m_read = 0;
    std::atomic<size_t> m_write = 0;
};

} // namespace hl::media
