/*
 * Turns recognition values into JSON and back, and enum values into their names and back. Writers
 * take their input as valid and put out just the fields that belong to the state or kind at hand.
 * Readers check what they cannot do without and return nullopt if it is missing or malformed;
 * other fields fall back to defaults. Enum names come from arrays indexed by the enum's value,
 * shared by both directions, so array order and spelling are part of the format.
 */
#include "recognition/worker/recognitiontypes.h"

#include <QJsonArray>

#include <array>
#include <span>
#include <cmath>

namespace hl::recognition {

namespace {

// Every enum here is spelled by one list of names in the enum's order.
using Names = std::span<const char* const>;

// There is no range check: the value must be one of the enumerators and have its name at the same
// position in the list, so a new enumerator needs its name added in step.
template <typename Enum>
QString nameOf(Enum value, Names names)
{
    return QString::fromLatin1(names[static_cast<std::size_t>(value)]);
}

// The match is exact, including case, and its position becomes the enum value: "ready" is at index
// 2 of kStateNames and gives the third state. Callers pass toString() of a field, so a field that
// is missing or not a string matches nothing and gives nullopt.
template <typename Enum>
std::optional<Enum> valueOf(const QString& name, Names names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<Enum>(i);
    }
    return std::nullopt;
}

// Renaming an entry changes the JSON: text written with the old spelling is no longer recognised
// by valueOf.
constexpr const char* kStateNames[]{"idle", "loading", "ready", "unavailable", "error"};
constexpr const char* kFinderNames[]{"detector", "classical", "given", "fallback"};
constexpr const char* kZoneNames[]{"table", "graveyard", "exile", "command", "ignored"};
constexpr const char* kEventNames[]{"played", "renamed", "zoned", "commander", "tapped", "untapped"};
constexpr const char* kEditNames[]{"name", "add", "tap", "remove"};
constexpr const char* kModeNames[]{"exclude", "include", "library", "graveyard", "exile", "command"};

QJsonArray pointJson(QPointF p)
{
    return QJsonArray{p.x(), p.y()};
}

std::optional<QPointF> pointFromJson(const QJsonValue& value)
{
    // toArray gives an empty array for a value of another type, so the size check covers that case
    // too.
    const QJsonArray a = value.toArray();
    if (a.size() != 2 || !a[0].isDouble() || !a[1].isDouble())
        return std::nullopt;
    const QPointF p(a[0].toDouble(), a[1].toDouble());
    // Keeps infinities and NaN out of the geometry that later uses the point.
    if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
        return std::nullopt;
    return p;
}

// Quads travel as four [x, y] pairs.
QJsonArray quadJson(const Quad& quad)
{
    QJsonArray out;
    for (const QPointF& p : quad)
        out.append(pointJson(p));
    return out;
}

// All or nothing: one bad point rejects the quad. The order of the corners is kept as given and
// not checked.
std::optional<Quad> quadFromPairs(const QJsonValue& value)
{
    const QJsonArray a = value.toArray();
    if (a.size() != 4)
        return std::nullopt;
    Quad quad{};
    for (int i = 0; i < 4; ++i) {
        const auto p = pointFromJson(a[i]);
        if (!p)
            return std::nullopt;
        quad[static_cast<std::size_t>(i)] = *p;
    }
    return quad;
}

// Having no card is written as an explicit null, so the key is present either way.
QJsonValue optionalCard(const std::optional<CardRef>& card)
{
    return card ? QJsonValue(toJson(*card)) : QJsonValue(QJsonValue::Null);
}

} // namespace

QJsonObject toJson(const CardRef& card)
{
    return {{"id", card.id},
            {"name", card.name},
            {"face", card.face ? QJsonValue(*card.face) : QJsonValue(QJsonValue::Null)},
            {"set", card.set},
            {"cn", card.cn}};
}

// Only `id` and a non-empty `name` are required. A face that is null, as toJson writes it, or
// missing leaves `face` unset; a missing `set` or `cn` becomes an empty string.
std::optional<CardRef> cardRefFromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    if (!o.value("id").isString() || !o.value("name").isString() || o.value("name").toString().isEmpty())
        return std::nullopt;
    CardRef card;
    card.id = o.value("id").toString();
    card.name = o.value("name").toString();
    if (o.value("face").isString())
        card.face = o.value("face").toString();
    card.set = o.value("set").toString();
    // Accepts a number as well as text: 117 and "117" both end up as "117".
    card.cn = o.value("cn").isDouble() ? QString::number(o.value("cn").toDouble()) : o.value("cn").toString();
    return card;
}

// Like the other makers below, fills in just the fields of its own state and leaves the rest at
// their defaults.
RecognitionStatus RecognitionStatus::loading(std::optional<double> progress, QString detail)
{
    RecognitionStatus s;
    s.state = State::Loading;
    s.progress = progress;
    s.detail = std::move(detail);
    return s;
}

RecognitionStatus RecognitionStatus::ready(QString backend, QString version, int cards, bool detector)
{
    RecognitionStatus s;
    s.state = State::Ready;
    s.backend = std::move(backend);
    s.version = std::move(version);
    s.cards = cards;
    s.detector = detector;
    return s;
}

RecognitionStatus RecognitionStatus::unavailable(QString reason)
{
    RecognitionStatus s;
    s.state = State::Unavailable;
    s.reason = std::move(reason);
    return s;
}

RecognitionStatus RecognitionStatus::error(QString reason)
{
    RecognitionStatus s;
    s.state = State::Error;
    s.reason = std::move(reason);
    return s;
}

QString stateName(RecognitionStatus::State state)
{
    return nameOf(state, kStateNames);
}

QJsonObject toJson(const RecognitionStatus& status)
{
    using State = RecognitionStatus::State;
    QJsonObject o{{"state", stateName(status.state)}};
    // Fields of other states are left out, even if set. There is no default branch, so a new state
    // needs a case here for its fields to be written.
    switch (status.state) {
    case State::Idle:
        break;
    case State::Loading:
        // Null says that loading is under way without a known share done; the reader then leaves
        // `progress` unset.
        o.insert("progress", status.progress ? QJsonValue(*status.progress) : QJsonValue(QJsonValue::Null));
        o.insert("detail", status.detail);
        break;
    case State::Ready:
        o.insert("backend", status.backend);
        o.insert("version", status.version);
        o.insert("cards", status.cards);
        o.insert("detector", status.detector);
        break;
    case State::Unavailable:
    case State::Error:
        o.insert("reason", status.reason);
        break;
    }
    return o;
}

// Only a known `state` is required. The fields of every state are read whatever the state is,
// which works because the ones toJson left out come back as defaults.
std::optional<RecognitionStatus> recognitionStatusFromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto state = valueOf<RecognitionStatus::State>(o.value("state").toString(), kStateNames);
    if (!state)
        return std::nullopt;
    RecognitionStatus s;
    s.state = *state;
    if (o.value("progress").isDouble()) {
        const double p = o.value("progress").toDouble();
        // std::clamp would let a NaN through, so such a value leaves `progress` unset. Finite ones
        // are forced into range: 1.7 becomes 1.
        if (std::isfinite(p))
            s.progress = std::clamp(p, 0.0, 1.0);
    }
    s.detail = o.value("detail").toString();
    s.backend = o.value("backend").toString();
    s.version = o.value("version").toString();
    s.cards = o.value("cards").toInt();
    s.detector = o.value("detector").toBool();
    s.reason = o.value("reason").toString();
    return s;
}

QString finderName(Finder finder)
{
    return nameOf(finder, kFinderNames);
}

std::optional<Finder> finderFromName(const QString& name)
{
    return valueOf<Finder>(name, kFinderNames);
}

QJsonObject toJson(const IdentifyResult& result)
{
    QJsonArray candidates;
    for (const Candidate& c : result.candidates) {
        // A candidate is the card's own object with the score added beside its fields, not a
        // nested card; that is why identifyResultFromJson can pass the same value to
        // cardRefFromJson.
        QJsonObject o = toJson(c.card);
        o.insert("score", c.score);
        // Written only when true; on the way back a missing key reads as false.
        if (c.read)
            o.insert("read", true);
        candidates.append(o);
    }
    return {{"quad", quadJson(result.quad)},
            {"candidates", candidates},
            {"margin", result.margin},
            {"confident", result.confident},
            {"approximate", result.approximate},
            {"finder", finderName(result.finder)},
            {"timing",
             QJsonObject{{"detect", result.timing.detect},
                         {"embed", result.timing.embed},
                         {"match", result.timing.match}}},
            {"backend", result.backend},
            {"modelVersion", result.modelVersion}};
}

std::optional<IdentifyResult> identifyResultFromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto quad = quadFromPairs(o.value("quad"));
    const auto finder = finderFromName(o.value("finder").toString());
    // The quad, a known finder and a candidates array are required. The array may be empty.
    if (!quad || !finder || !o.value("candidates").isArray())
        return std::nullopt;
    IdentifyResult r;
    r.quad = *quad;
    r.finder = *finder;
    for (const QJsonValue& v : o.value("candidates").toArray()) {
        const auto card = cardRefFromJson(v);
        // One malformed candidate rejects the whole result; dropping it instead would quietly
        // change the ranking.
        if (!card)
            return std::nullopt;
        r.candidates.push_back({*card, v.toObject().value("score").toDouble(), v.toObject().value("read").toBool()});
    }
    // A missing margin counts as 1, not 0.
    r.margin = o.value("margin").toDouble(1);
    r.confident = o.value("confident").toBool();
    r.approximate = o.value("approximate").toBool();
    const QJsonObject timing = o.value("timing").toObject();
    // The order must follow the fields of `timing`: detect, embed, match. If the object is
    // missing, all three become 0.
    r.timing = {timing.value("detect").toInt(), timing.value("embed").toInt(), timing.value("match").toInt()};
    r.backend = o.value("backend").toString();
    r.modelVersion = o.value("modelVersion").toString();
    return r;
}

QString zoneName(Zone zone)
{
    return nameOf(zone, kZoneNames);
}

std::optional<Zone> zoneFromName(const QString& name)
{
    return valueOf<Zone>(name, kZoneNames);
}

// The quad goes out as four pairs and the zone by name; `card` is null for an entry without one.
QJsonObject toJson(const BoardEntry& entry)
{
    return {{"track", entry.track},
            {"quad", quadJson(entry.quad)},
            {"tapped", entry.tapped},
            {"card", optionalCard(entry.card)},
            {"confident", entry.confident},
            {"manual", entry.manual},
            {"covered", entry.covered},
            {"zone", zoneName(entry.zone)},
            {"gaveUp", entry.gaveUp}};
}

QString trackEventKindName(TrackEvent::Kind kind)
{
    return nameOf(kind, kEventNames);
}

QJsonObject toJson(const TrackEvent& event)
{
    QJsonObject o{{"kind", trackEventKindName(event.kind)}, {"card", optionalCard(event.card)}};
    // `from` and `zone` have a meaning for one kind each, so they are left out elsewhere and a
    // default value cannot be taken for a real one.
    if (event.kind == TrackEvent::Kind::Renamed)
        o.insert("from", optionalCard(event.from));
    if (event.kind == TrackEvent::Kind::Zoned)
        o.insert("zone", zoneName(event.zone));
    return o;
}

QJsonObject toJson(const ScanResult& result)
{
    // A failed scan carries its reason and neither board nor events, so it cannot be mistaken for
    // an empty table.
    if (!result.ok)
        return {{"ok", false}, {"reason", result.reason}};
    QJsonArray board;
    for (const BoardEntry& e : result.board)
        board.append(toJson(e));
    QJsonArray events;
    for (const TrackEvent& e : result.events)
        events.append(toJson(e));
    return {{"ok", true}, {"board", board}, {"events", events}, {"ms", result.ms}};
}

QJsonObject toJson(const TrackingEdit& edit)
{
    using Kind = TrackingEdit::Kind;
    QJsonObject o{{"kind", nameOf(edit.kind, kEditNames)}};
    // The fields for each kind must match what trackingEditFromJson demands for it, or an edit
    // written here would be refused there.
    switch (edit.kind) {
    case Kind::Name:
        o.insert("point", pointJson(edit.point));
        o.insert("card", toJson(edit.card));
        break;
    case Kind::Add:
        o.insert("quad", quadJson(edit.quad));
        o.insert("card", toJson(edit.card));
        break;
    case Kind::Tap:
        o.insert("track", edit.track);
        o.insert("tapped", edit.tapped);
        break;
    case Kind::Remove:
        o.insert("track", edit.track);
        break;
    }
    return o;
}

// Each kind checks its own fields and ignores extra ones. Fields of other kinds stay at their
// defaults, so look at `kind` before using them.
std::optional<TrackingEdit> trackingEditFromJson(const QJsonValue& value)
{
    using Kind = TrackingEdit::Kind;
    const QJsonObject o = value.toObject();
    const auto kind = valueOf<Kind>(o.value("kind").toString(), kEditNames);
    if (!kind)
        return std::nullopt;
    TrackingEdit edit;
    edit.kind = *kind;
    switch (*kind) {
    case Kind::Name: {
        const auto point = pointFromJson(o.value("point"));
        const auto card = cardRefFromJson(o.value("card"));
        if (!point || !card)
            return std::nullopt;
        edit.point = *point;
        edit.card = *card;
        break;
    }
    case Kind::Add: {
        const auto quad = quadFromPairs(o.value("quad"));
        const auto card = cardRefFromJson(o.value("card"));
        if (!quad || !card)
            return std::nullopt;
        edit.quad = *quad;
        edit.card = *card;
        break;
    }
    case Kind::Tap:
        // The types are checked first because toInt and toBool would turn a missing field into
        // track 0 or untapped without a sign of trouble.
        if (!o.value("track").isDouble() || !o.value("tapped").isBool())
            return std::nullopt;
        edit.track = o.value("track").toInt();
        edit.tapped = o.value("tapped").toBool();
        break;
    case Kind::Remove:
        if (!o.value("track").isDouble())
            return std::nullopt;
        edit.track = o.value("track").toInt();
        break;
    }
    return edit;
}

QString modeName(PlayArea::Mode mode)
{
    return nameOf(mode, kModeNames);
}

// The rectangle comes as its edges (left, top, right, bottom), not as a position and size: [0.1,
// 0.2, 0.5, 0.9] is 0.4 wide and 0.7 high. The numbers must be finite, but they are not held to
// any range.
std::optional<PlayArea> playAreaFromJson(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const auto mode = valueOf<PlayArea::Mode>(o.value("mode").toString(), kModeNames);
    const QJsonArray r = o.value("rect").toArray();
    if (!mode || r.size() != 4)
        return std::nullopt;
    std::array<double, 4> v{};
    for (int i = 0; i < 4; ++i) {
        if (!r[i].isDouble() || !std::isfinite(r[i].toDouble()))
            return std::nullopt;
        v[static_cast<std::size_t>(i)] = r[i].toDouble();
    }
    // Refuses empty and mirrored rectangles, so an accepted area has a positive width and height.
    if (!(v[0] < v[2]) || !(v[1] < v[3]))
        return std::nullopt;
    return PlayArea{*mode, QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]))};
}

QJsonObject toJson(const PlayArea& area)
{
    // Right and bottom of a QRectF are its true edges, unlike those of the integer QRect, so they
    // suit playAreaFromJson without a correction.
    return {{"mode", modeName(area.mode)},
            {"rect", QJsonArray{area.rect.left(), area.rect.top(), area.rect.right(), area.rect.bottom()}}};
}

} // namespace hl::recognition
