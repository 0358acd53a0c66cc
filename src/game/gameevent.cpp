#include "game/gameevent.h"

#include <QJsonArray>

#include <array>
#include <cmath>

namespace hl::game {
namespace {

constexpr std::array<QLatin1StringView, kEventKindCount> kKindNames = {
    QLatin1StringView(""),       QLatin1StringView("life"),    QLatin1StringView("poison"),
    QLatin1StringView("cmdr"),   QLatin1StringView("tax"),     QLatin1StringView("ctr"),
    QLatin1StringView("turn"),   QLatin1StringView("monarch"), QLatin1StringView("initiative"),
    QLatin1StringView("day"),    QLatin1StringView("reset"),   QLatin1StringView("kick"),
    QLatin1StringView("seats"),  QLatin1StringView("retract"), QLatin1StringView("card"),
    QLatin1StringView("play"),   QLatin1StringView("tap"),     QLatin1StringView("zone"),
    QLatin1StringView("rename"), QLatin1StringView("roll"),    QLatin1StringView("virtual"),
};

constexpr std::array<QLatin1StringView, kPlayerCounterCount> kCounterKeys = {
    QLatin1StringView("energy"), QLatin1StringView("experience"), QLatin1StringView("rad")};

std::optional<double> finiteNumber(const QJsonValue& v)
{
    if (!v.isDouble())
        return std::nullopt;
    const double x = v.toDouble();
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

std::optional<QString> optionalString(const QJsonValue& v)
{
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

QStringList stringMembers(const QJsonArray& list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QJsonValue& item : list)
        if (item.isString())
            out.append(item.toString());
    return out;
}

bool isTrue(const QJsonValue& v) { return v.isBool() && v.toBool(); }

void readCard(GameEvent& e, const QJsonObject& o)
{
    e.name = optionalString(o.value(QLatin1StringView("name")));
    e.scryfall = optionalString(o.value(QLatin1StringView("scryfall")));
}

} // namespace

QString eventKindName(EventKind kind)
{
    const auto index = std::size_t(kind);
    return index < kKindNames.size() ? QString(kKindNames[index]) : QString();
}

EventKind eventKindFromName(QStringView name)
{
    if (name.isEmpty())
        return EventKind::Unknown;
    for (std::size_t index = 1; index < kKindNames.size(); ++index)
        if (name == kKindNames[index])
            return EventKind(index);
    return EventKind::Unknown;
}

QString playerCounterKey(PlayerCounter counter)
{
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

GameEvent GameEvent::fromJson(const QJsonValue& value)
{
    GameEvent e;
    if (!value.isObject())
        return e;
    const QJsonObject o = value.toObject();
    e.raw = o;
    const QJsonValue k = o.value(QLatin1StringView("k"));
    e.kind = k.isString() ? eventKindFromName(k.toString()) : EventKind::Unknown;
    e.id = o.value(QLatin1StringView("id")).toString();
    e.t = finiteNumber(o.value(QLatin1StringView("t"))).value_or(0);
    e.by = o.value(QLatin1StringView("by")).toString();
    e.idList = QStringList{e.id};

    // Only the fields of the event's own kind are read: the fold and the log never look at others.
    switch (e.kind) {
    case EventKind::Life:
    case EventKind::Poison:
    case EventKind::Cmdr:
    case EventKind::Tax:
    case EventKind::Ctr: {
        e.p = optionalString(o.value(QLatin1StringView("p")));
        e.d = finiteNumber(o.value(QLatin1StringView("d")));
        if (e.kind == EventKind::Cmdr)
            e.s = o.value(QLatin1StringView("s")).toString();
        if (e.kind == EventKind::Cmdr || e.kind == EventKind::Tax) {
            const auto slot = finiteNumber(o.value(QLatin1StringView("i")));
            e.i = slot == 0.0 ? 0 : slot == 1.0 ? 1 : -1;
        }
        if (e.kind == EventKind::Ctr) {
            e.key = o.value(QLatin1StringView("key")).toString();
            e.counter = playerCounterFromKey(e.key);
        }
        break;
    }
    case EventKind::Turn:
        e.p = optionalString(o.value(QLatin1StringView("p")));
        e.n = finiteNumber(o.value(QLatin1StringView("n"))).value_or(0);
        break;
    case EventKind::Monarch:
    case EventKind::Initiative:
    case EventKind::Kick:
        e.p = optionalString(o.value(QLatin1StringView("p")));
        break;
    case EventKind::Day:
        e.v = optionalString(o.value(QLatin1StringView("v")));
        break;
    case EventKind::Reset:
        e.life = finiteNumber(o.value(QLatin1StringView("life")));
        break;
    case EventKind::Seats:
        e.order = stringMembers(o.value(QLatin1StringView("order")).toArray());
        e.set = isTrue(o.value(QLatin1StringView("set")));
        break;
    case EventKind::Retract:
        e.target = o.value(QLatin1StringView("target")).toString();
        e.on = isTrue(o.value(QLatin1StringView("on")));
        break;
    case EventKind::Card: {
        readCard(e, o);
        e.img = optionalString(o.value(QLatin1StringView("img")));
        const QJsonValue to = o.value(QLatin1StringView("to"));
        if (to.isArray())
            e.to = stringMembers(to.toArray());
        break;
    }
    case EventKind::Play:
        readCard(e, o);
        break;
    case EventKind::Tap:
        readCard(e, o);
        e.tapped = isTrue(o.value(QLatin1StringView("tapped")));
        break;
    case EventKind::Zone:
        readCard(e, o);
        e.zone = o.value(QLatin1StringView("zone")).toString();
        break;
    case EventKind::Rename:
        readCard(e, o);
        e.from = optionalString(o.value(QLatin1StringView("from")));
        break;
    case EventKind::Roll: {
        e.sides = finiteNumber(o.value(QLatin1StringView("sides"))).value_or(0);
        e.result = finiteNumber(o.value(QLatin1StringView("result"))).value_or(0);
        const QJsonValue dice = o.value(QLatin1StringView("dice"));
        if (dice.isArray()) {
            QList<double> results;
            for (const QJsonValue& die : dice.toArray())
                if (const auto x = finiteNumber(die))
                    results.append(*x);
            e.dice = std::move(results);
        }
        break;
    }
    case EventKind::Virtual:
        readCard(e, o);
        e.on = isTrue(o.value(QLatin1StringView("on")));
        break;
    case EventKind::Unknown:
        break;
    }
    return e;
}

GameEventPtr makeGameEvent(const QJsonValue& value)
{
    return std::make_shared<const GameEvent>(GameEvent::fromJson(value));
}

} // namespace hl::game
