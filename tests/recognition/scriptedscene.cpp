/*
 * Reads a scripted table recording, plays its video through the recognition client, worker and
 * card tracker, and scores the logged changes against the script. `loadScript` supplies the
 * `Script` that `play` runs and `score` later compares with the resulting `SceneRun`. In `play`, a
 * manual clock holds video time still while a scan is out and moves on once it is answered, so
 * slow models change the real duration but not which frame a scan sees. Tracker, client and worker
 * are tied together by local state captured by reference: the clock, the camera track, the count
 * of open scans and the run itself.
 */
#include "scriptedscene.h"

#include "core/clock.h"
#include "game/gamedocument.h"
#include "game/inmemorymesh.h"
#include "media/framepool.h"
#include "media/videotrack.h"
#include "recognition/recognitionclient.h"
#include "recognition/tracker/cardtracker.h"
#include "recognition/worker/recognitionworker.h"
#include "tools/videofile.h"
#include "video/frameconversion.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace hl::recognition::scene {

namespace {

constexpr qint64 kStartMs = 1'800'000'000'000; // the clock's time at video time 0
constexpr int kAnswerTimeoutMs = 60'000;

// Turns clock time into video seconds: `kStartMs` + 2500 gives 2.5.
double secondOf(qint64 ms)
{
    return double(ms - kStartMs) / 1000;
}

// Runs the application's loop until `done` holds or the time is up; false on the time.
template <typename Done>
bool waitFor(Done done, int timeoutMs)
{
    // Tested before any loop is set up, so a condition that already holds costs no wait.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    // The condition is a plain predicate with no signal of its own, so it is polled every 2 ms of
    // real time while the loop delivers answers.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more because the loop also ends on the timeout: a condition that came true at the
    // last moment still counts.
    return done();
}

// The change a game-log event records, or nothing for events tracking does not write.
std::optional<LoggedEvent> loggedEvent(const QJsonObject& e)
{
    const QString k = e.value("k").toString();
    LoggedEvent event;
    // `zone` is filled for "zoned" alone. `score` compares zones for every kind, so an expected
    // "played" or "tapped" must leave its zone empty to match.
    if (k == u"play")
        event.kind = QStringLiteral("played");
    else if (k == u"tap")
        event.kind = e.value("tapped").toBool() ? QStringLiteral("tapped") : QStringLiteral("untapped");
    else if (k == u"zone")
        event.kind = QStringLiteral("zoned"), event.zone = e.value("zone").toString();
    else if (k == u"rename")
        event.kind = QStringLiteral("renamed");
    else
        return std::nullopt;
    event.name = e.value("name").toString();
    event.second = secondOf(qint64(e.value("t").toDouble()));
    return event;
}

} // namespace

std::variant<Script, QString> loadScript(const QString& folder)
{
    QFile file(QDir(folder).filePath(QStringLiteral("script.json")));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1").arg(file.fileName());
    const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
    Script script;
    // A relative video name is taken from the script's folder; an absolute path stays as it is.
    script.video = QDir(folder).filePath(o.value("video").toString());
    script.seconds = o.value("seconds").toDouble();
    for (const QJsonValue& value : o.value("areas").toArray()) {
        const auto area = playAreaFromJson(value);
        if (!area)
            return QStringLiteral("a play area of the script is not one");
        script.areas.push_back(*area);
    }
    for (const QJsonValue& value : o.value("baseline").toArray())
        script.baseline.append(value.toString());
    for (const QJsonValue& value : o.value("expected").toArray()) {
        const QJsonObject e = value.toObject();
        script.expected.push_back({e.value("kind").toString(), e.value("name").toString(), e.value("zone").toString(),
                                   e.value("from").toDouble(), e.value("to").toDouble()});
    }
    // Unparsable JSON ends here too: it yields an empty object, hence a length of 0 and no
    // expected changes.
    if (script.seconds <= 0 || script.expected.empty())
        return QStringLiteral("the script has no length or no expected changes");
    return script;
}

SceneRun play(const Script& script, const QString& modelsDir, bool holdStill)
{
    SceneRun run;
    tools::VideoFileFrames frames;
    if (QString error = frames.open(script.video); !error.isEmpty())
        return run.failure = error, run;

    ManualClock clock{kStartMs};
    game::test::MeshHub hub;
    game::GameDocument doc{hub.add("me"), "me", "Me", clock};
    doc.registerPlayer();
    // The worker times its scans by the video too (cards that left are remembered for a while):
    // each scan is made at the time its frame was asked for.
    std::atomic<qint64> scanTime{kStartMs};
    RecognitionClient client(QUrl::fromLocalFile(QDir(modelsDir).absolutePath() + u'/'), [&scanTime] {
        return startRecognitionWorker(WorkerOptions{{}, [&scanTime] { return scanTime.load(); }});
    });
    client.ensure();
    using State = RecognitionStatus::State;
    // Unavailable and Error end the wait as well, so a failed load is reported with its reason at
    // once instead of after the full timeout.
    const auto settled = [&] {
        const State s = client.currentStatus().state;
        return s == State::Ready || s == State::Unavailable || s == State::Error;
    };
    if (!waitFor(settled, kAnswerTimeoutMs) || client.currentStatus().state != State::Ready)
        return run.failure = QStringLiteral("the models did not load: ") + client.currentStatus().reason, run;

    // The camera: a live track that shows, at each scan, the video's frame for the clock's time.
    auto camera = std::make_shared<media::VideoTrack>();
    media::FramePool pool;
    QImage still;
    double stillAt = 0;
    // Decoded once and reused for every scan, with its own timestamp kept in `stillAt`.
    if (holdStill)
        still = frames.next(0, &stillAt);
    int inFlight = 0;

    // These callbacks hold references to the locals above, which are declared before the tracker
    // and so outlive it. No deck is given, and mana requests are answered at once with an empty
    // summary.
    CardTracker::Dependencies deps;
    deps.status = [&] { return client.currentStatus(); };
    deps.ensure = [&] { client.ensure(); };
    deps.video = [&] { return camera; };
    deps.areas = [&] { return script.areas; };
    deps.deck = [] { return std::optional<QStringList>(); };
    deps.mana = [](const QJsonArray&, std::function<void(cards::ManaSummary)> done) { done({}); };
    deps.scan = [&](const std::shared_ptr<media::VideoTrack>& track, bool reset, const std::vector<PlayArea>& areas,
                    const std::optional<QStringList>& deck, std::function<void(CardTracker::ScanAnswer)> done) {
        const double second = secondOf(clock.nowMs());
        double at = stillAt;
        const QImage frame = holdStill ? still : frames.next(second, &at);
        if (frame.isNull()) {
            run.failure = QStringLiteral("the video ended at %1 s").arg(second);
            return done(run.failure);
        }
        // The frame is delivered and `scanTime` set before the client is asked, so the scan finds
        // both in place. The timestamp is in microseconds: 2.5 s becomes 2500000.
        track->deliver(video::toI420(frame, pool, qint64(std::llround(at * 1e6))));
        run.scanStarts.push_back(second);
        scanTime = clock.nowMs();
        run.mostInFlight = std::max(run.mostInFlight, ++inFlight);
        client.scan(track.get(), reset, areas, deck, [&, done](const Outcome<ScanResult>& outcome) {
            --inFlight;
            // A failed scan goes to the tracker as an error and adds nothing to `scanMs`, so that
            // list can be shorter than `scanStarts` and the two need not line up by index.
            if (!outcome.ok())
                return done(outcome.error);
            run.scanMs.push_back(outcome.value->ms);
            done(*outcome.value);
        });
    };
    CardTracker tracker(std::move(deps), doc, clock);
    tracker.start();
    // Video time moves on only between scans: each scan sees the frame of the moment it was asked.
    const qint64 endMs = kStartMs + qint64(std::floor(script.seconds - 1) * 1000);
    for (;;) {
        if (!waitFor([&] { return inFlight == 0; }, kAnswerTimeoutMs)) {
            run.failure = QStringLiteral("no scan answer within %1 ms").arg(kAnswerTimeoutMs);
            break;
        }
        if (!run.failure.isEmpty() || clock.nowMs() >= endMs)
            break;
        // Small steps let the tracker's own timing decide when a scan is due. The scan raises
        // `inFlight`, which ends this loop and freezes video time until the answer arrives.
        while (inFlight == 0 && clock.nowMs() < endMs)
            clock.advance(10);
    }
    // The tracker calls into the client, so it stops before the client is disposed.
    tracker.stop();
    client.dispose();

    if (const auto* list = doc.document().findList("events")) {
        for (const QJsonValue& value : list->toJson())
            if (auto event = loggedEvent(value.toObject()))
                run.events.push_back(*event);
    }
    return run;
}

Score score(const Script& script, const SceneRun& run)
{
    Score result;
    result.scans = int(run.scanStarts.size());
    std::vector<bool> taken(run.events.size(), false);
    // Matching is greedy in script order. With windows 0-10 and 0-4 for the same change and events
    // at 3 and 8, the first window takes 3, the second is missing, and 8 is unexpected; listed the
    // other way round, both are found.
    for (const ExpectedEvent& expected : script.expected) {
        bool found = false;
        for (std::size_t i = 0; i < run.events.size() && !found; ++i) {
            const LoggedEvent& e = run.events[i];
            // Both ends of the window are inclusive, and a taken event is skipped, so a change
            // logged twice satisfies one expectation and the duplicate is left over.
            if (taken[i] || e.kind != expected.kind || e.name != expected.name || e.zone != expected.zone ||
                e.second < expected.from || e.second > expected.to)
                continue;
            taken[i] = found = true;
        }
        (found ? result.found : result.missing).push_back(expected);
    }
    for (std::size_t i = 0; i < run.events.size(); ++i)
        if (!taken[i])
            result.unexpected.push_back(run.events[i]);
    return result;
}

QString describe(const LoggedEvent& event)
{
    // The texts fill %1 to %3 together and the number then takes %4, as in "tapped Forest at 12.5
    // s"; an empty zone drops the " to " part.
    return QStringLiteral("%1 %2%3 at %4 s")
        .arg(event.kind, event.name, event.zone.isEmpty() ? QString() : QStringLiteral(" to ") + event.zone)
        .arg(event.second);
}

QString describe(const ExpectedEvent& event)
{
    return QStringLiteral("%1 %2%3 within %4-%5 s")
        .arg(event.kind, event.name, event.zone.isEmpty() ? QString() : QStringLiteral(" to ") + event.zone)
        .arg(event.from)
        .arg(event.to);
}

} // namespace hl::recognition::scene
