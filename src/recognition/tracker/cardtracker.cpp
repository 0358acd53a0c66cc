/*
 * Runs a loop of scans and turns their results into game document changes. tick() starts
 * scanOnce(), whose result goes through apply() for the event log and then publish() for the
 * board; the `finished` callback travels along this path and sets the timer for the next tick.
 * Because answers arrive later, callbacks compare the session number they captured with the
 * current one and drop out when start() or stop() has run since. Each path within a live session
 * has to call `finished` once, or the loop ends.
 */
#include "recognition/tracker/cardtracker.h"

#include "cards/cardrecord.h"
#include "core/json.h"
#include "game/gamedocument.h"
#include "game/gameevent.h"
#include "media/videotrack.h"

#include <QJsonArray>
#include <QLoggingCategory>

#include <cmath>

Q_LOGGING_CATEGORY(lcTracker, "hearthlark.tracking")

namespace hl::recognition {

namespace {

constexpr double kQuadGrid = 250;

QJsonValue nameOf(const std::optional<CardRef>& card)
{
    return card ? QJsonValue(cards::displayName(toJson(*card))) : QJsonValue(QJsonValue::Null);
}

QJsonValue idOf(const std::optional<CardRef>& card)
{
    return card ? QJsonValue(card->id) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject toJson(const TrackerStatus& status)
{
    using State = TrackerStatus::State;
    switch (status.state) {
    case State::Off:
        return {{"state", "off"}};
    case State::Starting:
        return {{"state", "starting"}};
    case State::Watching:
        return {{"state", "watching"}, {"cards", status.cards}, {"ms", status.ms}, {"unnamed", status.unnamed}};
    case State::Unavailable:
        return {{"state", "unavailable"}, {"reason", status.reason}};
    }
    return {};
}

QJsonObject trackedCard(const BoardEntry& entry)
{
    QJsonArray quad;
    // The rounding also keeps small jitter out of the text publish() compares: 0.1231 and 0.1244
    // both become 31/250 = 0.124.
    for (const QPointF& p : entry.quad)
        quad.append(QJsonArray{std::round(p.x() * kQuadGrid) / kQuadGrid, std::round(p.y() * kQuadGrid) / kQuadGrid});
    // A card's name goes into either `name` or `guess`: confident entries fill the first, unsure
    // ones with a card the second, and without a card both are null.
    const bool named = entry.confident && entry.card;
    QJsonObject card{{"name", named ? nameOf(entry.card) : QJsonValue(QJsonValue::Null)},
                     {"scryfall", named ? idOf(entry.card) : QJsonValue(QJsonValue::Null)},
                     {"tapped", entry.tapped},
                     {"track", entry.track},
                     {"quad", quad},
                     {"guess", !entry.confident && entry.card ? nameOf(entry.card) : QJsonValue(QJsonValue::Null)},
                     {"manual", entry.manual}};
    if (entry.covered)
        card.insert("covered", true);
    if (entry.zone != Zone::Table)
        card.insert("zone", zoneName(entry.zone));
    return card;
}

CardTracker::CardTracker(Dependencies deps, game::GameDocument& document, Clock& clock)
    : m_deps(std::move(deps)), m_document(document), m_clock(clock)
{
}

CardTracker::~CardTracker()
{
    if (m_timer)
        m_clock.cancel(*m_timer);
}

void CardTracker::start()
{
    if (m_running)
        return;
    m_running = true;
    // Counted here and in stop(), because after a quick stop and start m_running is true again and
    // only the number tells an old answer from a current one.
    ++m_session;
    // Forgetting the track makes the first scan of each session ask for a reset, even when the
    // camera's track is the same.
    m_lastTrack.reset();
    setStatus(TrackerStatus{TrackerStatus::State::Starting, 0, 0, 0, {}});
    m_deps.ensure();
    tick();
}

void CardTracker::stop()
{
    if (!m_running)
        return;
    m_running = false;
    ++m_session;
    if (m_timer)
        m_clock.cancel(*std::exchange(m_timer, std::nullopt));
    // Without this, a restart that sees the same cards could take them for already published after
    // the board was withdrawn below.
    m_published.clear();
    m_document.setBoard(std::nullopt);
    setStatus(TrackerStatus{});
}

void CardTracker::tick()
{
    m_timer.reset();
    const qint64 began = m_clock.nowMs();
    const quint64 session = m_session;
    scanOnce(m_lifetime.guard([this, began, session] {
        if (!m_running || session != m_session)
            return;
        const qint64 took = m_clock.nowMs() - began;
        // The scan's own time counts toward the interval: after 300 ms the pause is 700 ms, after
        // 950 ms it is the minimum of 200 ms rather than 50. As the timer is set only once a scan
        // is over, scans don't overlap.
        m_timer = m_clock.callAfter(std::max(kMinPauseMs, kIntervalMs - took), m_lifetime.guard([this] { tick(); }));
    }));
}

void CardTracker::scanOnce(std::function<void()> finished)
{
    using State = RecognitionStatus::State;
    const RecognitionStatus client = m_deps.status();
    // The loop goes on in this state, so a later tick picks up tracking again if the client's
    // status has changed by then.
    if (client.state == State::Unavailable || client.state == State::Error) {
        setStatus({TrackerStatus::State::Unavailable, 0, 0, 0, client.reason});
        return finished();
    }
    // While the models aren't ready the shown status stays as it is, and the next tick looks
    // again.
    if (client.state != State::Ready)
        return finished();
    if (!client.detector) {
        setStatus({TrackerStatus::State::Unavailable, 0, 0, 0,
                   QStringLiteral("Card tracking needs the card detector model, which the server doesn't have yet.")});
        return finished();
    }
    const std::shared_ptr<media::VideoTrack> track = m_deps.video();
    if (!track || !track->isLive())
        return finished();
    // The weak pointer locks to null once the old track is gone, so a new track at the same
    // address still counts as new.
    const bool reset = m_lastTrack.lock() != track;
    m_lastTrack = track;

    const quint64 session = m_session;
    m_deps.scan(track, reset, m_deps.areas(), m_deps.deck(),
                m_lifetime.guard([this, session, finished](ScanAnswer answer) {
                    // Leaves without calling `finished`, since a restarted session has its own
                    // loop and this call would add a second one.
                    if (!m_running || session != m_session)
                        return;
                    // A failed request is only logged and tried again on the next tick, whereas a
                    // result that isn't ok turns the shown status to unavailable.
                    if (const auto* failure = std::get_if<QString>(&answer)) {
                        qCWarning(lcTracker) << "card tracking scan failed:" << *failure;
                        return finished();
                    }
                    const ScanResult& result = std::get<ScanResult>(answer);
                    if (!result.ok) {
                        setStatus({TrackerStatus::State::Unavailable, 0, 0, 0, result.reason});
                        return finished();
                    }
                    apply(result);
                    publish(result, finished);
                }));
}

void CardTracker::apply(const ScanResult& result)
{
    namespace build = game::build;
    // Events are pushed in the order the scan reports them; a card that isn't known goes in with
    // null for its name and id.
    for (const TrackEvent& event : result.events) {
        const QJsonValue name = nameOf(event.card);
        const QJsonValue id = idOf(event.card);
        switch (event.kind) {
        case TrackEvent::Kind::Played:
            m_document.push(build::play(name, id));
            break;
        case TrackEvent::Kind::Renamed:
            m_document.push(build::rename(nameOf(event.from), name, id));
            break;
        case TrackEvent::Kind::Zoned:
            m_document.push(build::zone(zoneName(event.zone), name, id));
            break;
        case TrackEvent::Kind::Tapped:
        case TrackEvent::Kind::Untapped:
            m_document.push(build::tap(event.kind == TrackEvent::Kind::Tapped, name, id));
            break;
        case TrackEvent::Kind::Commander:
            if (event.card)
                adoptCommander(*event.card);
            break;
        }
    }
}

void CardTracker::adoptCommander(const CardRef& card)
{
    const auto state = m_document.getSnapshot();
    if (!state)
        return;
    const QString name = cards::displayName(toJson(card));
    const game::PlayerState* own = state->seated(m_document.me());
    // Commanders are added up to two and without repeats: with A set, seeing B gives A and B, and
    // a third card changes nothing.
    if (own && !own->commanders.contains(name) && own->commanders.size() < 2)
        m_document.setCommanders(own->commanders + QStringList{name});
}

void CardTracker::publish(const ScanResult& result, std::function<void()> finished)
{
    QJsonArray cards;
    QJsonArray board;
    int unnamed = 0;
    // Two forms are built from each entry: the reduced one to publish, and the complete one for
    // the mana calculation.
    for (const BoardEntry& entry : result.board) {
        cards.append(trackedCard(entry));
        board.append(toJson(entry));
        unnamed += entry.gaveUp ? 1 : 0;
    }
    const TrackerStatus watching{TrackerStatus::State::Watching, int(result.board.size()), result.ms, unnamed, {}};
    const quint64 session = m_session;
    m_deps.mana(board, m_lifetime.guard([this, session, cards, watching, finished](cards::ManaSummary mana) {
        if (!m_running || session != m_session)
            return;
        const QJsonObject manaJson = mana.toJson();
        // The time `at` is left out of the compared text, because with it each scan would count as
        // a change.
        const QString text = jsonText(QJsonArray{cards, manaJson});
        const auto state = m_document.getSnapshot();
        // The same text is published again when the snapshot has no board for this player, so a
        // board lost from the document comes back.
        const bool present = state && state->boards.contains(m_document.me());
        if (text != m_published || !present) {
            m_published = text;
            m_document.setBoard(QJsonObject{{"cards", cards}, {"mana", manaJson}, {"at", double(m_clock.nowMs())}});
        }
        setStatus(watching);
        finished();
    }));
}

void CardTracker::setStatus(TrackerStatus status)
{
    // The scan's milliseconds are part of the comparison, so two scans of an unchanged board still
    // emit when their durations differ.
    if (status == m_status)
        return;
    // Stored before emitting, so a listener that calls status() reads the new value.
    m_status = std::move(status);
    statusChanged.emit(m_status);
}

} // namespace hl::recognition
