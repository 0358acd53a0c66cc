/*
 * Translates between JSON event records and GameEvent in both directions. The functions in `build`
 * write a record with its kind and own fields, stamp() adds the common ones, and
 * GameEvent::fromJson() turns such a record, or any other JSON value, into a typed event. Both
 * directions go through the same name tables and the same `keys` constants, so a field that
 * changes in a builder has to change in the matching case of the parser too. Reading is tolerant:
 * unusable values become empty values or defaults, and no error is reported.
 */
#include "game/gameevent.h"

#include "game/eventkeys.h"

#include <QJsonArray>

#include <array>
#include <cmath>

namespace hl::game {
namespace {

// Indexed by the numeric value of EventKind, so the order must follow the enum: EventKind::Tax is
// 4 and picks "tax". A missing entry at the end would still compile and leave an empty text there.
constexpr std::array<QLatin1StringView, kEventKindCount> kKindNames = {
    QLatin1StringView(""),       QLatin1StringView("life"),    QLatin1StringView("poison"),
    QLatin1StringView("cmdr"),   QLatin1StringView("tax"),     QLatin1StringView("ctr"),
    QLatin1StringView("turn"),   QLatin1StringView("monarch"), QLatin1StringView("initiative"),
    QLatin1StringView("day"),    QLatin1StringView("reset"),   QLatin1StringView("kick"),
    QLatin1StringView("seats"),  QLatin1StringView("retract"), QLatin1StringView("card"),
    QLatin1StringView("play"),   QLatin1StringView("tap"),     QLatin1StringView("zone"),
    QLatin1StringView("rename"), QLatin1StringView("roll"),    QLatin1StringView("virtual"),
};

// Indexed by PlayerCounter from Energy at 0 to Rad at 2. None is -1 and has no entry, so it must
// be ruled out before indexing.
constexpr std::array<QLatin1StringView, kPlayerCounterCount> kCounterKeys = {
    QLatin1StringView("energy"), QLatin1StringView("experience"), QLatin1StringView("rad")};

// Accepts JSON numbers only, so the string "3" gives nullopt. An empty result lets the caller tell
// a missing number from a real 0.
std::optional<double> finiteNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double x = v.toDouble();
    // A QJsonValue made in code can hold NaN or infinity, which isDouble() accepts; either would
    // spoil later sums.
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

// Null, missing and non-string values all give nullopt, while "" stays a present, empty text.
std::optional<QString> optionalString(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

// Skips members that are not strings and keeps the order and duplicates of the rest: ["a", 1, "b"]
// gives "a", "b".
QStringList stringMembers(const QJsonArray& list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QJsonValue& item : list)
        if (item.isString())
            out.append(item.toString());
    return out;
}

// Without conversion: 1 and "true" count as false, as does a missing field.
bool isTrue(const QJsonValue& v) { return v.isBool() && v.toBool(); }

void readCard(GameEvent& e, const QJsonObject& o)
{
    e.name = optionalString(o.value(keys::name));
    e.scryfall = optionalString(o.value(keys::scryfall));
}

} // namespace

QString eventKindName(EventKind kind)
{
    const auto index = std::size_t(kind);
    // The bounds check covers values cast to EventKind from outside the enum; they give an empty
    // text like Unknown.
    return index < kKindNames.size() ? QString(kKindNames[index]) : QString();
}

// The match is exact and case-sensitive, so "Life" gives Unknown.
EventKind eventKindFromName(QStringView name)
{
    if (name.isEmpty())
        return EventKind::Unknown;
    // Starts at 1 because entry 0 is the empty text of Unknown, not a name to be found.
    for (std::size_t index = 1; index < kKindNames.size(); ++index)
        if (name == kKindNames[index])
            return EventKind(index);
    return EventKind::Unknown;
}

QString playerCounterKey(PlayerCounter counter)
{
    // Signed on purpose: None becomes -1 and fails the first test before the cast to size_t could
    // turn it into a huge index.
    const int index = int(counter);
    return index >= 0 && index < kPlayerCounterCount ? QString(kCounterKeys[std::size_t(index)])
                                                     : QString();
}

PlayerCounter playerCounterFromKey(QStringView key)
{
    for (std::size_t index = 0; index < kCounterKeys.size(); ++index)
        if (key == kCounterKeys[index])
            return PlayerCounter(index);
    return PlayerCounter::None;
}

// Fills the common fields first, then lets the kind decide which others are read; fields of other
// kinds keep their defaults.
GameEvent GameEvent::fromJson(const QJsonValue& value)
{
    GameEvent e;
    if (!value.isObject())
        return e;
    const QJsonObject o = value.toObject();
    // Stored before the kind is known, so a record of an unknown kind also keeps its full content.
    e.raw = o;
    const QJsonValue k = o.value(keys::kind);
    e.kind = k.isString() ? eventKindFromName(k.toString()) : EventKind::Unknown;
    e.id = o.value(keys::id).toString();
    e.time = finiteNumber(o.value(keys::time)).value_or(0);
    e.by = o.value(keys::by).toString();
    // Has to follow the assignment of `id`, which it copies.
    e.idList = QStringList{e.id};

    // Only the fields of the event's own kind are read: the fold and the log never look at others.
    switch (e.kind) {
    case EventKind::Life:
    case EventKind::Poison:
    case EventKind::Cmdr:
    case EventKind::Tax:
    case EventKind::Ctr: {
        e.player = optionalString(o.value(keys::player));
        e.delta = finiteNumber(o.value(keys::delta));
        if (e.kind == EventKind::Cmdr)
            e.source = o.value(keys::source).toString();
        if (e.kind == EventKind::Cmdr || e.kind == EventKind::Tax) {
            const auto slot = finiteNumber(o.value(keys::slot));
            // An empty optional equals no number, so a missing slot falls through to -1, just as
            // 0.5 or 2 does.
            e.slot = slot == 0.0 ? 0 : slot == 1.0 ? 1 : -1;
        }
        if (e.kind == EventKind::Ctr) {
            // The text is kept even when it names no known counter and `counter` becomes None.
            e.key = o.value(keys::counterKey).toString();
            e.counter = playerCounterFromKey(e.key);
        }
        break;
    }
    case EventKind::Turn:
        e.player = optionalString(o.value(keys::player));
        e.turnNumber = finiteNumber(o.value(keys::turnNumber)).value_or(0);
        break;
    case EventKind::Monarch:
    case EventKind::Initiative:
    case EventKind::Kick:
        e.player = optionalString(o.value(keys::player));
        break;
    case EventKind::Day:
        e.day = optionalString(o.value(keys::day));
        break;
    case EventKind::Reset:
        e.life = finiteNumber(o.value(keys::life));
        break;
    case EventKind::Seats:
        // toArray() gives an empty array for a value that is not a list, so `order` is then empty.
        e.order = stringMembers(o.value(keys::order).toArray());
        e.set = isTrue(o.value(keys::set));
        break;
    case EventKind::Retract:
        e.target = o.value(keys::target).toString();
        e.on = isTrue(o.value(keys::on));
        break;
    case EventKind::Card: {
        readCard(e, o);
        e.img = optionalString(o.value(keys::img));
        const QJsonValue to = o.value(keys::to);
        // The test keeps an empty list apart from a missing one: [] gives a present list without
        // members.
        if (to.isArray())
            e.to = stringMembers(to.toArray());
        break;
    }
    case EventKind::Play:
        readCard(e, o);
        break;
    case EventKind::Tap:
        readCard(e, o);
        e.tapped = isTrue(o.value(keys::tapped));
        break;
    case EventKind::Zone:
        readCard(e, o);
        e.zone = o.value(keys::zone).toString();
        break;
    case EventKind::Rename:
        readCard(e, o);
        e.from = optionalString(o.value(keys::from));
        break;
    case EventKind::Roll: {
        e.sides = finiteNumber(o.value(keys::sides)).value_or(0);
        e.result = finiteNumber(o.value(keys::result)).value_or(0);
        const QJsonValue dice = o.value(keys::dice);
        if (dice.isArray()) {
            QList<double> results;
            // Members that are not finite numbers are dropped, so the list may be shorter than the
            // one recorded. `result` is taken from its own field and not recomputed from these.
            for (const QJsonValue& die : dice.toArray())
                if (const auto x = finiteNumber(die))
                    results.append(*x);
            e.dice = std::move(results);
        }
        break;
    }
    case EventKind::Virtual:
        readCard(e, o);
        e.on = isTrue(o.value(keys::on));
        break;
    // Listed in place of a default label, so that compilers which check enum switches can point
    // out a kind added without a case.
    case EventKind::Unknown:
        break;
    }
    return e;
}

GameEventPtr makeGameEvent(const QJsonValue& value)
{
    return std::make_shared<const GameEvent>(GameEvent::fromJson(value));
}

namespace build {
namespace {

QJsonObject ofKind(EventKind kind)
{
    return {{keys::kind, eventKindName(kind)}};
}

QJsonObject change(EventKind kind, const QString& player, double delta)
{
    QJsonObject e = ofKind(kind);
    e.insert(keys::player, player);
    e.insert(keys::delta, delta);
    return e;
}

// Writes an explicit null for "none" instead of leaving the field out; optionalString() reads both
// back as empty.
QJsonValue textOrNull(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The monarch or the initiative: a player, or none.
QJsonObject designation(EventKind kind, const std::optional<QString>& player)
{
    QJsonObject e = ofKind(kind);
    e.insert(keys::player, textOrNull(player));
    return e;
}

QJsonObject aboutCard(EventKind kind, const QJsonValue& name, const QJsonValue& scryfall)
{
    QJsonObject e = ofKind(kind);
    e.insert(keys::name, name);
    e.insert(keys::scryfall, scryfall);
    return e;
}

} // namespace

QJsonObject life(const QString& player, double delta)
{
    return change(EventKind::Life, player, delta);
}

QJsonObject poison(const QString& player, double delta)
{
    return change(EventKind::Poison, player, delta);
}

QJsonObject commanderDamage(const QString& player, const QString& source, int slot, double delta)
{
    QJsonObject e = change(EventKind::Cmdr, player, delta);
    e.insert(keys::source, source);
    e.insert(keys::slot, slot);
    return e;
}

QJsonObject commanderTax(const QString& player, int slot, double delta)
{
    QJsonObject e = change(EventKind::Tax, player, delta);
    e.insert(keys::slot, slot);
    return e;
}

// The counter travels as its key text. None would write an empty key, which reads back as None.
QJsonObject playerCounter(const QString& player, PlayerCounter counter, double delta)
{
    QJsonObject e = change(EventKind::Ctr, player, delta);
    e.insert(keys::counterKey, playerCounterKey(counter));
    return e;
}

QJsonObject turn(const QString& player, double number)
{
    QJsonObject e = ofKind(EventKind::Turn);
    e.insert(keys::player, player);
    e.insert(keys::turnNumber, number);
    return e;
}

QJsonObject monarch(const std::optional<QString>& player)
{
    return designation(EventKind::Monarch, player);
}

QJsonObject initiative(const std::optional<QString>& player)
{
    return designation(EventKind::Initiative, player);
}

QJsonObject day(const std::optional<QString>& value)
{
    QJsonObject e = ofKind(EventKind::Day);
    e.insert(keys::day, textOrNull(value));
    return e;
}

QJsonObject reset(double life)
{
    QJsonObject e = ofKind(EventKind::Reset);
    e.insert(keys::life, life);
    return e;
}

QJsonObject kick(const QString& player)
{
    QJsonObject e = ofKind(EventKind::Kick);
    e.insert(keys::player, player);
    return e;
}

QJsonObject seats(const QStringList& order, bool set)
{
    QJsonObject e = ofKind(EventKind::Seats);
    e.insert(keys::order, QJsonArray::fromStringList(order));
    // Left out when false, since isTrue() reads a missing field as false.
    if (set)
        e.insert(keys::set, true);
    return e;
}

QJsonObject retract(const QString& target, bool on)
{
    QJsonObject e = ofKind(EventKind::Retract);
    e.insert(keys::target, target);
    e.insert(keys::on, on);
    return e;
}

// The total is always written, the single dice only for several: {3, 5} gives result 8 and dice
// [3, 5], {4} gives result 4 alone, and an empty list gives result 0.
QJsonObject roll(int sides, const QList<int>& dice)
{
    QJsonObject e = ofKind(EventKind::Roll);
    double sum = 0;
    QJsonArray results;
    for (int value : dice) {
        sum += value;
        results.append(value);
    }
    e.insert(keys::sides, sides);
    e.insert(keys::result, sum);
    if (dice.size() > 1)
        e.insert(keys::dice, results);
    return e;
}

QJsonObject play(const QJsonValue& name, const QJsonValue& scryfall)
{
    return aboutCard(EventKind::Play, name, scryfall);
}

// `tapped` is stored as passed, but only a JSON true reads back as tapped.
QJsonObject tap(const QJsonValue& tapped, const QJsonValue& name, const QJsonValue& scryfall)
{
    QJsonObject e = aboutCard(EventKind::Tap, name, scryfall);
    e.insert(keys::tapped, tapped);
    return e;
}

QJsonObject zone(const QString& zone, const QJsonValue& name, const QJsonValue& scryfall)
{
    QJsonObject e = aboutCard(EventKind::Zone, name, scryfall);
    e.insert(keys::zone, zone);
    return e;
}

QJsonObject rename(const QJsonValue& from, const QJsonValue& name, const QJsonValue& scryfall)
{
    QJsonObject e = aboutCard(EventKind::Rename, name, scryfall);
    e.insert(keys::from, from);
    return e;
}

QJsonObject virtualCard(bool on, const QJsonValue& name, const QJsonValue& scryfall)
{
    QJsonObject e = aboutCard(EventKind::Virtual, name, scryfall);
    e.insert(keys::on, on);
    return e;
}

QJsonObject card(const QJsonValue& name, const QJsonValue& img, const QJsonValue& scryfall,
                 const std::optional<QStringList>& to)
{
    QJsonObject e = aboutCard(EventKind::Card, name, scryfall);
    e.insert(keys::img, img);
    // Tests for presence, not content: an empty recipient list is still written, as [], and so
    // stays distinct from no list.
    if (to)
        e.insert(keys::to, QJsonArray::fromStringList(*to));
    return e;
}

// Changes the record in place; insert() replaces values already stored under these keys, so a
// second stamp wins.
void stamp(QJsonObject& event, const QString& id, double time, const QString& by)
{
    event.insert(keys::id, id);
    event.insert(keys::time, time);
    event.insert(keys::by, by);
}

} // namespace build

} // namespace hl::game
