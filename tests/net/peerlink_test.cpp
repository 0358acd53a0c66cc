// Two PeerLinks wired to each other by hand, so a test decides when each negotiation message
// arrives.
#include "meshtestsupport.h"

#include "media/framepool.h"
#include "net/peerlink.h"
#include "net/rtcinternal.h"

#include <third_party/libyuv/include/libyuv/convert.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

using hl::test::MeterBackend;
using hl::test::ToneTrack;
using hl::net::NegotiationMessage;
using hl::net::OwnTracks;
using hl::net::PeerLink;
using hl::test::loopbackRtc;
using hl::test::waitUntil;

namespace {

struct Sent {
    int from;
    NegotiationMessage message;
};

// Links 0 (the initiator, impolite) and 1 (polite). Messages wait in `queue` unless autoDeliver.
class Wire {
public:
    explicit Wire(std::shared_ptr<hl::net::RtcFactory> rtc0, std::shared_ptr<hl::net::RtcFactory> rtc1 = nullptr,
                  OwnTracks own0 = {}, OwnTracks own1 = {})
        : m_own{std::move(own0), std::move(own1)}
    {
        std::shared_ptr<hl::net::RtcFactory> factories[2] = {rtc0, rtc1 ? rtc1 : rtc0};
        for (int i = 0; i < 2; ++i) {
            PeerLink::Delegate delegate{
                [this, i](const NegotiationMessage& m) {
                    queue.push_back({i, m});
                    log.push_back({i, m});
                    if (autoDeliver)
                        QMetaObject::invokeMethod(&m_context, [this] { deliverAll(); }, Qt::QueuedConnection);
                },
                [] {},
                [this, i] { ++opens[i]; },
                [this, i](const QByteArray& bytes) { received[i].append(bytes); },
                {},
                {},
            };
            links[i] = std::make_unique<PeerLink>(factories[i], hl::net::PeerInfo{i ? "zero" : "one", "P"}, i == 0,
                                                  QJsonArray{}, m_own[i], std::move(delegate));
        }
    }

    void deliver(const Sent& s) { links[1 - s.from]->handle(s.message); }
    void deliverAll()
    {
        while (!queue.empty()) {
            const Sent s = queue.front();
            queue.pop_front();
            deliver(s);
        }
    }
    bool open() const { return links[0]->channelOpen() && links[1]->channelOpen(); }

    std::unique_ptr<PeerLink> links[2];
    std::deque<Sent> queue;
    std::vector<Sent> log;
    bool autoDeliver = true;
    int opens[2] = {0, 0};
    QList<QByteArray> received[2];

private:
    OwnTracks m_own[2];
    QObject m_context;
};

bool isDescription(const Sent& s, int from, const char* type)
{
    return s.from == from && s.message.kind == NegotiationMessage::Kind::Description && s.message.type == type;
}

} // namespace

TEST(PeerLink, CandidatesBeforeTheOfferWaitAndAreAppliedAfterIt)
{
    auto rtc = loopbackRtc();
    Wire wire(rtc);
    wire.autoDeliver = false;
    wire.links[0]->start();
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(wire.queue.begin(), wire.queue.end(), [](const Sent& s) { return s.message.endOfCandidates; });
    }));

    std::vector<Sent> offer;
    int candidates = 0;
    for (const Sent& s : wire.queue) {
        if (s.message.kind == NegotiationMessage::Kind::Description) {
            offer.push_back(s);
        } else {
            wire.deliver(s);
            candidates += !s.message.endOfCandidates;
        }
    }
    wire.queue.clear();
    ASSERT_EQ(offer.size(), 1u);
    ASSERT_GT(candidates, 0);
    EXPECT_EQ(wire.links[1]->pendingCandidateCount(), candidates);

    wire.autoDeliver = true;
    wire.deliver(offer.front());
    ASSERT_TRUE(waitUntil([&] { return wire.open(); }));
    EXPECT_EQ(wire.links[1]->pendingCandidateCount(), 0);
    EXPECT_EQ(wire.links[1]->connectionState(), "connected");
}

TEST(PeerLink, OffersOnlyUdpCandidates)
{
    // TCP host candidate pairs can make libwebrtc destroy a pair twice (see the connection's
    // configuration); none are gathered. Each side's messages are held back until it has gathered
    // everything, as a connection made through the server would (gathering stops once connected).
    Wire wire(loopbackRtc(), loopbackRtc());
    wire.autoDeliver = false;
    wire.links[0]->start();
    const auto gathered = [&](int side) {
        return std::any_of(wire.log.begin(), wire.log.end(), [&](const Sent& s) { return s.from == side && s.message.endOfCandidates; });
    };
    ASSERT_TRUE(waitUntil([&] { return gathered(0); }));
    wire.deliverAll();
    ASSERT_TRUE(waitUntil([&] { return gathered(1); }));
    wire.autoDeliver = true;
    wire.deliverAll();
    ASSERT_TRUE(waitUntil([&] { return wire.open(); }));
    QStringList transports;
    for (const Sent& s : wire.log) {
        if (s.message.kind == NegotiationMessage::Kind::Candidate && !s.message.endOfCandidates)
            transports.append(s.message.candidate.section(' ', 2, 2).toLower());
        if (s.message.kind == NegotiationMessage::Kind::Description)
            EXPECT_FALSE(s.message.sdp.contains(" tcp ", Qt::CaseInsensitive));
    }
    ASSERT_FALSE(transports.isEmpty());
    EXPECT_EQ(transports.count("udp"), transports.size()) << transports.join(',').toStdString();
}

TEST(PeerLink, AnOfferCollisionIsWonByTheImpoliteSide)
{
    auto rtc = loopbackRtc();
    Wire wire(rtc);
    wire.links[0]->start();
    ASSERT_TRUE(waitUntil([&] { return wire.open(); }));

    // Both sides restart ICE at once, so both offer; the offers cross.
    wire.autoDeliver = false;
    wire.queue.clear();
    const size_t mark = wire.log.size();
    wire.links[0]->restartIce();
    wire.links[1]->restartIce();
    const auto offered = [&](int from) {
        return std::any_of(wire.queue.begin(), wire.queue.end(), [&](const Sent& s) { return isDescription(s, from, "offer"); });
    };
    ASSERT_TRUE(waitUntil([&] { return offered(0) && offered(1); }));
    wire.autoDeliver = true;
    wire.deliverAll();

    // The polite side dropped its own offer and answered; the impolite side ignored the polite
    // offer, so the first answer after the crossing comes from the polite side.
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(wire.log.begin() + qsizetype(mark), wire.log.end(), [](const Sent& s) {
            return s.message.kind == NegotiationMessage::Kind::Description && s.message.type == "answer";
        });
    }));
    const auto firstAnswer = std::find_if(wire.log.begin() + qsizetype(mark), wire.log.end(), [](const Sent& s) {
        return s.message.kind == NegotiationMessage::Kind::Description && s.message.type == "answer";
    });
    EXPECT_EQ(firstAnswer->from, 1);

    // Both settle, the connection and the channel survive.
    ASSERT_TRUE(waitUntil([&] {
        return wire.queue.empty() && wire.links[0]->connectionState() == "connected"
            && wire.links[1]->connectionState() == "connected";
    }));
    EXPECT_TRUE(wire.open());
    EXPECT_TRUE(wire.links[0]->send("still here"));
    EXPECT_TRUE(wire.links[1]->send("me too"));
    ASSERT_TRUE(waitUntil([&] { return !wire.received[0].isEmpty() && !wire.received[1].isEmpty(); }));
    EXPECT_EQ(wire.received[1], QList<QByteArray>{"still here"});
    EXPECT_EQ(wire.opens[0], 1);
    EXPECT_EQ(wire.opens[1], 1);
}

TEST(PeerLink, APoliteOfferRolledBackByACollisionIsNotReplacedByAnOlderOne)
{
    // The polite side made the connection's first offer (as a replacement connection does), so the
    // description its connection falls back to after a rollback is that old offer. It restarts ICE
    // and, before its GUI thread hears that its new offer is set, the impolite side's offer arrives
    // and rolls that new offer back. What it then sends must be the offer it made now, never the
    // old one again: applied by a peer that has settled meanwhile, the old offer's ICE credentials
    // would leave that peer checking against credentials the polite side no longer uses.
    Wire wire(loopbackRtc(), loopbackRtc());
    wire.links[1]->start();
    ASSERT_TRUE(waitUntil([&] { return wire.open() && wire.queue.empty(); }));
    const auto descriptionsFrom = [&](int side) {
        QStringList out;
        for (const Sent& s : wire.log)
            if (s.from == side && s.message.kind == NegotiationMessage::Kind::Description)
                out.append(s.message.sdp);
        return out;
    };
    const QStringList before = descriptionsFrom(1);
    ASSERT_EQ(before.size(), 1);

    wire.autoDeliver = false;
    wire.links[0]->restartIce();
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(wire.queue.begin(), wire.queue.end(), [](const Sent& s) { return isDescription(s, 0, "offer"); });
    }));
    std::vector<Sent> fromImpolite(wire.queue.begin(), wire.queue.end());
    wire.queue.clear();

    // The polite side's own negotiation starts from an event the GUI thread has yet to handle; the
    // impolite offer is queued right behind it, so it is handled after the polite side set its
    // offer and before it hears back. The pause lets libwebrtc apply both meanwhile.
    wire.links[1]->restartIce();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    QObject context;
    QMetaObject::invokeMethod(&context, [&] {
        for (const Sent& s : fromImpolite)
            wire.deliver(s);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }, Qt::QueuedConnection);
    wire.autoDeliver = true;
    ASSERT_TRUE(waitUntil([&] {
        wire.deliverAll();
        return descriptionsFrom(1).size() >= 3; // the rolled-back offer and the answer
    }));

    const QStringList after = descriptionsFrom(1).mid(before.size());
    for (const QString& sdp : after)
        EXPECT_FALSE(before.contains(sdp)) << "the polite side sent its first offer again";
    ASSERT_TRUE(waitUntil([&] {
        return wire.queue.empty() && wire.links[0]->connectionState() == "connected"
            && wire.links[1]->connectionState() == "connected";
    }));
    EXPECT_TRUE(wire.open());
}

TEST(PeerLink, ClosingAConnectionInItsHandshakeLeavesTheOtherConnectionsOfItsThreadUp)
{
    // Ann's libwebrtc carries two connections on its network thread: one to Ben, up, and one to
    // Cat, whose DTLS handshake never completes (Cat is never given Ann's answer). Closing the
    // second must not break the first.
    auto ann = loopbackRtc(), ben = loopbackRtc(), cat = loopbackRtc();
    Wire up(ann, ben);
    up.links[0]->start();
    ASSERT_TRUE(waitUntil([&] { return up.open(); }));

    Wire half(cat, ann); // links[1] is Ann's, the answering side, so DTLS client
    half.autoDeliver = false;
    half.links[0]->start();
    const auto deliverAllButTheAnswer = [&] {
        while (!half.queue.empty()) {
            const Sent s = half.queue.front();
            half.queue.pop_front();
            if (!isDescription(s, 1, "answer"))
                half.deliver(s);
        }
    };
    ASSERT_TRUE(waitUntil([&] {
        deliverAllButTheAnswer();
        return half.links[1]->connectionState() == "connecting";
    }));
    QTest::qWait(300); // Ann's hello goes out and is never answered
    deliverAllButTheAnswer();
    ASSERT_FALSE(half.open());
    half.links[1]->close();

    std::vector<QString> states;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(up.links[0]->send(QByteArray::number(i)));
        EXPECT_TRUE(up.links[1]->send(QByteArray::number(i)));
        QTest::qWait(50);
        states.push_back(up.links[0]->connectionState() + " " + up.links[1]->connectionState());
    }
    ASSERT_TRUE(waitUntil([&] { return up.received[0].size() == 10 && up.received[1].size() == 10; }));
    EXPECT_EQ(states, std::vector<QString>(10, "connected connected"));
    EXPECT_TRUE(up.open());
}

TEST(PeerLink, MicrophoneAudioReachesThePeersSpeaker)
{
    auto meter = std::make_shared<MeterBackend>();
    auto speaking = loopbackRtc();
    auto listening = loopbackRtc(meter);
    OwnTracks own;
    own.audio = speaking->localTrack(std::make_shared<ToneTrack>());
    Wire wire(speaking, listening, own, {});
    wire.links[0]->start();
    ASSERT_TRUE(waitUntil([&] { return wire.open() && wire.links[1]->stream()->audio; }));
    ASSERT_TRUE(waitUntil([&] { return meter->m_loudest > 500; })) << "loudest " << meter->m_loudest;
}

namespace {

// A camera as the program has one: pictures in the camera's own format (YUYV) converted on a
// thread of their own into pooled I420 buffers, the one copy a picture makes before it is sent.
class PooledCamera {
public:
    static constexpr int kWidth = 640, kHeight = 360;

    PooledCamera() : m_thread([this] { run(); }) { }
    ~PooledCamera() { halt(); }

    void halt()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }
    // After halt().
    [[nodiscard]] qint64 delivered() const { return m_delivered; }
    [[nodiscard]] qint64 written() const { return m_pool.acquisitions(); }
    [[nodiscard]] bool wrote(const uint8_t* pixels) const
    {
        std::lock_guard lock(m_mutex);
        return m_written.count(pixels) > 0;
    }

    const std::shared_ptr<hl::media::VideoTrack> track = std::make_shared<hl::media::VideoTrack>();

private:
    void run()
    {
        std::vector<uint8_t> yuyv(size_t(kWidth) * kHeight * 2);
        for (int n = 0; m_running; ++n) {
            for (size_t i = 0; i < yuyv.size(); ++i)
                yuyv[i] = uint8_t(i * 7 + size_t(n));
            const std::shared_ptr<hl::media::I420Buffer> out = m_pool.acquire(kWidth, kHeight);
            libyuv::YUY2ToI420(yuyv.data(), kWidth * 2, out->y(), out->strideY(), out->u(), out->strideUV(), out->v(),
                               out->strideUV(), kWidth, kHeight);
            {
                std::lock_guard lock(m_mutex);
                m_written.insert(out->y());
            }
            track->deliver(hl::media::VideoFrame{out, hl::media::monotonicMicroseconds()});
            ++m_delivered;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    hl::media::FramePool m_pool; // the camera's thread
    mutable std::mutex m_mutex;
    std::set<const uint8_t*> m_written;
    std::atomic<qint64> m_delivered = 0;
    std::atomic<bool> m_running = true;
    std::thread m_thread; // last: starts once the rest exists
};

// What the encoders are handed from the own video track, watched from beside them.
class SentFrames final : public rtc::VideoSinkInterface<webrtc::VideoFrame> {
public:
    void OnFrame(const webrtc::VideoFrame& frame) override
    {
        std::lock_guard lock(m_mutex);
        m_pixels.push_back(frame.video_frame_buffer()->GetI420()->DataY());
    }
    [[nodiscard]] std::vector<const uint8_t*> pixels() const
    {
        std::lock_guard lock(m_mutex);
        return m_pixels;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<const uint8_t*> m_pixels;
};

} // namespace

TEST(PeerLink, CameraPicturesReachTheEncodersWithoutAnotherCopy)
{
    auto rtc = loopbackRtc();
    PooledCamera camera;
    OwnTracks own;
    own.video = rtc->localTrack(camera.track);
    auto* sending = static_cast<webrtc::VideoTrackInterface*>(own.video->track().get());
    SentFrames sent;
    sending->AddOrUpdateSink(&sent, rtc::VideoSinkWants());
    Wire wire(rtc, nullptr, own, {});
    wire.links[0]->start();
    ASSERT_TRUE(waitUntil([&] { return wire.open() && wire.links[1]->stream()->video; }));
    hl::test::FrameCounter received;
    const auto remote = wire.links[1]->stream()->video;
    remote->addSink(&received);
    ASSERT_TRUE(waitUntil([&] { return received.frames() >= 10; }));
    remote->removeSink(&received);
    camera.halt();
    sending->RemoveSink(&sent);

    // The camera's conversion is the only picture written per frame, and what the encoders got
    // are the camera's own buffers.
    EXPECT_EQ(camera.written(), camera.delivered());
    const auto pixels = sent.pixels();
    EXPECT_GE(pixels.size(), 10u);
    for (const uint8_t* p : pixels)
        EXPECT_TRUE(camera.wrote(p));
}
