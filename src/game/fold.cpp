/*
 * Replays the event list into a GameState: seated players with their totals, the log, the votes
 * and the game-wide fields. One pass first gathers what depends on the whole list; then votes are
 * counted, seats laid out and events replayed from the last reset. foldGame() does this once,
 * while GameFolder keeps the cursor and replays only appended events when they leave those
 * whole-list facts alone. Players are looked up by atom, an index into tables that give a record
 * or seat, with -1 for none. The functions at the end handle board geometry and counter texts.
 */
#include "game/fold.h"

#include "core/quadgeometry.h"
#include "game/gametexts.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace hl::game {
namespace {

// A PlayerRecord as the fold needs it.
struct Record {
    QString id;
    QString name;
    double joinedAt = 0;
    QStringList commanders;
    qint32 atom = -1; // the id's atom in the event list, -1 when no event names this player
};

// Positions in the returned vector serve as record indexes throughout the fold, so its order must
// stay fixed once recordOfAtom is built.
std::vector<Record> readRecords(const QJsonObject& players, const GameEventList& events)
{
    std::vector<Record> records;
    records.reserve(std::size_t(players.size()));
    for (auto it = players.constBegin(); it != players.constEnd(); ++it) {
        const QJsonObject o = it.value().toObject();
        Record r;
        r.id = it.key();
        r.name = o.value(QLatin1StringView("name")).toString();
        // A record without a usable join time sorts after every player who has one.
        const QJsonValue joined = o.value(QLatin1StringView("joinedAt"));
        r.joinedAt = joined.isDouble() && std::isfinite(joined.toDouble())
            ? joined.toDouble()
            : std::numeric_limits<double>::infinity();
        for (const QJsonValue& c : o.value(QLatin1StringView("commanders")).toArray())
            if (c.isString())
                r.commanders.append(c.toString());
        r.atom = events.atomOf(r.id);
        records.push_back(std::move(r));
    }
    // Sorted by id: lookups bisect, and players who joined at the same moment sit in id order.
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.id < b.id; });
    return records;
}

const Record* findRecord(const std::vector<Record>& records, QStringView id)
{
    // Relies on the id order made by readRecords(). The search stops at the first id not below the
    // key, so the equality test is what tells a hit from a gap.
    const auto it = std::lower_bound(records.begin(), records.end(), id,
                                     [](const Record& r, QStringView key) { return r.id < key; });
    return it != records.end() && it->id == id ? &*it : nullptr;
}

// What the fold needs to know of the whole list before replaying it, gathered in one pass.
struct Outline {
    std::size_t start = 0; // the last reset, or 0
    double startingLife = kDefaultStartingLife;
    const GameEvent* seats = nullptr; // the last seats event
    std::vector<std::size_t> kicks;   // positions of every kick event
    std::vector<quint8> retracted;    // by id atom: the last retract of that id had `on` true
    bool anyRetracted = false;
};

Outline outline(const GameEventList& events)
{
    Outline out;
    const std::vector<EventSummary>& summaries = events.summaries();
    for (std::size_t index = 0; index < summaries.size(); ++index) {
        const EventSummary& s = summaries[index];
        switch (s.kind) {
        case EventKind::Reset:
            // Later resets overwrite earlier ones. A reset without a life value goes back to the
            // default instead of keeping the previous game's.
            out.start = index;
            out.startingLife = events.at(qsizetype(index)).life.value_or(kDefaultStartingLife);
            break;
        case EventKind::Seats:
            out.seats = &events.at(qsizetype(index));
            break;
        case EventKind::Kick:
            out.kicks.push_back(index);
            break;
        case EventKind::Retract:
            // The table is made at the first retract, so a list without any keeps it empty.
            if (out.retracted.empty())
                out.retracted.resize(std::size_t(events.atomCount()));
            // The last retract of an id decides: one with `on` true followed by one with `on`
            // false leaves the event in force.
            out.retracted[std::size_t(s.target)] = s.has(EventSummary::On);
            break;
        default:
            break;
        }
    }
    out.anyRetracted =
        std::find(out.retracted.begin(), out.retracted.end(), 1) != out.retracted.end();
    return out;
}

// Outcome of the removal votes over the whole event list.
struct Votes {
    std::vector<quint8> removed; // by record index
    QStringList removedIds;      // completion order
    struct Open {
        std::size_t target;         // record index
        std::vector<qint32> voters; // author atoms in voting order
    };
    std::vector<Open> open;                                 // by first vote
    std::vector<std::pair<std::size_t, KickTally>> tallies; // event position, ascending
};

// Goes through the kicks in list order and judges each against the players left at that moment.
// Kicks before the last reset count too, so a removal carries over into a new game.
Votes countVotes(const GameEventList& events, const std::vector<std::size_t>& kicks,
                 const std::vector<Record>& records, const std::vector<qint32>& recordOfAtom)
{
    Votes votes;
    votes.removed.resize(records.size());
    const auto recordOf = [&](qint32 atom) {
        return atom >= 0 ? recordOfAtom[std::size_t(atom)] : -1;
    };
    // A vote counts only while its author is a registered player who has not been removed. This is
    // asked again at each kick, so removing a player also takes their votes out of the other open
    // ballots.
    const auto counts = [&](qint32 voter) {
        const qint32 r = recordOf(voter);
        return r >= 0 && !votes.removed[std::size_t(r)];
    };
    for (const std::size_t index : kicks) {
        const EventSummary& e = events.summaries()[index];
        const qint32 target = recordOf(e.player);
        const qint32 author = recordOf(e.by);
        // Votes against unknown or already removed players, by removed players and against oneself
        // are passed over. They get no tally, and without one LogBuilder::add() writes no line.
        if (target < 0 || votes.removed[std::size_t(target)]
            || (author >= 0 && votes.removed[std::size_t(author)]) || e.by == e.player)
            continue;
        auto open = std::find_if(votes.open.begin(), votes.open.end(), [&](const Votes::Open& o) {
            return o.target == std::size_t(target);
        });
        if (open == votes.open.end())
            open = votes.open.insert(votes.open.end(), {std::size_t(target), {}});
        // A second vote by the same author does not raise the count, but it still gets a tally and
        // so a log line.
        if (std::find(open->voters.begin(), open->voters.end(), e.by) == open->voters.end())
            open->voters.push_back(e.by);
        const int count = int(std::count_if(open->voters.begin(), open->voters.end(), counts));
        // The threshold shrinks with the table: five players need 3 votes, and once one of them is
        // removed the remaining four need 2.
        const int needed = majorityOf(int(records.size()) - int(votes.removedIds.size()));
        const bool done = count >= needed;
        // Kicks are visited in ascending position, which keeps the tallies sorted for the binary
        // search in replay().
        votes.tallies.emplace_back(index, KickTally{count, needed, done});
        if (done) {
            votes.removed[std::size_t(target)] = 1;
            votes.removedIds.append(records[std::size_t(target)].id);
            // Other open votes are not judged again here; the smaller threshold applies to them at
            // their next kick.
            votes.open.erase(open);
        }
    }
    return votes;
}

// Seat order: the last `seats` order (registered ids, first mention only), then everyone else
// by join time with ties broken by id, without the removed players.
std::vector<std::size_t> seatOrder(const GameEvent* seats, const std::vector<Record>& records,
                                   const Votes& votes)
{
    std::vector<std::size_t> order;
    std::vector<quint8> placed(records.size());
    if (seats) {
        for (const QString& id : seats->order) {
            const Record* r = findRecord(records, id);
            // Records lie in one vector, so the pointer difference is the record index. The placed
            // flag makes a repeated id keep its first seat.
            if (r && !placed[std::size_t(r - records.data())]) {
                placed[std::size_t(r - records.data())] = 1;
                order.push_back(std::size_t(r - records.data()));
            }
        }
    }
    std::vector<std::size_t> rest;
    for (std::size_t index = 0; index < records.size(); ++index)
        if (!placed[index])
            rest.push_back(index);
    // The rest was filled in id order, which a stable sort keeps for equal join times. With a
    // seats order of C, A and then B joined at 5 and D at 3, the result is C, A, D, B.
    std::stable_sort(rest.begin(), rest.end(), [&](std::size_t a, std::size_t b) {
        return records[a].joinedAt < records[b].joinedAt;
    });
    order.insert(order.end(), rest.begin(), rest.end());
    // Removed players are taken out last, which closes the gaps they leave in the order.
    std::erase_if(order, [&](std::size_t index) { return votes.removed[index] != 0; });
    return order;
}

// Per seated player, the atoms of the commander damage sources in PlayerState::cmdr's order.
using SourceAtoms = std::vector<std::vector<qint32>>;

void applyCounter(const EventSummary& s, const GameEventList& events, PlayerState& target,
                  std::vector<qint32>& sources)
{
    switch (s.kind) {
    case EventKind::Life:
        target.life += s.delta;
        break;
    case EventKind::Poison:
        // Poison stops at zero, while life above may go negative.
        target.poison = std::max(0.0, target.poison + s.delta);
        break;
    case EventKind::Cmdr: {
        if (s.slot < 0)
            break;
        // sources and target.cmdr grow together, so a position found in one is valid in the other.
        // A source seen for the first time starts with no damage in both slots.
        auto it = std::find(sources.begin(), sources.end(), s.source);
        if (it == sources.end()) {
            target.cmdr.push_back({events.atomText(s.source), {0, 0}});
            sources.push_back(s.source);
            it = sources.end() - 1;
        }
        // The reference is taken after the possible push_back, which could have moved the
        // elements.
        double& slot = target.cmdr[std::size_t(it - sources.begin())].damage[std::size_t(s.slot)];
        const double old = slot;
        slot = std::max(0.0, old + s.delta);
        // Life moves by the change that really took place: at 2 damage a delta of -5 leaves 0 and
        // gives back 2 life, not 5.
        target.life -= slot - old;
        break;
    }
    case EventKind::Tax:
        if (s.slot >= 0) {
            double& slot = target.tax[std::size_t(s.slot)];
            slot = std::max(0.0, slot + s.delta);
        }
        break;
    case EventKind::Ctr:
        if (s.counter != PlayerCounter::None) {
            double& value = target.counters[std::size_t(s.counter)];
            value = std::max(0.0, value + s.delta);
        }
        break;
    default:
        break;
    }
}

// Each event replaces the earlier value outright, so the last one replayed stands.
void applyGameWide(const GameEvent& e, GameState& state)
{
    switch (e.kind) {
    case EventKind::Turn:
        state.turn = {e.player, e.turnNumber};
        break;
    case EventKind::Monarch:
        state.monarch = e.player;
        break;
    case EventKind::Initiative:
        state.initiative = e.player;
        break;
    case EventKind::Day:
        state.day = e.day;
        break;
    default:
        break;
    }
}

// Tells whether two counter events may share a log line. Only the kind of the first is looked at,
// so the caller has to make sure both kinds are equal.
bool countersMatch(const EventSummary& a, const EventSummary& b)
{
    switch (a.kind) {
    case EventKind::Life:
    case EventKind::Poison:
        return a.player == b.player;
    case EventKind::Cmdr:
        return a.player == b.player && a.source == b.source && a.slot == b.slot;
    case EventKind::Tax:
        return a.player == b.player && a.slot == b.slot;
    case EventKind::Ctr:
        // The key is compared rather than the counter, so two events that both carry
        // PlayerCounter::None merge only when their keys agree.
        return a.player == b.player && a.key == b.key;
    default:
        return false;
    }
}

// Plays merge with any other play, taps only with taps in the same direction and zone moves only
// with moves to the same zone. As in countersMatch(), the kinds must already be equal.
bool cardsMatch(const EventSummary& a, const EventSummary& b)
{
    switch (a.kind) {
    case EventKind::Play:
        return true;
    case EventKind::Tap:
        return a.has(EventSummary::Tapped) == b.has(EventSummary::Tapped);
    case EventKind::Zone:
        return a.zone == b.zone;
    default:
        return false;
    }
}

LogCard cardOf(const GameEvent& e) { return {e.name, e.scryfall}; }

bool isUnnamed(const LogCard& card) { return !card.name || card.name->isEmpty(); }

// Builds the log lines; merging only ever looks at the last line.
class LogBuilder {
public:
    // When a log is continued, firsts must hold one entry for each line already in it, because
    // add() looks up the last line's first event there.
    LogBuilder(const GameEventList& events, QList<LogEntry>& log, std::vector<std::size_t> firsts = {})
        : m_events(events)
        , m_log(log)
        , m_first(std::move(firsts))
    {
        if (m_first.empty())
            m_first.reserve(events.summaries().size());
    }

    // Per line, the position of its first event: what a later builder needs to go on merging.
    [[nodiscard]] std::vector<std::size_t> takeFirsts() { return std::move(m_first); }

    // Tries the outcomes in a fixed order: merge into the last line, drop a kick that was not
    // counted, name a card of an earlier line, and only then start a new line.
    void add(std::size_t index, const KickTally* tally)
    {
        const EventSummary& s = m_events.summaries()[index];
        if (!m_log.isEmpty()) {
            LogEntry& last = m_log.last();
            const EventSummary& first = m_events.summaries()[m_first.back()];
            // Kind and author are compared with the line's first event, but the time with its
            // latest, which join() moves forward. A run of close events can therefore stretch far
            // beyond one merge window.
            if (first.kind == s.kind && first.by == s.by && s.time - last.t < kMergeWindowMs) {
                if (s.has(EventSummary::HasDelta) && first.has(EventSummary::HasDelta)
                    && countersMatch(first, s)) {
                    // The total is absent until the first merge and then starts from the first
                    // event's delta: -1, -1 and -3 give -2 and then -5.
                    last.total = last.total.value_or(first.delta) + s.delta;
                    join(last, index);
                    return;
                }
                if (cardsMatch(first, s)) {
                    // A line for a single card has no list of its own; the first merge creates one
                    // that begins with the card of the line's own event.
                    auto& cards = last.editDetails().cards;
                    if (!cards)
                        cards = QList<LogCard>{cardOf(*last.event)};
                    cards->append(cardOf(m_events.at(qsizetype(index))));
                    join(last, index);
                    return;
                }
            }
        }
        if (s.kind == EventKind::Kick && !tally)
            return;
        // An event that names an earlier card is absorbed into that card's line. If no card is
        // waiting for a name, it gets a line of its own.
        if (s.has(EventSummary::NamesCard) && nameEarlierCard(index))
            return;
        LogEntry& line = m_log.emplaceBack();
        // The line points at the event in the list instead of copying it, so the event has to
        // outlive the line.
        line.event = &m_events.at(qsizetype(index));
        line.t = s.time;
        if (tally)
            line.vote = *tally;
        // Pushed together with the line, so that m_first and the log keep the same length.
        m_first.push_back(index);
    }

private:
    // mergedIds takes only the events added later; the first one is reached through the line's
    // event.
    void join(LogEntry& line, std::size_t index)
    {
        const GameEvent& e = m_events.at(qsizetype(index));
        line.t = e.time;
        line.editDetails().mergedIds.append(e.id);
    }

    // Names the first unrecognized card of a recent `play` or `zone` line by the same author.
    bool nameEarlierCard(std::size_t index)
    {
        const EventSummary& rename = m_events.summaries()[index];
        // Searches from the newest line backwards over at most kNamingLookback lines, stopping at
        // the start of a shorter log.
        const qsizetype stop = std::max<qsizetype>(0, m_log.size() - kNamingLookback);
        for (qsizetype line = m_log.size() - 1; line >= stop; --line) {
            const EventSummary& first = m_events.summaries()[m_first[std::size_t(line)]];
            if (first.by != rename.by
                || (first.kind != EventKind::Play && first.kind != EventKind::Zone))
                continue;
            LogEntry& entry = m_log[line];
            const GameEvent& named = m_events.at(qsizetype(index));
            // Without a card list the line stands for one card, and the first event's Unnamed flag
            // tells whether it still lacks a name.
            if (!entry.cards()) {
                if (!first.has(EventSummary::Unnamed))
                    continue;
                entry.editDetails().cards = QList<LogCard>{cardOf(named)};
            } else {
                const QList<LogCard>& cards = *entry.cards();
                // Names fill the list from the front: of two unnamed cards merged into one line,
                // the first naming event takes position 0 and the next takes position 1.
                const auto unnamed = std::find_if(cards.begin(), cards.end(), isUnnamed);
                if (unnamed == cards.end())
                    continue;
                // The position is kept instead of the iterator, because writing to a shared QList
                // detaches it and would leave the iterator on the old data.
                const qsizetype at = unnamed - cards.begin();
                (*entry.editDetails().cards)[at] = cardOf(named);
            }
            entry.editDetails().mergedIds.append(named.id);
            return true;
        }
        return false;
    }

    const GameEventList& m_events;
    QList<LogEntry>& m_log;
    std::vector<std::size_t> m_first; // per line, the position of its first event
};

constexpr double kPoisonToLose = 10;
constexpr double kCommanderDamageToLose = 21;

} // namespace

// One fold in progress: everything the replay needs besides the state, kept so that events
// appended later can be replayed onto the same state.
struct FoldCursor {
    // Borrowed, not owned: the list must outlive the cursor. GameFolder::fold() also compares this
    // address to recognise the list.
    const GameEventList* events = nullptr;
    QJsonObject players;
    std::shared_ptr<GameState> state;
    std::size_t folded = 0; // events replayed so far
    // Does not grow with later atoms, so replay() checks the size before reading it. An id beyond
    // the end has no retraction, since a new retract event forces a whole fold.
    std::vector<quint8> retracted; // by id atom, from the outline
    bool anyRetracted = false;
    std::vector<qint32> seatOfAtom;
    // Runs parallel to the seats, and each inner vector parallel to that player's cmdr list.
    SourceAtoms sources;
    std::vector<std::pair<std::size_t, KickTally>> tallies;
    std::vector<std::size_t> lineFirsts; // the log builder's first event per line

    // Seated players named by atoms that appeared since the seats were laid out.
    void refreshAtoms()
    {
        // An appended event may be the first to name a seated player, whose atom was -1 until
        // then. Entries already filled stay right, because seats change only in a whole fold.
        seatOfAtom.resize(std::size_t(events->atomCount()), -1);
        for (const PlayerState& p : state->players)
            if (const qint32 atom = events->atomOf(p.id); atom >= 0)
                seatOfAtom[std::size_t(atom)] = p.seat;
    }

    // Applies the events from this position to the end onto the current state. seatOfAtom must
    // already cover every atom of the list, as the loop indexes it without a range check.
    void replay(std::size_t from)
    {
        const GameEventList& list = *events;
        const std::vector<EventSummary>& summaries = list.summaries();
        auto tally = std::lower_bound(tallies.begin(), tallies.end(), from,
                                      [](const auto& entry, std::size_t i) { return entry.first < i; });
        // Reserved for a whole replay only: an exact reserve per appended event would copy the log.
        if (state->log.isEmpty())
            state->log.reserve(qsizetype(summaries.size() - std::min(from, summaries.size())));
        LogBuilder log(list, state->log, std::move(lineFirsts));
        // Taken once for the whole loop, which is valid because no player is added or removed
        // during a replay. The non-const data() also detaches a list shared with a copied state
        // before anything is written.
        PlayerState* seated = state->players.data();
        // The hot loop reads summaries only, and full events where a line or a game-wide field
        // needs their texts.
        for (std::size_t index = from; index < summaries.size(); ++index) {
            const EventSummary& s = summaries[index];
            const KickTally* kickTally = nullptr;
            // The iterator moves on before the retraction test below. Otherwise a retracted kick
            // would leave it standing there, and later kicks would get no tally and no line.
            if (tally != tallies.end() && tally->first == index) {
                kickTally = &tally->second;
                ++tally;
            }
            // Kinds this program does not know are passed over like retracted events: they have
            // no effect and no sentence, so a line for them would only split merged lines.
            if (s.kind == EventKind::Retract || s.kind == EventKind::Unknown
                || (anyRetracted && std::size_t(s.id) < retracted.size() && retracted[std::size_t(s.id)]))
                continue;
            switch (s.kind) {
            case EventKind::Life:
            case EventKind::Poison:
            case EventKind::Cmdr:
            case EventKind::Tax:
            case EventKind::Ctr:
                if (s.has(EventSummary::HasDelta) && s.has(EventSummary::HasTarget)) {
                    // An event for someone without a seat changes no totals but still goes on to
                    // the log.
                    if (const qint32 seat = seatOfAtom[std::size_t(s.player)]; seat >= 0)
                        applyCounter(s, list, seated[seat], sources[std::size_t(seat)]);
                }
                break;
            case EventKind::Turn:
            case EventKind::Monarch:
            case EventKind::Initiative:
            case EventKind::Day:
                applyGameWide(list.at(qsizetype(index)), *state);
                break;
            default:
                break;
            }
            log.add(index, kickTally);
        }
        lineFirsts = log.takeFirsts();
        folded = summaries.size();
        // Judged from the final totals after each replay, so a player brought back above zero life
        // is no longer lost. Commander damage counts per source and slot: 20 in one and 15 in the
        // other do not reach the limit together.
        for (PlayerState& p : state->players) {
            p.lost = p.life <= 0 || p.poison >= kPoisonToLose
                || std::any_of(p.cmdr.begin(), p.cmdr.end(), [](const CommanderDamage& c) {
                         return c.damage[0] >= kCommanderDamageToLose
                             || c.damage[1] >= kCommanderDamageToLose;
                     });
        }
    }
};

namespace {

FoldCursor foldFrom(const GameEventList& events, const QJsonObject& players, const QJsonArray& cardCounters,
                    const QJsonObject& boards, const QJsonArray& virtualCards)
{
    FoldCursor cursor;
    cursor.events = &events;
    cursor.players = players;
    cursor.state = std::make_shared<GameState>();
    GameState& state = *cursor.state;
    state.cardCounters = cardCounters;
    state.boards = boards;
    state.virtualCards = virtualCards;
    state.events = events.storage();

    Outline scan = outline(events);
    state.startingLife = scan.startingLife;
    cursor.retracted = std::move(scan.retracted);
    cursor.anyRetracted = scan.anyRetracted;

    const std::vector<Record> records = readRecords(players, events);
    // Lets votes go from an atom to a record without comparing ids. Records that no event names
    // have no atom and are left out.
    std::vector<qint32> recordOfAtom(std::size_t(events.atomCount()), -1);
    for (std::size_t index = 0; index < records.size(); ++index)
        if (records[index].atom >= 0)
            recordOfAtom[std::size_t(records[index].atom)] = qint32(index);
    // Votes come before seats, since seatOrder() leaves out the players they removed.
    Votes votes = countVotes(events, scan.kicks, records, recordOfAtom);

    // Seated players, and the seat of each atom that names one.
    cursor.seatOfAtom.assign(std::size_t(events.atomCount()), -1);
    for (const std::size_t index : seatOrder(scan.seats, records, votes)) {
        const Record& r = records[index];
        PlayerState& p = state.players.emplaceBack();
        p.id = r.id;
        // The seat equals the position in state.players, which replay() relies on when it indexes
        // players and sources by seat.
        p.seat = int(state.players.size() - 1);
        p.name = r.name;
        p.commanders = r.commanders;
        p.life = state.startingLife;
        if (r.atom >= 0)
            cursor.seatOfAtom[std::size_t(r.atom)] = p.seat;
    }
    cursor.sources.resize(std::size_t(state.players.size()));

    state.kicked = votes.removedIds;
    // Names cover all records, removed players included, unlike the seated list.
    for (const Record& r : records)
        state.names.insert(r.id, r.name);
    // Counted for the table as it stands now, which can be lower than the number in the vote's
    // last tally if someone was removed since.
    const int needed = majorityOf(int(state.players.size()));
    for (const Votes::Open& open : votes.open) {
        OpenKick kick;
        kick.needed = needed;
        for (const qint32 voter : open.voters) {
            const qint32 r = recordOfAtom[std::size_t(voter)];
            if (r >= 0 && !votes.removed[std::size_t(r)])
                kick.voters.append(records[std::size_t(r)].id);
        }
        state.kicks.insert(records[open.target].id, kick);
    }
    cursor.tallies = std::move(votes.tallies);
    // Events before the last reset leave neither totals nor log lines; they matter only through
    // votes, seats and retractions.
    cursor.replay(scan.start);
    return cursor;
}

// Whether the event can be folded onto the state of the events before it: it changes nothing
// that the fold reads of the whole list first (new games, seats, votes, retractions).
bool foldsOnTop(const EventSummary& s)
{
    // These are the kinds that outline() collects. A kind newly gathered there has to be refused
    // here as well, or appended events of it would be replayed onto stale facts.
    switch (s.kind) {
    case EventKind::Reset:
    case EventKind::Seats:
    case EventKind::Kick:
    case EventKind::Retract:
        return false;
    default:
        return true;
    }
}

} // namespace

GameState foldGame(const GameEventList& events, const QJsonObject& players,
                   const QJsonArray& cardCounters, const QJsonObject& boards,
                   const QJsonArray& virtualCards)
{
    FoldCursor cursor = foldFrom(events, players, cardCounters, boards, virtualCards);
    // The cursor ends with this call and shares its state with nobody, so the state can be moved
    // out.
    return std::move(*cursor.state);
}

GameFolder::GameFolder() = default;
GameFolder::~GameFolder() = default;

std::shared_ptr<const GameState> GameFolder::fold(const GameEventList& events, const QJsonObject& players,
                                                  const QJsonArray& cardCounters, const QJsonObject& boards,
                                                  const QJsonArray& virtualCards, qsizetype unchangedPrefix)
{
    m_lastIncremental = false;
    FoldCursor* cursor = m_cursor.get();
    const std::vector<EventSummary>& summaries = events.summaries();
    // Appending needs the same list object, the same players and a prefix covering all that was
    // folded. With 40 events folded and 43 in the list, a prefix of 40 replays three events and
    // one of 39 starts over. The card counters, boards and virtual cards need no comparison, as
    // they are simply replaced.
    bool onTop = cursor && cursor->events == &events && std::size_t(std::max<qsizetype>(unchangedPrefix, 0)) >= cursor->folded
        && cursor->folded <= summaries.size() && cursor->players == players;
    for (std::size_t index = onTop ? cursor->folded : 0; onTop && index < summaries.size(); ++index)
        onTop = foldsOnTop(summaries[index]);
    if (!onTop) {
        m_cursor = std::make_unique<FoldCursor>(foldFrom(events, players, cardCounters, boards, virtualCards));
        return m_cursor->state;
    }
    // A state someone still holds is never changed: it is copied first.
    if (cursor->state.use_count() > 1)
        cursor->state = std::make_shared<GameState>(*cursor->state);
    // Taken after the possible copy above; an earlier reference would write into the state a
    // caller still holds.
    GameState& state = *cursor->state;
    state.cardCounters = cardCounters;
    state.boards = boards;
    state.virtualCards = virtualCards;
    state.events = events.storage();
    // Must come before replay(), because the appended events may use atoms that seatOfAtom does
    // not cover yet.
    cursor->refreshAtoms();
    cursor->replay(cursor->folded);
    m_lastIncremental = true;
    return cursor->state;
}

void GameFolder::reset()
{
    // Without a cursor the next fold() starts from the whole list.
    m_cursor.reset();
}

// More than half of the other players: 4 players have 3 others and need 2 votes, 5 need 3. An
// empty table and a single player both give 1.
int majorityOf(int playerCount) { return std::max(0, playerCount - 1) / 2 + 1; }

namespace {

// Accepts a corner as a two-number array or as an object with x and y; any other shape, or a
// number that is not finite, gives no corner.
std::optional<QPointF> cornerOf(const QJsonValue& corner)
{
    double x = 0;
    double y = 0;
    if (corner.isArray()) {
        const QJsonArray xy = corner.toArray();
        if (xy.size() != 2 || !xy.at(0).isDouble() || !xy.at(1).isDouble())
            return std::nullopt;
        x = xy.at(0).toDouble();
        y = xy.at(1).toDouble();
    } else if (corner.isObject()) {
        const QJsonObject xy = corner.toObject();
        const QJsonValue vx = xy.value(QLatin1StringView("x"));
        const QJsonValue vy = xy.value(QLatin1StringView("y"));
        if (!vx.isDouble() || !vy.isDouble())
            return std::nullopt;
        x = vx.toDouble();
        y = vy.toDouble();
    } else {
        return std::nullopt;
    }
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    return QPointF(x, y);
}

std::optional<std::array<QPointF, 4>> quadOf(const QJsonValue& value)
{
    // A value that is not an array converts to an empty one, so the size test refuses it too. One
    // bad corner discards the whole quad.
    const QJsonArray corners = value.toArray();
    if (corners.size() != 4)
        return std::nullopt;
    std::array<QPointF, 4> quad;
    for (int index = 0; index < 4; ++index) {
        const auto corner = cornerOf(corners.at(index));
        if (!corner)
            return std::nullopt;
        quad[std::size_t(index)] = *corner;
    }
    return quad;
}

bool containsPoint(const std::array<QPointF, 4>& quad, QPointF point)
{
    return quadContainsPoint(quad, point);
}

// Shoelace formula: the unit square sums to 2 and gives 1. Taking the absolute value makes the
// direction of the corners irrelevant.
double areaOf(const std::array<QPointF, 4>& quad)
{
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const QPointF& a = quad[i];
        const QPointF& b = quad[(i + 1) % 4];
        sum += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(sum) / 2;
}

} // namespace

// Gives a new card the typical width of the cards on the player's own board and a place that
// depends on how many virtual cards they already have.
QJsonObject newVirtualCardPlacement(const QJsonValue& ownBoard, int owned)
{
    std::vector<double> widths;
    for (const QJsonValue& entry : ownBoard.toObject().value(QLatin1StringView("cards")).toArray()) {
        const QJsonObject card = entry.toObject();
        if (card.value(QLatin1StringView("tapped")).toBool())
            continue;
        // The width is the horizontal distance between the first two corners. Tapped cards were
        // skipped above, so they do not affect it.
        if (const auto quad = quadOf(card.value(QLatin1StringView("quad"))))
            widths.push_back(std::abs((*quad)[1].x() - (*quad)[0].x()));
    }
    std::sort(widths.begin(), widths.end());
    // Takes the middle width, so a few odd sizes hardly matter; with an even number it is the
    // upper of the two, so 0.10 and 0.12 give 0.12. A board without usable cards gets 0.11.
    const double width = widths.empty() ? 0.11 : widths[widths.size() / 2];
    const int slot = std::max(0, owned);
    // Five places per row: slot 7 lands at x 0.5 and y 0.55. From slot 10 on, the places of the
    // second row repeat.
    return QJsonObject{{QStringLiteral("x"), 0.3 + (slot % 5) * 0.1},
                       {QStringLiteral("y"), slot < 5 ? 0.78 : 0.55},
                       {QStringLiteral("w"), width}};
}

std::optional<QJsonObject> cardAtPoint(const QJsonValue& board, QPointF point)
{
    if (!board.isObject())
        return std::nullopt;
    std::optional<QJsonObject> best;
    double bestArea = 0;
    for (const QJsonValue& entry : board.toObject().value(QLatin1StringView("cards")).toArray()) {
        const QJsonObject card = entry.toObject();
        const auto quad = quadOf(card.value(QLatin1StringView("quad")));
        if (!quad || !containsPoint(*quad, point))
            continue;
        const double area = areaOf(*quad);
        // Where cards overlap, the smallest one under the point wins, so a small card on a large
        // one can still be picked. With equal areas the earlier card stays.
        if (!best || area < bestArea) {
            best = card;
            bestArea = area;
        }
    }
    return best;
}

QString counterValueText(QStringView kind, qint64 value)
{
    const QString number = QString::number(value);
    if (kind == u"p1p1")
        return texts::kPlus + number + texts::kSlash + texts::kPlus + number;
    if (kind == u"m1m1")
        return texts::kMinus + number + texts::kSlash + texts::kMinus + number;
    if (kind == u"token")
        return number + texts::kTimes;
    // Kinds without a form of their own show the bare number.
    return number;
}

QString counterValueText(const QJsonObject& counter)
{
    // Stored values are integers 0..999; anything else is shown rounded and bounded rather than
    // converted with undefined behaviour.
    const double value = counter.value(QLatin1StringView("value")).toDouble();
    // NaN would pass through the clamp, so it becomes 0 beforehand, as do infinities. The bound of
    // 1e15 fits a qint64 exactly, and 2.6 is shown as 3.
    const double bounded = std::isfinite(value) ? std::clamp(std::round(value), -1e15, 1e15) : 0;
    return counterValueText(counter.value(QLatin1StringView("kind")).toString(), qint64(bounded));
}

// A retract hides the line of a reset or kick but not its effect, since outline() gathers both
// without looking at retractions. Lines without an event count as deletable.
bool isDeletableLine(const LogEntry& entry)
{
    return !entry.event
        || (entry.event->kind != EventKind::Reset && entry.event->kind != EventKind::Kick);
}

} // namespace hl::game
