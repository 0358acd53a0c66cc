// Folds arbitrary documents: JSON input is used as a saved document ({events, players, ...}) or
// as an event list; any other input drives a generator of events whose fields take random
// types and values. The fold and the log must never crash and must give the same state twice, and
// folding the events one at a time onto the previous state gives the state of the full fold.
#include "core/json.h"
#include "game/fold.h"
#include "game/logsentences.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace hl::game;

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    [[nodiscard]] bool done() const { return m_pos >= m_size; }
    uint8_t next() { return m_pos < m_size ? m_data[m_pos++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

const char* const kKinds[] = {"life",    "poison",     "cmdr", "tax",   "ctr",  "turn",
                              "monarch", "initiative", "day",  "reset", "kick", "seats",
                              "retract", "card",       "play", "tap",   "zone", "rename",
                              "roll",    "virtual",    "bogus"};
const char* const kFields[] = {"p",    "d",     "s",      "i",      "key",  "n",     "v",
                               "life", "order", "set",    "target", "on",   "name",  "scryfall",
                               "img",  "to",    "tapped", "zone",   "from", "sides", "result",
                               "dice", "id",    "t",      "by"};
const char* const kIds[] = {"a", "b", "c", "d", "", "e1", "e2", "e3"};

QJsonValue randomValue(Bytes& in, int depth = 0)
{
    switch (in.next() % 9) {
    case 0:
        return QJsonValue::Null;
    case 1:
        return bool(in.next() & 1);
    case 2:
        return double(int8_t(in.next()));
    case 3:
        return double(in.next()) / 7.0;
    case 4:
        return (in.next() & 1) ? 1e308 : -1e308;
    case 5:
    case 6:
        return QString::fromLatin1(kIds[in.next() % std::size(kIds)]);
    case 7: {
        QJsonArray list;
        const int n = depth < 2 ? in.next() % 5 : 0;
        for (int i = 0; i < n; ++i)
            list.append(randomValue(in, depth + 1));
        return list;
    }
    default:
        return QJsonObject{{"x", double(in.next()) / 255}, {"y", double(in.next()) / 255}};
    }
}

QJsonArray generatedEvents(Bytes& in)
{
    QJsonArray events;
    int serial = 0;
    while (!in.done() && events.size() < 400) {
        QJsonObject e{{"k", kKinds[in.next() % std::size(kKinds)]},
                      {"id", QStringLiteral("e%1").arg(++serial % 4)},
                      {"by", kIds[in.next() % 4]},
                      {"t", double(serial) * 1000 * (in.next() % 6)}};
        const int fields = in.next() % 6;
        for (int f = 0; f < fields; ++f)
            e.insert(QLatin1String(kFields[in.next() % std::size(kFields)]), randomValue(in));
        events.append(e);
    }
    return events;
}

QJsonObject generatedPlayers(Bytes& in)
{
    QJsonObject players;
    const int n = in.next() % 5;
    for (int i = 0; i < n; ++i)
        players.insert(QString::fromLatin1(kIds[i]),
                       QJsonObject{{"name", randomValue(in)},
                                   {"joinedAt", randomValue(in)},
                                   {"commanders", randomValue(in)}});
    return players;
}

QJsonArray values(const QJsonValue& v)
{
    if (v.isArray())
        return v.toArray();
    QJsonArray list;
    for (const QJsonValue& item : v.toObject())
        list.append(item);
    return list;
}

// `places`, when given, puts each event at a position among those before it, as a concurrent
// update can; otherwise events are appended.
void exercise(const QJsonArray& eventList, const QJsonObject& players, const QJsonArray& counters,
              const QJsonObject& boards, const QJsonArray& virtualCards, Bytes* places = nullptr)
{
    GameEventList events;
    for (const QJsonValue& e : eventList)
        events.insert(places ? qsizetype(places->next()) % (events.size() + 1) : events.size(), e);
    const GameState state = foldGame(events, players, counters, boards, virtualCards);
    const GameState again = foldGame(events, players, counters, boards, virtualCards);
    if (state.toJson() != again.toJson())
        std::abort();
    for (int seat = 0; seat < state.players.size(); ++seat)
        if (state.players[seat].seat != seat)
            std::abort();
    for (const LogEntry& line : state.log)
        if (!line.event || line.ids().isEmpty() || line.ids().first() != line.id())
            std::abort();
    for (const bool hide : {false, true}) {
        const LogSentences log = buildLogSentences(state, QStringLiteral("a"), hide);
        for (const LogLine& line : log.lines)
            (void)plainText(line.runs);
    }
    for (auto it = boards.constBegin(); it != boards.constEnd(); ++it)
        (void)cardAtPoint(it.value(), {0.5, 0.5});
    for (const QJsonValue& counter : counters)
        (void)counterValueText(counter.toObject());
}

// Adds the events one at a time, folding after each, sometimes while the previous state is still
// held; every state equals the full fold of the same events.
void foldStepByStep(const QJsonArray& eventList, const QJsonObject& players, const QJsonArray& counters,
                    const QJsonObject& boards, Bytes* places)
{
    GameEventList events;
    GameFolder folder;
    std::shared_ptr<const GameState> held;
    // The first events are enough to reach every kind of step; longer lists would only slow the run.
    const qsizetype count = std::min<qsizetype>(eventList.size(), 64);
    for (qsizetype n = 0; n < count; ++n) {
        const qsizetype at = places ? qsizetype(places->next()) % (events.size() + 1) : events.size();
        events.insert(at, eventList[n]);
        const auto state = folder.fold(events, players, counters, boards, {}, at);
        // Every step of short lists, then now and then, so a long list stays linear to check.
        const bool check = n < 24 || n % 24 == 0 || n + 1 == count;
        if (check && state->toJson() != foldGame(events, players, counters, boards, {}).toJson())
            std::abort();
        held = (places ? places->next() : at) % 3 == 0 ? state : nullptr;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto json = hl::parseJsonText(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (json && json->isObject()) {
        const QJsonObject doc = json->toObject();
        exercise(doc.value("events").toArray(), doc.value("players").toObject(),
                 values(doc.value("cardCounters")), doc.value("boards").toObject(),
                 values(doc.value("virtualCards")));
    } else if (json && json->isArray()) {
        exercise(json->toArray(), {}, {}, {}, {});
        foldStepByStep(json->toArray(), {}, {}, {}, nullptr);
    } else {
        Bytes in(data, size);
        const QJsonObject players = generatedPlayers(in);
        const QJsonObject boards{{"a", QJsonObject{{"cards", randomValue(in)}}}};
        const QJsonArray events = generatedEvents(in);
        Bytes places(data, size);
        exercise(events, players, QJsonArray{randomValue(in)}, boards, {}, &places);
        Bytes appendOrder(data, size);
        // One input in four also folds step by step: the check refolds each step in full.
        if (size > 0 && data[0] % 4 == 0)
            foldStepByStep(events, players, {}, boards, (size % 2) ? &appendOrder : nullptr);
    }
    return 0;
}
