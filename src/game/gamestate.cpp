/*
 * Holds the helper operations of the folded state and turns it into JSON. GameState::toJson()
 * calls the toJson() of its players, log lines and kick tallies and puts the results into one
 * object. Log lines point at parsed events rather than copying them, so those events must outlive
 * the lines; a private line owns its event through its details. Optional texts are written as null
 * when empty.
 */
#include "game/gamestate.h"

namespace hl::game {
namespace {

QJsonValue optionalJson(const std::optional<QString>& text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonArray pairJson(const std::array<double, 2>& pair) { return QJsonArray{pair[0], pair[1]}; }

} // namespace

QJsonObject KickTally::toJson() const
{
    return {{QStringLiteral("count"), count},
            {QStringLiteral("needed"), needed},
            {QStringLiteral("done"), done}};
}

QJsonObject OpenKick::toJson() const
{
    return {{QStringLiteral("voters"), QJsonArray::fromStringList(voters)},
            {QStringLiteral("needed"), needed}};
}

QJsonObject LogCard::toJson() const
{
    return {{QStringLiteral("name"), optionalJson(name)},
            {QStringLiteral("scryfall"), optionalJson(scryfall)}};
}

// `event` must not be null, as its time is read here.
LogEntry LogEntry::makePrivate(GameEventPtr event)
{
    LogEntry line;
    line.event = event.get();
    line.t = event->time;
    line.isPrivate = true;
    // The move comes last because the lines above still use `event`. The raw pointer stays valid,
    // since moving a shared pointer does not move the event, and the details now keep it alive.
    line.editDetails().ownedEvent = std::move(event);
    return line;
}

// The line's own event comes first, then those merged into it: event "a" with merged "b" and "c"
// gives a, b, c. A private line reports none. Without merges the event's prebuilt list is
// returned, which Qt shares instead of copying.
QStringList LogEntry::ids() const
{
    if (isPrivate)
        return {};
    if (!details || details->mergedIds.isEmpty())
        return event->idList;
    return event->idList + details->mergedIds;
}

const std::optional<QList<LogCard>>& LogEntry::cards() const
{
    // The function returns a reference, so a line without details needs an empty value that
    // outlives the call.
    static const std::optional<QList<LogCard>> none;
    return details ? details->cards : none;
}

// Copy on write: copies of a line share their details until one is edited. Every change has to go
// through here, or it would show in the other copies. Call it again for each edit instead of
// keeping the reference, because a copy made in between shares the details again.
LogEntry::Details& LogEntry::editDetails()
{
    if (!details)
        details = std::make_shared<Details>();
    else if (details.use_count() > 1)
        details = std::make_shared<Details>(*details);
    return *details;
}

QJsonObject LogEntry::toJson() const
{
    QJsonObject o{{QStringLiteral("id"), id()},
                  {QStringLiteral("t"), t},
                  {QStringLiteral("by"), by()},
                  {QStringLiteral("event"), event->raw},
                  {QStringLiteral("ids"), QJsonArray::fromStringList(ids())}};
    // Optional parts are left out when absent, not written as null.
    if (total)
        o.insert(QStringLiteral("total"), *total);
    if (const auto& list_ = cards()) {
        QJsonArray list;
        for (const LogCard& card : *list_)
            list.append(card.toJson());
        o.insert(QStringLiteral("cards"), list);
    }
    if (vote)
        o.insert(QStringLiteral("vote"), vote->toJson());
    if (isPrivate)
        o.insert(QStringLiteral("private"), true);
    return o;
}

// Returns nullptr when no damage from `source` is recorded. The pointer leads into `cmdr`, so do
// not keep it across changes to that list.
const std::array<double, 2>* PlayerState::cmdrFrom(const QString& source) const
{
    for (const CommanderDamage& entry : cmdr)
        if (entry.source == source)
            return &entry.damage;
    return nullptr;
}

QJsonObject PlayerState::toJson() const
{
    QJsonObject damage;
    for (const CommanderDamage& entry : cmdr)
        damage.insert(entry.source, pairJson(entry.damage));
    QJsonObject counterValues;
    // Writes every counter, zero or not, under the same key text that `ctr` events use.
    for (int index = 0; index < kPlayerCounterCount; ++index)
        counterValues.insert(playerCounterKey(PlayerCounter(index)), counters[std::size_t(index)]);
    return {{QStringLiteral("id"), id},
            {QStringLiteral("seat"), seat},
            {QStringLiteral("name"), name},
            {QStringLiteral("commanders"), QJsonArray::fromStringList(commanders)},
            {QStringLiteral("life"), life},
            {QStringLiteral("poison"), poison},
            {QStringLiteral("cmdr"), damage},
            {QStringLiteral("tax"), pairJson(tax)},
            {QStringLiteral("counters"), counterValues},
            {QStringLiteral("lost"), lost}};
}

// Returns nullptr when `id` is not among the players; otherwise the pointer leads into `players`
// and is valid only while that list is unchanged.
const PlayerState* GameState::seated(QStringView id) const
{
    for (const PlayerState& player : players)
        if (player.id == id)
            return &player;
    return nullptr;
}

QJsonObject GameState::toJson() const
{
    QJsonArray playerList;
    for (const PlayerState& player : players)
        playerList.append(player.toJson());
    // An array keeps the log order, whereas the names and kicks below become objects looked up by
    // key.
    QJsonArray lines;
    for (const LogEntry& entry : log)
        lines.append(entry.toJson());
    QJsonObject nameMap;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        nameMap.insert(it.key(), it.value());
    QJsonObject kickMap;
    for (auto it = kicks.cbegin(); it != kicks.cend(); ++it)
        kickMap.insert(it.key(), it.value().toJson());
    return {{QStringLiteral("players"), playerList},
            {QStringLiteral("startingLife"), startingLife},
            {QStringLiteral("turn"),
             QJsonObject{{QStringLiteral("player"), optionalJson(turn.player)},
                         {QStringLiteral("number"), turn.number}}},
            {QStringLiteral("monarch"), optionalJson(monarch)},
            {QStringLiteral("initiative"), optionalJson(initiative)},
            {QStringLiteral("day"), optionalJson(day)},
            {QStringLiteral("log"), lines},
            {QStringLiteral("cardCounters"), cardCounters},
            {QStringLiteral("virtualCards"), virtualCards},
            {QStringLiteral("boards"), boards},
            {QStringLiteral("kicked"), QJsonArray::fromStringList(kicked)},
            {QStringLiteral("names"), nameMap},
            {QStringLiteral("kicks"), kickMap}};
}

} // namespace hl::game
