#pragma once

// Real libwebrtc peers for tests: loopback-only factories, meshes that record their events, and a
// sink that counts video frames.

#include "nettestsupport.h"

#include "core/clock.h"
#include "net/audiobackend.h"
#include "net/peermesh.h"
#include "net/rtcfactory.h"
#include "media/audiotrack.h"
#include "media/videotrack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace hl::test {

inline std::shared_ptr<net::RtcFactory> loopbackRtc(std::shared_ptr<net::AudioBackend> audio = nullptr)
{
    net::RtcFactory::Options options;
    options.loopbackOnly = true;
    options.audio = audio ? std::move(audio) : std::make_shared<net::SilentAudioBackend>();
    return net::RtcFactory::create(options);
}

// A mesh and everything it reported.
class MeshProbe {
public:
    MeshProbe(const QString& url, const QString& room, const QString& peerId,
              std::shared_ptr<net::RtcFactory> rtc, Clock* clock = nullptr)
    {
        net::PeerMesh::Options options;
        options.rtc = std::move(rtc);
        options.clock = clock;
        options.baseIceServers = QJsonArray{}; // no public STUN servers: nothing leaves the machine
        // Kept with the identity: a probe made again with the peer id gets its seat back.
        options.seatSecret = QStringLiteral("seat-secret-of-") + peerId;
        mesh = std::make_unique<net::PeerMesh>(url, room, peerId, peerId.toUpper(), options);
        m_subs += mesh->channelOpen.on([this](const QString& id) { ++channelOpens[id]; });
        m_subs += mesh->dataReceived.on([this](const net::MeshData& d) { data.append(d); });
        m_subs += mesh->joined.on([this](const QStringList& peers) { joined.append(peers); });
        m_subs += mesh->statusChanged.on([this](const QString& s) { statuses.append(s); });
    }
    ~MeshProbe()
    {
        m_subs.clear();
        mesh->stop();
    }

    void start() { ASSERT_FALSE(mesh->start().has_value()); }

    [[nodiscard]] std::optional<net::PeerSummary> peer(const QString& id) const
    {
        for (const auto& p : mesh->list())
            if (p.id == id)
                return p;
        return std::nullopt;
    }
    [[nodiscard]] bool channelOpenTo(const QString& id) const
    {
        const auto p = peer(id);
        return p && p->channelOpen;
    }
    [[nodiscard]] QList<QByteArray> dataFrom(const QString& id) const
    {
        QList<QByteArray> out;
        for (const auto& d : data)
            if (d.from == id)
                out.append(d.data);
        return out;
    }

    std::unique_ptr<net::PeerMesh> mesh;
    QMap<QString, int> channelOpens;
    QList<net::MeshData> data;
    QList<QStringList> joined;
    QStringList statuses;

private:
    Subscriptions m_subs;
};

// Counts the frames of a video track and keeps the last one; frames arrive on a decoder thread.
class FrameCounter final : public media::FrameSink {
public:
    void onFrame(const media::VideoFrame& frame) override
    {
        std::lock_guard lock(m_mutex);
        m_last = frame;
        ++m_frames;
    }
    [[nodiscard]] int frames() const { return m_frames; }
    [[nodiscard]] media::VideoFrame last() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    mutable std::mutex m_mutex;
    media::VideoFrame m_last;
    std::atomic<int> m_frames = 0;
};

// A microphone that speaks in bursts (a tone that stops and starts, which noise suppression leaves
// alone), written 10 ms at a time on a thread of its own as a capture device does.
class ToneTrack final : public media::AudioTrack {
public:
    ToneTrack() : m_thread([this] { run(); }) { }
    ~ToneTrack() override
    {
        m_running = false;
        m_thread.join();
        stop();
    }

private:
    void run()
    {
        auto due = std::chrono::steady_clock::now();
        int16_t block[kBlockSamples];
        while (m_running) {
            for (int i = 0; i < kBlockSamples; ++i, ++m_t) {
                const bool on = (m_t / (kSampleRate / 5)) % 2 == 0;
                block[i] = on ? int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(m_t) / kSampleRate)) : 0;
            }
            write(block, kBlockSamples);
            due += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(due);
        }
    }

    std::atomic<bool> m_running = true;
    qint64 m_t = 0;
    std::thread m_thread; // last: starts once the rest exists
};

// A speaker that remembers the loudest block it was given since it was last reset.
class MeterBackend final : public net::AudioBackend {
public:
    void play(const int16_t* block) override
    {
        double sum = 0;
        for (int i = 0; i < kBlockSamples; ++i)
            sum += double(block[i]) * block[i];
        const int rms = int(std::sqrt(sum / kBlockSamples));
        if (rms > m_loudest)
            m_loudest = rms;
    }
    void reset() { m_loudest = 0; }
    std::atomic<int> m_loudest = 0;
};

// Mean luma of a column band of a frame, from x0 to x1 as fractions of the width.
inline double meanLuma(const media::VideoFrame& f, double x0, double x1)
{
    double sum = 0;
    qint64 n = 0;
    for (int row = 0; row < f.height(); ++row)
        for (int col = int(x0 * f.width()); col < int(x1 * f.width()); ++col, ++n)
            sum += f.buffer->y()[qsizetype(row) * f.buffer->strideY() + col];
    return n ? sum / double(n) : 0;
}

} // namespace hl::test
