#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <memory>
#include <optional>

namespace hl::game {

// The kinds of GameEvent, told apart on the wire by the text field `k`. Unknown stands for any
// other or missing `k`; such events are kept and folded as having no effect.
enum class EventKind : quint8 {
    Unknown,
    Life,
    Poison,
    Cmdr,
    Tax,
    Ctr,
    Turn,
    Monarch,
    Initiative,
    Day,
    Reset,
    Kick,
    Seats,
    Retract,
    Card,
    Play,
    Tap,
    Zone,
    Rename,
    Roll,
    Virtual, // the last kind: kEventKindCount follows it
};
inline constexpr int kEventKindCount = int(EventKind::Virtual) + 1;

// The `k` text of a kind ("" for Unknown), and back (Unknown for any other text).
[[nodiscard]] QString eventKindName(EventKind kind);
[[nodiscard]] EventKind eventKindFromName(QStringView name);

// Player counters of `ctr` events, in display order. None for any other `key`.
enum class PlayerCounter : qint8 { None = -1, Energy = 0, Experience = 1, Rad = 2 };
inline constexpr int kPlayerCounterCount = 3;

[[nodiscard]] QString playerCounterKey(PlayerCounter counter);
[[nodiscard]] PlayerCounter playerCounterFromKey(QStringView key);

// One entry of the shared event list, parsed once so that folding never touches JSON. Every
// field is read leniently: a field that is missing or of the wrong type takes the empty value
// documented beside it, so any shape of input gives a usable event. `raw` keeps the record as
// it was stored, for output.
struct GameEvent {
    // The fields the fold reads for every event come first, to share a cache line.
    EventKind kind = EventKind::Unknown;
    // `i`: commander slot of `cmdr` and `tax`; -1 unless the value is exactly 0 or 1.
    qint8 slot = -1;
    // The counter that `key` of `ctr` names.
    PlayerCounter counter = PlayerCounter::None;
    // `set` of `seats`, `on` of `retract` and `virtual`, `tapped` of `tap`: true only when
    // exactly true.
    bool set = false;
    bool on = false;
    bool tapped = false;

    // Common fields.
    double time = 0; // `t`: 0 when not a finite number
    QString id;   // "" when not a string
    QString by;   // "" when not a string
    // {id}: the id list of a log line that stands for this event alone, built once so that
    // folding shares it instead of allocating a list per line.
    QStringList idList;

    // `d`: signed change; empty when not a finite number (the event then changes nothing and
    // merges with no line).
    std::optional<double> delta;
    // `p`: target or subject player; empty when absent, null or not a string.
    std::optional<QString> player;
    // `s`: source player of `cmdr`.
    QString source;
    // `key` of `ctr` as written.
    QString key;
    // `n`: turn number; 0 when not a finite number.
    double turnNumber = 0;
    // `v` of `day`: the text, empty when null or not a string.
    std::optional<QString> day;
    // `life` of `reset`; empty when not a finite number.
    std::optional<double> life;
    // `order` of `seats`: its string members.
    QStringList order;
    // `target` of `retract`.
    QString target;
    // Card fields of `card`, `play`, `tap`, `zone`, `rename`, `virtual`: empty when null or not a
    // string.
    std::optional<QString> name;
    std::optional<QString> scryfall;
    std::optional<QString> img;
    std::optional<QString> from;
    // `to` of a private `card`: its string members; empty when absent or not a list.
    std::optional<QStringList> to;
    // `zone` of `zone`, "" when not a string.
    QString zone;
    // `roll`: `sides` and `result` (0 when not finite numbers), `dice` when it is a list (its
    // finite number members).
    double sides = 0;
    double result = 0;
    std::optional<QList<double>> dice;

    QJsonObject raw;

    // Never throws: a value that is not an object gives an Unknown event with an empty `raw`.
    [[nodiscard]] static GameEvent fromJson(const QJsonValue& value);
};

// An event held on its own, outside a GameEventList: a private card's, owned by its log line.
using GameEventPtr = std::shared_ptr<const GameEvent>;

[[nodiscard]] GameEventPtr makeGameEvent(const QJsonValue& value);

// Builders of GameEvent records, beside their parser: each gives `k` and the kind's own fields;
// the document adds `id`, `t` and `by` when it appends (stamp). Card names and ids are JSON values
// because either may be null (an unrecognized card).
namespace build {
[[nodiscard]] QJsonObject life(const QString& player, double delta);
[[nodiscard]] QJsonObject poison(const QString& player, double delta);
[[nodiscard]] QJsonObject commanderDamage(const QString& player, const QString& source, int slot, double delta);
[[nodiscard]] QJsonObject commanderTax(const QString& player, int slot, double delta);
[[nodiscard]] QJsonObject playerCounter(const QString& player, PlayerCounter counter, double delta);
[[nodiscard]] QJsonObject turn(const QString& player, double number);
[[nodiscard]] QJsonObject monarch(const std::optional<QString>& player);
[[nodiscard]] QJsonObject initiative(const std::optional<QString>& player);
[[nodiscard]] QJsonObject day(const std::optional<QString>& value);
[[nodiscard]] QJsonObject reset(double life);
[[nodiscard]] QJsonObject kick(const QString& player);
// `set` is written only for an order arranged by hand.
[[nodiscard]] QJsonObject seats(const QStringList& order, bool set);
[[nodiscard]] QJsonObject retract(const QString& target, bool on);
// `dice` is written only when more than one die was rolled.
[[nodiscard]] QJsonObject roll(int sides, const QList<int>& dice);
[[nodiscard]] QJsonObject play(const QJsonValue& name, const QJsonValue& scryfall);
[[nodiscard]] QJsonObject tap(const QJsonValue& tapped, const QJsonValue& name, const QJsonValue& scryfall);
[[nodiscard]] QJsonObject zone(const QString& zone, const QJsonValue& name, const QJsonValue& scryfall);
[[nodiscard]] QJsonObject rename(const QJsonValue& from, const QJsonValue& name, const QJsonValue& scryfall);
[[nodiscard]] QJsonObject virtualCard(bool on, const QJsonValue& name, const QJsonValue& scryfall);
// A card shown to the table, or (with recipients) privately.
[[nodiscard]] QJsonObject card(const QJsonValue& name, const QJsonValue& img, const QJsonValue& scryfall,
                               const std::optional<QStringList>& to = std::nullopt);
void stamp(QJsonObject& event, const QString& id, double time, const QString& by);
} // namespace build

} // namespace hl::game
