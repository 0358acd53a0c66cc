#include "game/fold.h"

#include "game/gametexts.h"

#include <QSet>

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
};

std::vector<Record> readRecords(const QJsonObject& players)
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
        records.push_back(std::move(r));
    }
    // Sorted by id: lookups bisect, and players who joined at the same moment sit in id order.
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return a.id < b.id; });
    return records;
}

const Record* findRecord(const std::vector<Record>& records, QStringView id)
{
    const auto it = std::lower_bound(records.begin(), records.end(), id,
                                     [](const Record& r, QStringView key) { return r.id < key; });
    return it != records.end() && it->id == id ? &*it : nullptr;
}

// Outcome of the removal votes over the whole event list.
struct Votes {
    QStringList removed;                          // completion order
    std::vector<std::pair<QString, QStringList>> open; // target and voters, by first vote
    std::vector<std::pair<std::size_t, KickTally>> tallies; // event index, ascending

    [[nodiscard]] bool isRemoved(QStringView id) const { return removed.contains(id); }
};

Votes countVotes(std::span<const GameEventPtr> events, const std::vector<Record>& records)
{
    Votes votes;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const GameEvent& e = *events[index];
        if (e.kind != EventKind::Kick || !e.p)
            continue;
        const QString& target = *e.p;
        if (!findRecord(records, target) || votes.isRemoved(target) || votes.isRemoved(e.by)
            || e.by == target)
            continue;
        auto open = std::find_if(votes.open.begin(), votes.open.end(),
                                 [&](const auto& entry) { return entry.first == target; });
        if (open == votes.open.end()) {
            votes.open.emplace_back(target, QStringList());
            open = votes.open.end() - 1;
        }
        if (!open->second.contains(e.by))
            open->second.append(e.by);
        int count = 0;
        for (const QString& voter : open->second)
            if (findRecord(records, voter) && !votes.isRemoved(voter))
                ++count;
        const int needed = majorityOf(int(records.size()) - int(votes.removed.size()));
        const bool done = count >= needed;
        votes.tallies.emplace_back(index, KickTally{count, needed, done});
        if (done) {
            votes.removed.append(target);
            votes.open.erase(open);
        }
    }
    return votes;
}

// Seat order: the last `seats` order (registered ids, first mention only), then everyone else
// by join time with ties broken by id, without the removed players.
QList<PlayerState> seatPlayers(std::span<const GameEventPtr> events,
                               const std::vector<Record>& records, const Votes& votes,
                               double startingLife)
{
    std::vector<const Record*> seated;
    seated.reserve(records.size());
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if ((*it)->kind != EventKind::Seats)
            continue;
        for (const QString& id : (*it)->order) {
            const Record* r = findRecord(records, id);
            if (r && std::find(seated.begin(), seated.end(), r) == seated.end())
                seated.push_back(r);
        }
        break;
    }
    std::vector<const Record*> rest;
    for (const Record& r : records)
        if (std::find(seated.begin(), seated.end(), &r) == seated.end())
            rest.push_back(&r);
    std::stable_sort(rest.begin(), rest.end(), [](const Record* a, const Record* b) {
        return a->joinedAt < b->joinedAt;
    });
    seated.insert(seated.end(), rest.begin(), rest.end());

    QList<PlayerState> players;
    players.reserve(qsizetype(seated.size()));
    for (const Record* r : seated) {
        if (votes.isRemoved(r->id))
            continue;
        PlayerState p;
        p.id = r->id;
        p.seat = int(players.size());
        p.name = r->name;
        p.commanders = r->commanders;
        p.life = startingLife;
        players.append(std::move(p));
    }
    return players;
}

QSet<QString> retractedIds(std::span<const GameEventPtr> events)
{
    QSet<QString> retracted;
    for (const GameEventPtr& e : events) {
        if (e->kind != EventKind::Retract)
            continue;
        if (e->on)
            retracted.insert(e->target);
        else
            retracted.remove(e->target);
    }
    return retracted;
}

void applyEffect(const GameEvent& e, PlayerState* target, GameState& state)
{
    switch (e.kind) {
    case EventKind::Life:
        if (target && e.d)
            target->life += *e.d;
        break;
    case EventKind::Poison:
        if (target && e.d)
            target->poison = std::max(0.0, target->poison + *e.d);
        break;
    case EventKind::Cmdr:
        if (target && e.d && e.i >= 0) {
            auto it = std::find_if(target->cmdr.begin(), target->cmdr.end(),
                                   [&](const CommanderDamage& c) { return c.source == e.s; });
            if (it == target->cmdr.end()) {
                target->cmdr.push_back({e.s, {0, 0}});
                it = target->cmdr.end() - 1;
            }
            double& slot = it->damage[std::size_t(e.i)];
            const double old = slot;
            slot = std::max(0.0, old + *e.d);
            target->life -= slot - old;
        }
        break;
    case EventKind::Tax:
        if (target && e.d && e.i >= 0) {
            double& slot = target->tax[std::size_t(e.i)];
            slot = std::max(0.0, slot + *e.d);
        }
        break;
    case EventKind::Ctr:
        if (target && e.d && e.counter != PlayerCounter::None) {
            double& value = target->counters[std::size_t(e.counter)];
            value = std::max(0.0, value + *e.d);
        }
        break;
    case EventKind::Turn:
        state.turn = {e.p, e.n};
        break;
    case EventKind::Monarch:
        state.monarch = e.p;
        break;
    case EventKind::Initiative:
        state.initiative = e.p;
        break;
    case EventKind::Day:
        state.day = e.v;
        break;
    default:
        break;
    }
}

bool countersMatch(const GameEvent& a, const GameEvent& b)
{
    switch (a.kind) {
    case EventKind::Life:
    case EventKind::Poison:
        return a.p == b.p;
    case EventKind::Cmdr:
        return a.p == b.p && a.s == b.s && a.i == b.i;
    case EventKind::Tax:
        return a.p == b.p && a.i == b.i;
    case EventKind::Ctr:
        return a.p == b.p && a.key == b.key;
    default:
        return false;
    }
}

bool cardsMatch(const GameEvent& a, const GameEvent& b)
{
    switch (a.kind) {
    case EventKind::Play:
        return true;
    case EventKind::Tap:
        return a.tapped == b.tapped;
    case EventKind::Zone:
        return a.zone == b.zone;
    default:
        return false;
    }
}

LogCard cardOf(const GameEvent& e) { return {e.name, e.scryfall}; }

bool isUnnamed(const LogCard& card) { return !card.name || card.name->isEmpty(); }

// Names the first unrecognized card of a recent `play` or `zone` line by the same author.
bool nameEarlierCard(QList<LogEntry>& log, const GameEvent& rename)
{
    const qsizetype stop = std::max<qsizetype>(0, log.size() - kNamingLookback);
    for (qsizetype index = log.size() - 1; index >= stop; --index) {
        LogEntry& line = log[index];
        const EventKind kind = line.event->kind;
        if (line.by != rename.by || (kind != EventKind::Play && kind != EventKind::Zone))
            continue;
        if (!line.cards) {
            if (!isUnnamed(cardOf(*line.event)))
                continue;
            line.cards = QList<LogCard>{cardOf(rename)};
        } else {
            const auto unnamed = std::find_if(line.cards->begin(), line.cards->end(), isUnnamed);
            if (unnamed == line.cards->end())
                continue;
            *unnamed = cardOf(rename);
        }
        line.ids.append(rename.id);
        return true;
    }
    return false;
}

void buildLog(const GameEventPtr& event, const KickTally* tally, QList<LogEntry>& log)
{
    const GameEvent& e = *event;
    LogEntry* last = log.isEmpty() ? nullptr : &log.last();
    const bool sameRun = last && last->event->kind == e.kind && last->by == e.by
        && e.t - last->t < kMergeWindowMs;

    if (sameRun && e.d && last->event->d && countersMatch(*last->event, e)) {
        last->total = last->total.value_or(*last->event->d) + *e.d;
        last->t = e.t;
        last->ids.append(e.id);
        return;
    }
    if (sameRun && cardsMatch(*last->event, e)) {
        if (!last->cards)
            last->cards = QList<LogCard>{cardOf(*last->event)};
        last->cards->append(cardOf(e));
        last->t = e.t;
        last->ids.append(e.id);
        return;
    }
    if (e.kind == EventKind::Kick && !tally)
        return;
    if (e.kind == EventKind::Rename && !e.from && e.name && !e.name->isEmpty()
        && nameEarlierCard(log, e))
        return;

    LogEntry line;
    line.id = e.id;
    line.t = e.t;
    line.by = e.by;
    line.event = event;
    line.ids = QStringList{e.id};
    if (tally)
        line.vote = *tally;
    log.append(std::move(line));
}

PlayerState* findSeated(QList<PlayerState>& players, const std::optional<QString>& id)
{
    if (!id || id->isEmpty())
        return nullptr;
    for (PlayerState& p : players)
        if (p.id == *id)
            return &p;
    return nullptr;
}

constexpr double kPoisonToLose = 10;
constexpr double kCommanderDamageToLose = 21;

} // namespace

GameState foldGame(std::span<const GameEventPtr> events, const QJsonObject& players,
                   const QJsonArray& cardCounters, const QJsonObject& boards,
                   const QJsonArray& virtualCards)
{
    GameState state;
    state.cardCounters = cardCounters;
    state.boards = boards;
    state.virtualCards = virtualCards;

    std::size_t start = 0;
    state.startingLife = kDefaultStartingLife;
    for (std::size_t index = events.size(); index-- > 0;) {
        if (events[index]->kind == EventKind::Reset) {
            start = index;
            state.startingLife = events[index]->life.value_or(kDefaultStartingLife);
            break;
        }
    }

    const std::vector<Record> records = readRecords(players);
    const Votes votes = countVotes(events, records);
    state.players = seatPlayers(events, records, votes, state.startingLife);
    state.kicked = votes.removed;
    for (const Record& r : records)
        state.names.insert(r.id, r.name);
    const int needed = majorityOf(int(state.players.size()));
    for (const auto& [target, voters] : votes.open) {
        OpenKick open;
        open.needed = needed;
        for (const QString& voter : voters)
            if (findRecord(records, voter) && !votes.isRemoved(voter))
                open.voters.append(voter);
        state.kicks.insert(target, open);
    }

    const QSet<QString> retracted = retractedIds(events);
    auto tally = std::lower_bound(votes.tallies.begin(), votes.tallies.end(), start,
                                  [](const auto& entry, std::size_t i) { return entry.first < i; });
    state.log.reserve(qsizetype(events.size() - start));
    for (std::size_t index = start; index < events.size(); ++index) {
        const GameEventPtr& event = events[index];
        const GameEvent& e = *event;
        const KickTally* kickTally = nullptr;
        if (tally != votes.tallies.end() && tally->first == index) {
            kickTally = &tally->second;
            ++tally;
        }
        // Kinds this program does not know are passed over like retracted events: they have no
        // effect and no sentence, so a line for them would only split merged lines.
        if (e.kind == EventKind::Retract || e.kind == EventKind::Unknown
            || (!retracted.isEmpty() && retracted.contains(e.id)))
            continue;
        applyEffect(e, findSeated(state.players, e.p), state);
        buildLog(event, kickTally, state.log);
    }

    for (PlayerState& p : state.players) {
        p.lost = p.life <= 0 || p.poison >= kPoisonToLose
            || std::any_of(p.cmdr.begin(), p.cmdr.end(), [](const CommanderDamage& c) {
                   return c.damage[0] >= kCommanderDamageToLose
                       || c.damage[1] >= kCommanderDamageToLose;
               });
    }
    return state;
}

int majorityOf(int playerCount)
{
    return std::max(0, playerCount - 1) / 2 + 1;
}

namespace {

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
    bool inside = false;
    for (std::size_t i = 0, j = 3; i < 4; j = i++) {
        const QPointF& a = quad[i];
        const QPointF& b = quad[j];
        if ((a.y() > point.y()) != (b.y() > point.y())
            && point.x() < (b.x() - a.x()) * (point.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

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
    return number;
}

QString counterValueText(const QJsonObject& counter)
{
    // Stored values are integers 0..999; anything else is shown rounded and bounded rather than
    // converted with undefined behaviour.
    const double value = counter.value(QLatin1StringView("value")).toDouble();
    const double bounded = std::isfinite(value) ? std::clamp(std::round(value), -1e15, 1e15) : 0;
    return counterValueText(counter.value(QLatin1StringView("kind")).toString(), qint64(bounded));
}

bool isDeletableLine(const LogEntry& entry)
{
    return !entry.event
        || (entry.event->kind != EventKind::Reset && entry.event->kind != EventKind::Kick);
}

} // namespace hl::game
