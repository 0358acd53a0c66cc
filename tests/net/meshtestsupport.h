#pragma once

// Real libwebrtc peers for tests: loopback-only factories, meshes that record their events, and a
// sink that counts video frames.

#include "nettestsupport.h"

#include "core/clock.h"
#include "net/audiobackend.h"
#include "net/peermesh.h"
#include "net/rtcfactory.h"
#include "net/videotrack.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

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
class FrameCounter final : public net::VideoFrameSink {
public:
    void onFrame(const net::VideoFrame& frame) override
    {
        std::lock_guard lock(m_mutex);
        m_last = frame;
        ++m_frames;
    }
    [[nodiscard]] int frames() const { return m_frames; }
    [[nodiscard]] net::VideoFrame last() const
    {
        std::lock_guard lock(m_mutex);
        return m_last;
    }

private:
    mutable std::mutex m_mutex;
    net::VideoFrame m_last;
    std::atomic<int> m_frames = 0;
};

// Mean luma of a column band of a frame, from x0 to x1 as fractions of the width.
inline double meanLuma(const net::VideoFrame& f, double x0, double x1)
{
    double sum = 0;
    qint64 n = 0;
    for (int row = 0; row < f.height; ++row)
        for (int col = int(x0 * f.width); col < int(x1 * f.width); ++col, ++n)
            sum += quint8(f.y[qsizetype(row) * f.width + col]);
    return n ? sum / double(n) : 0;
}

} // namespace hl::test
