// The recognition client over a worker the test drives: starting and loading, request ids and
// answers, failures, a crashed worker and disposal; the models address; the identify messages
// between players.
#include "recognition/fakeworker.h"

#include "core/channeltypes.h"
#include "recognition/modelsurl.h"
#include "recognition/peermessage.h"
#include "recognition/recognitionclient.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::recognition;
using test::FakeWorker;

namespace {

// `worker` outlives the workers made from it: it keeps the log of posted messages, the count of
// workers made and a pointer to the live one, so a test can look at them after a crash or a
// disposal.
struct Client {
    std::shared_ptr<FakeWorker::Shared> worker = std::make_shared<FakeWorker::Shared>();
    // No server is needed at this address, because the fake worker stands in for the real one; the
    // client just passes the address on in its init message.
    RecognitionClient client{QUrl("http://127.0.0.1:9/models/"), FakeWorker::factory(worker)};
    std::shared_ptr<media::VideoTrack> track = test::trackWithFrame();

    // What was posted, as names: "config:1", "init", "identify:3", ...
    QStringList posted() const
    {
        QStringList names;
        for (const ToWorker& m : worker->posted) {
            names.append(std::visit(
                [](const auto& message) -> QString {
                    using T = std::decay_t<decltype(message)>;
                    // The types are told apart at compile time. The last branch takes whatever is
                    // left, so a new message type needs its own branch above it, or it will be
                    // listed as a scan.
                    if constexpr (std::is_same_v<T, ConfigMessage>)
                        return QStringLiteral("config:%1").arg(int(message.saveSamples));
                    else if constexpr (std::is_same_v<T, InitMessage>)
                        return QStringLiteral("init");
                    else if constexpr (std::is_same_v<T, CatalogueMessage>)
                        return QStringLiteral("catalogue");
                    else if constexpr (std::is_same_v<T, IdentifyMessage>)
                        return QStringLiteral("identify:%1").arg(message.id);
                    else if constexpr (std::is_same_v<T, EditMessage>)
                        return QStringLiteral("edit:%1").arg(message.id);
                    else
                        return QStringLiteral("scan:%1").arg(message.id);
                },
                m));
        }
        return names;
    }
};

// Outcomes in the order they arrived, which need not be the order of the requests.
struct Answers {
    std::vector<Outcome<IdentifyResult>> identify;
    std::vector<Outcome<bool>> edit;
    std::vector<Outcome<ScanResult>> scan;
};

} // namespace

TEST(RecognitionClient, EnsureStartsOneWorkerAndAsksForModelsOnlyWhenNeitherLoadingNorLoaded)
{
    using State = RecognitionStatus::State;
    struct Case {
        const char* label;
        RecognitionStatus status;
        bool asksAgain;
    };
    const Case cases[] = {
        {"loading", RecognitionStatus::loading(0.4, "downloading"), false},
        {"ready", RecognitionStatus::ready("cpu", "v1", 100, true), false},
        {"unavailable", RecognitionStatus::unavailable("no models"), true},
        {"error", RecognitionStatus::error("bad file"), true},
        {"idle", RecognitionStatus::idle(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Client t;
        EXPECT_EQ(t.client.currentStatus().state, State::Idle);
        EXPECT_FALSE(t.client.hasWorker()) << "no worker before it is needed";
        // The first call makes the worker and posts one init, whatever the status is going to be.
        t.client.ensure();
        ASSERT_NE(t.worker->live, nullptr);
        std::vector<RecognitionStatus> seen;
        // Subscribed after the start, so `seen` holds just the status answered below.
        auto off = t.client.status.on([&](const RecognitionStatus& s) { seen.push_back(s); });
        t.worker->live->answer(StatusMessage{c.status});
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0], c.status);
        EXPECT_EQ(t.client.currentStatus(), c.status);
        // The second call reuses the worker in all five cases. What differs is whether a second
        // init is posted: not while loading or ready, but again after unavailable, error or idle,
        // so a failed load can be tried once more.
        t.client.ensure();
        EXPECT_EQ(t.worker->made, 1);
        EXPECT_EQ(t.posted(), c.asksAgain ? QStringList({"init", "init"}) : QStringList({"init"}));
        // The callback writes to `seen` by reference, and the client lives longer than `seen`, so
        // the subscription ends here.
        off();
    }
}

TEST(RecognitionClient, SavingSamplesSendsConfigFirstAndReachesOnlyAWorkerThatExists)
{
    Client t;
    // With no worker to tell, the setting is remembered, and it goes out ahead of the init when
    // `ensure()` makes one. Once the worker exists, a change is posted straight away.
    t.client.configure(true);
    EXPECT_TRUE(t.worker->posted.empty()) << "no worker yet";
    t.client.ensure();
    EXPECT_EQ(t.posted(), QStringList({"config:1", "init"}));
    t.client.configure(false);
    EXPECT_EQ(t.posted().last(), "config:0");

    Client off;
    off.client.ensure();
    EXPECT_EQ(off.posted(), QStringList({"init"})) << "no config while saving is off";
    const auto init = std::get<InitMessage>(off.worker->posted[0]);
    EXPECT_EQ(init.baseUrl, "http://127.0.0.1:9/models/");
}

TEST(RecognitionClient, RequestsCountIdsFromOneAndAnswersReachTheirOwnCallers)
{
    Client t;
    Answers got;
    // There is no `ensure()` before this: the first request starts the worker itself, which is why
    // an init heads the list of posted messages.
    t.client.identify(t.track.get(), QPointF(0.25, 0.75), QStringList{"Sol Ring"}, std::nullopt,
                      [&](const Outcome<IdentifyResult>& o) { got.identify.push_back(o); });
    const Quad drawn{QPointF(0.1, 0.1), QPointF(0.3, 0.1), QPointF(0.3, 0.4), QPointF(0.1, 0.4)};
    t.client.identify(t.track.get(), QPointF(0.2, 0.25), std::nullopt, drawn,
                      [&](const Outcome<IdentifyResult>& o) { got.identify.push_back(o); });
    TrackingEdit edit;
    edit.kind = TrackingEdit::Kind::Remove;
    edit.track = 4;
    t.client.edit(edit, [&](const Outcome<bool>& o) { got.edit.push_back(o); });
    t.client.scan(t.track.get(), true, {}, std::nullopt, [&](const Outcome<ScanResult>& o) { got.scan.push_back(o); });
    // One counter serves all kinds of request, so the edit gets 3 and the scan 4 rather than
    // starting again at 1. The init sits at index 0, which puts request n at `posted[n]`.
    EXPECT_EQ(t.posted(), QStringList({"init", "identify:1", "identify:2", "edit:3", "scan:4"}));
    EXPECT_EQ(t.client.waitingCount(), 4);

    // The frame is the track's picture, owned by the message; the other fields pass as given.
    const auto& first = std::get<IdentifyMessage>(t.worker->posted[1]);
    EXPECT_EQ(first.frame.size(), QSize(320, 180));
    EXPECT_EQ(first.frame.format(), QImage::Format_RGB888);
    EXPECT_EQ(first.point, QPointF(0.25, 0.75));
    EXPECT_EQ(first.deck, QStringList{"Sol Ring"});
    EXPECT_FALSE(first.quad.has_value());
    EXPECT_EQ(std::get<IdentifyMessage>(t.worker->posted[2]).quad, drawn);
    EXPECT_TRUE(std::get<ScanMessage>(t.worker->posted[4]).reset);

    // Answers in any order find their callers; unknown ids and repeats are ignored.
    FakeWorker& w = *t.worker->live;
    // Request 2 is answered before request 1, so `got.identify[0]` belongs to the second call and
    // `got.identify[1]` is the failure of the first.
    w.answer(ResultMessage{2, test::resultNamed("Sol Ring", "c1")});
    w.answer(FailedMessage{1, "Card recognition isn't available."});
    // Id 2 is no longer waiting and 99 was never given out. If either got through, `got.identify`
    // would hold more than two outcomes.
    w.answer(ResultMessage{2, test::resultNamed("Other", "c2")});
    w.answer(ResultMessage{99, test::resultNamed("Other", "c2")});
    w.answer(EditResultMessage{3, true});
    ScanResult scan;
    scan.ok = true;
    scan.ms = 41;
    w.answer(ScanResultMessage{4, scan});
    ASSERT_EQ(got.identify.size(), 2u);
    ASSERT_TRUE(got.identify[0].ok());
    EXPECT_EQ(got.identify[0].value->candidates[0].card.name, "Sol Ring");
    EXPECT_EQ(got.identify[1].error, "Card recognition isn't available.");
    ASSERT_EQ(got.edit.size(), 1u);
    EXPECT_EQ(got.edit[0].value, true);
    ASSERT_EQ(got.scan.size(), 1u);
    EXPECT_EQ(got.scan[0].value->ms, 41);
    // Failures count as answers too, so nothing is left waiting.
    EXPECT_EQ(t.client.waitingCount(), 0);
}

TEST(RecognitionClient, FailuresBeforeAndAfterTheWorker)
{
    // Each case is refused by the client itself, before the callback's caller gets control back.
    // `before` puts the client into the wanted state, and `withTrack` chooses between a track with
    // a frame and a null one.
    struct Case {
        const char* label;
        std::function<void(Client&)> before;
        bool withTrack;
        QString error;
    };
    const Case cases[] = {
        {"camera off", [](Client&) {}, false, "Camera is off."},
        {"disposed", [](Client& t) { t.client.dispose(); }, true, "stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Client t;
        c.before(t);
        std::vector<Outcome<IdentifyResult>> got;
        t.client.identify(c.withTrack ? t.track.get() : nullptr, {0.5, 0.5}, std::nullopt, std::nullopt,
                          [&](const Outcome<IdentifyResult>& o) { got.push_back(o); });
        ASSERT_EQ(got.size(), 1u) << "answered at once";
        EXPECT_EQ(got[0].error, c.error);
        EXPECT_EQ(t.client.waitingCount(), 0);
    }

    // A track that has not shown a frame yet has nothing to identify either.
    Client t;
    // The track exists but has no picture, and it gives the same error as a null track.
    auto blank = std::make_shared<media::VideoTrack>();
    std::vector<Outcome<ScanResult>> scans;
    t.client.scan(blank.get(), false, {}, std::nullopt, [&](const Outcome<ScanResult>& o) { scans.push_back(o); });
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].error, "Camera is off.");

    // Without a worker to make, recognition is unavailable.
    RecognitionClient none(QUrl("http://127.0.0.1:9/models/"), {});
    std::vector<Outcome<bool>> edits;
    // An edit carries no picture, so it cannot fail for want of a camera and gets as far as asking
    // for a worker. That attempt also turns the status to unavailable.
    none.edit({}, [&](const Outcome<bool>& o) { edits.push_back(o); });
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].error, "Card recognition isn't available.");
    EXPECT_EQ(none.currentStatus().state, RecognitionStatus::State::Unavailable);
}

TEST(RecognitionClient, DisposeEndsTheWorkerAndFailsEveryWaitingRequestWithStopped)
{
    Client t;
    Answers got;
    t.client.identify(t.track.get(), {0.5, 0.5}, std::nullopt, std::nullopt,
                      [&](const Outcome<IdentifyResult>& o) { got.identify.push_back(o); });
    // Two kinds of request are waiting, to show that disposal fails both and not just the
    // pictures.
    t.client.edit({}, [&](const Outcome<bool>& o) { got.edit.push_back(o); });
    ASSERT_NE(t.worker->live, nullptr);
    // The outcomes arrive before `dispose()` returns; the checks below run with no event loop in
    // between.
    t.client.dispose();
    EXPECT_EQ(t.worker->live, nullptr) << "the worker is ended";
    ASSERT_EQ(got.identify.size(), 1u);
    EXPECT_EQ(got.identify[0].error, "stopped");
    ASSERT_EQ(got.edit.size(), 1u);
    EXPECT_EQ(got.edit[0].error, "stopped");
    // Disposal is final: `made` stays at 1, unlike after a crash, where the next call makes a new
    // worker.
    t.client.ensure();
    EXPECT_EQ(t.worker->made, 1) << "a disposed client starts nothing";
}

TEST(RecognitionClient, ACrashedWorkerReportsAnErrorFailsItsRequestsAndIsReplacedOnTheNextEnsure)
{
    // A crash without a message gets a general reason, and one with a message keeps its own words.
    // The same reason goes to the status and to the waiting request.
    for (const QString& message : {QString(), QStringLiteral("out of memory")}) {
        Client t;
        std::vector<Outcome<IdentifyResult>> got;
        t.client.identify(t.track.get(), {0.5, 0.5}, std::nullopt, std::nullopt,
                          [&](const Outcome<IdentifyResult>& o) { got.push_back(o); });
        t.worker->live->crash(message);
        const QString reason = message.isEmpty() ? QStringLiteral("recognition worker crashed") : message;
        EXPECT_EQ(t.client.currentStatus(), RecognitionStatus::error(reason));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].error, reason);
        EXPECT_FALSE(t.client.hasWorker());
        t.client.ensure();
        EXPECT_EQ(t.worker->made, 2);
        // The log spans both workers. The second gets a new init, but the failed identify is not
        // sent again; repeating it is up to the caller.
        EXPECT_EQ(t.posted(), QStringList({"init", "identify:1", "init"}));
        QTest::qWait(1); // the crashed port goes once its report is over
    }
}

TEST(RecognitionClient, SamplesArePassedOn)
{
    Client t;
    t.client.ensure();
    std::vector<RecognitionSample> samples;
    auto off = t.client.sample.on([&](const RecognitionSample& s) { samples.push_back(s); });
    // The sample comes from the worker unasked and belongs to no request, so it reaches listeners
    // through the `sample` signal.
    RecognitionSample sample;
    sample.name = "Sol Ring";
    sample.scryfall = "c1";
    sample.source = "auto";
    t.worker->live->answer(SampleMessage{sample});
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].scryfall, "c1");
    off();
}

TEST(ModelsUrl, TheSignalingHostUnderModels)
{
    struct Case {
        const char* signal;
        const char* models;
    };
    const Case cases[] = {
        {"ws://table.example:8080/signal/room?token=abc#x", "http://table.example:8080/models/"},
        {"wss://table.example/", "https://table.example/models/"},
        {"wss://table.example:8443/ws?x=1", "https://table.example:8443/models/"},
        {"WSS://table.example", "https://table.example/models/"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000/models/"},
        {"https://table.example/ws", "http://table.example/models/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modelsUrl(c.signal).toString(), c.models) << c.signal;
}

TEST(PeerMessages, EachKindTravelsWhole)
{
    TrackingEdit edit;
    edit.kind = TrackingEdit::Kind::Tap;
    edit.track = 3;
    edit.tapped = true;
    // One message of each kind, with values other than the defaults where possible, so that a
    // field lost on the way would show.
    const PeerMessage messages[] = {
        PeerIdentify{"u1", QPointF(0.25, 0.5)},
        PeerIdentifyStatus{"u1", RecognitionStatus::loading(0.5, "Downloading card index")},
        PeerIdentifyResult{"u1", test::resultNamed("Sol Ring", "c1")},
        PeerIdentifyFailed{"u1", "Camera is off."},
        PeerEdit{"u2", edit},
        PeerEditResult{"u2", true},
    };
    for (const PeerMessage& m : messages) {
        // The first byte names the channel and is not part of the JSON, so the parser gets the
        // bytes after it.
        const QByteArray bytes = encodePeerMessage(m);
        ASSERT_EQ(bytes.at(0), channelTypeByte(ChannelType::Identify));
        const auto back = parsePeerMessage(bytes.mid(1));
        ASSERT_TRUE(back.has_value()) << bytes.toStdString();
        EXPECT_EQ(back->index(), m.index());
        // Comparing the encoded bytes checks all the written fields at once, without a comparison
        // for each message type.
        EXPECT_EQ(encodePeerMessage(*back), bytes);
    }
}

TEST(PeerMessages, MalformedOnesAreRefusedAndPointsKeptInThePicture)
{
    // Each text breaks one rule: no JSON, not an object, an id that is missing, empty or a number,
    // a point that is short or not numeric, an unknown state, an incomplete result, a missing
    // error, an unknown edit, a text for a boolean, an unknown kind, and a missing closing brace.
    const char* refused[] = {
        "",
        "[]",
        "{\"t\":\"identify\",\"point\":[0.5,0.5]}",
        "{\"t\":\"identify\",\"id\":\"\",\"point\":[0.5,0.5]}",
        "{\"t\":\"identify\",\"id\":7,\"point\":[0.5,0.5]}",
        "{\"t\":\"identify\",\"id\":\"a\",\"point\":[0.5]}",
        "{\"t\":\"identify\",\"id\":\"a\",\"point\":[\"x\",0.5]}",
        "{\"t\":\"identify-status\",\"id\":\"a\",\"status\":{\"state\":\"sleeping\"}}",
        "{\"t\":\"identify-result\",\"id\":\"a\",\"result\":{\"candidates\":[]}}",
        "{\"t\":\"identify-failed\",\"id\":\"a\"}",
        "{\"t\":\"edit\",\"id\":\"a\",\"edit\":{\"kind\":\"fly\"}}",
        "{\"t\":\"edit-result\",\"id\":\"a\",\"ok\":\"yes\"}",
        "{\"t\":\"hello\",\"id\":\"a\"}",
        "{\"t\":\"identify\",\"id\":\"a\",\"point\":[0.5,0.5]",
    };
    for (const char* text : refused)
        EXPECT_FALSE(parsePeerMessage(QByteArray(text)).has_value()) << text;

    // A point outside the picture is moved to the nearest edge instead of being refused: 1.5
    // becomes 1 and -2 becomes 0.
    const auto far = parsePeerMessage(R"({"t":"identify","id":"a","point":[1.5,-2]})");
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(std::get<PeerIdentify>(*far).point, QPointF(1, 0));
}
