/*
 * Turns player actions into writes on a shared CRDT document and publishes the folded result as an
 * immutable snapshot. Operations read the current snapshot or a stored record, build a JSON event
 * or record and write it. The document's update then comes back through onDocumentUpdate(), which
 * brings the parsed copies up to date and calls refresh() to fold them, ban removed players and
 * emit `changed`. Cards shown privately skip the document: they travel as direct mesh messages
 * into a local log that refresh() mixes into the snapshot. Subscriptions start in the constructor
 * and end in dispose().
 */
#include "game/gamedocument.h"

#include "core/json.h"
#include "core/randomstrings.h"
#include "game/eventkeys.h"
#include "game/fold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace hl::game {

namespace {

// A stored position: within 0..1, and 0.5 for anything that is not a finite number.
double position(const QJsonValue& value)
{
    const double d = value.isDouble() ? value.toDouble() : std::nan("");
    return std::isfinite(d) ? std::clamp(d, 0.0, 1.0) : 0.5;
}

// A whole number within lo..hi; `fallback` for anything that is not a finite number.
double roundedWithin(const QJsonValue& value, double lo, double hi, double fallback)
{
    const double d = value.isDouble() ? value.toDouble() : std::nan("");
    // Finiteness is tested before the clamp because a NaN compares false with both bounds and
    // would pass through it. With bounds 1..99, 2.5 gives 3, 0 gives 1 and 150 gives 99.
    return std::isfinite(d) ? std::clamp(std::round(d), lo, hi) : fallback;
}

// Used on optional fields of a peer's message, so a number or object in their place is dropped
// instead of reaching the log.
QJsonValue stringOrNull(const QJsonValue& value)
{
    return value.isString() ? value : QJsonValue(QJsonValue::Null);
}

// An absent field is written as null: the records are whole and every field is present.
QJsonValue field(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    // Inserting an undefined value into a QJsonObject removes the key, so it has to become null
    // for the field to stay present.
    return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
}

// Shallow merge: the patch wins key by key, and a nested object is replaced whole. Values are not
// checked here, so callers normalize the numeric fields afterwards.
QJsonObject merged(QJsonObject record, const QJsonObject& patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

} // namespace

// The list and map references and m_sync are built from m_doc, so the class must keep declaring
// m_doc ahead of them.
GameDocument::GameDocument(Mesh& mesh, QString me, QString name, Clock& clock)
    : m_mesh(mesh),
      m_me(std::move(me)),
      m_name(std::move(name)),
      m_clock(clock),
      m_events(m_doc.list(QStringLiteral("events"))),
      m_records(m_doc.map(QStringLiteral("players"))),
      m_counters(m_doc.map(QStringLiteral("cardCounters"))),
      m_virtual(m_doc.map(QStringLiteral("virtualCards"))),
      m_boards(m_doc.map(QStringLiteral("boards"))),
      m_sync(m_doc, m_mesh, m_clock)
{
    // Folding the still empty inputs gives getSnapshot() a valid state before the first update
    // arrives.
    m_snapshot = std::make_shared<const GameState>(
        foldGame(m_parsedEvents, m_playersJson, m_countersJson, m_boardsJson, m_virtualJson));
    // Kept apart from the mesh subscriptions because dispose() ends it later, after the sync has
    // stopped.
    m_docOff = m_doc.updated.on([this](const crdt::UpdateEvent& event) { onDocumentUpdate(event); });
    m_offs += m_mesh.joined.on([this](const QStringList& peers) { onJoined(peers); });
    m_offs += m_mesh.channelOpen.on([this](const QString& peerId) { onChannelOpen(peerId); });
    m_offs += m_mesh.dataReceived.on([this](const MeshMessage& message) { onData(message); });
}

GameDocument::~GameDocument()
{
    dispose();
}

Unsubscribe GameDocument::subscribe(std::function<void()> listener)
{
    return changed.on(std::move(listener));
}

// --- Mesh events -----------------------------------------------------------------------------

void GameDocument::onJoined(const QStringList& peers)
{
    if (m_registered)
        return;
    // With nobody else present there is no earlier record to wait for.
    if (peers.isEmpty()) {
        registerPlayer();
        return;
    }
    // People are at the table: give their state a chance to arrive first, so that a player
    // coming back keeps the seat and commanders of the record they left.
    if (m_registerTimer == 0)
        m_registerTimer = m_clock.callAfter(kRegistrationDelayMs, [this] {
            // Cleared first, so that registerPlayer() does not try to cancel the timer that is
            // just firing.
            m_registerTimer = 0;
            registerPlayer();
        });
}

void GameDocument::onChannelOpen(const QString& peerId)
{
    m_sync.channelOpened(peerId);
}

void GameDocument::onData(const MeshMessage& message)
{
    // The type byte is cut off before the payload is parsed. For other messages, a true result
    // from the sync ends the registration wait early; later ones change nothing because
    // registerPlayer() works once.
    if (message.data.startsWith(kPrivateCardMessage))
        receivePrivateCard(message.from, message.data.mid(1));
    else if (m_sync.receive(message))
        registerPlayer();
}

void GameDocument::onDocumentUpdate(const crdt::UpdateEvent& event)
{
    m_sync.documentChanged(event);

    // Items only ever join the list, and those already there keep their relative order: walking
    // both lists from the first changed position finds the new ones, which alone are parsed.
    if (const qsizetype from = event.listChangedFrom(m_events); from >= 0) {
        // After a fold this holds the largest possible value, so an append to a list of 10 events
        // lowers it to 10, while an update that touches only maps leaves it as "nothing changed".
        m_unchangedEvents = std::min(m_unchangedEvents, from);
        for (qsizetype i = from; i < m_events.size(); ++i) {
            const crdt::ItemId id = m_events.idAt(i);
            if (size_t(i) < m_eventIds.size() && m_eventIds[size_t(i)] == id)
                continue;
            // Both lists take the new item at the same index, which keeps them parallel. If A, B,
            // C becomes A, X, B, C, the walk starts at 1, finds B where X should be and inserts X;
            // B and C then match at 2 and 3 and are not parsed again.
            m_eventIds.insert(m_eventIds.begin() + i, id);
            m_parsedEvents.insert(i, m_events.at(i));
        }
    }
    // Only the maps this update touched are converted again; the other copies are still current.
    if (event.mapChanged(m_records))
        m_playersJson = m_records.toJson();
    if (event.mapChanged(m_counters))
        m_countersJson = valuesOf(m_counters);
    if (event.mapChanged(m_virtual))
        m_virtualJson = valuesOf(m_virtual);
    if (event.mapChanged(m_boards))
        m_boardsJson = m_boards.toJson();
    refresh();
}

// Rebuilds the snapshot from the parsed copies and the private log. It also runs when only the
// private log changed; the event count is then still at its maximum and the folder is told that no
// event differs.
void GameDocument::refresh()
{
    // Dropped first, so that a snapshot nobody else holds is folded on in place.
    m_snapshot.reset();
    std::shared_ptr<const GameState> folded = m_folder.fold(m_parsedEvents, m_playersJson, m_countersJson,
                                                            m_boardsJson, m_virtualJson, m_unchangedEvents);
    // The fold has now taken in the whole list, so counting starts afresh; the next update lowers
    // this to its first changed position.
    m_unchangedEvents = std::numeric_limits<qsizetype>::max();
    std::shared_ptr<const GameState> state = folded;
    if (!m_privateLog.isEmpty()) {
        // Private lines join a copy: the folder goes on from its own state. Shared lines come
        // first, so equal times keep them ahead of private ones.
        auto mixed = std::make_shared<GameState>(*folded);
        mixed->log.append(m_privateLog);
        std::stable_sort(mixed->log.begin(), mixed->log.end(),
                         [](const LogEntry& a, const LogEntry& b) { return a.t < b.t; });
        state = std::move(mixed);
    }
    // m_snapshot is null from the reset above until here, so nothing in between may read it. It is
    // set before the bans and the signal so that code they run sees the new state.
    m_snapshot = state;
    // A removed player's own program shows the removal instead; banning itself would mean nothing.
    for (const QString& id : state->kicked) {
        // `kicked` comes back with each fold, so m_banned makes sure the mesh is asked only once
        // per player. The id is recorded before the call, so a nested refresh would skip it too.
        if (id == m_me || m_banned.contains(id))
            continue;
        m_banned.insert(id);
        m_mesh.ban(id);
    }
    changed.emit();
}

// --- Operations ------------------------------------------------------------------------------

QJsonObject GameDocument::stamped(QJsonObject event) const
{
    build::stamp(event, newIdentifier(), double(m_clock.nowMs()), m_me);
    return event;
}

// The write comes back through onDocumentUpdate(), so m_snapshot is replaced by the time this
// returns, unless a surrounding transaction holds the update back. Callers must not use references
// into the old snapshot afterwards.
void GameDocument::push(QJsonObject event)
{
    m_events.push(stamped(std::move(event)));
}

void GameDocument::registerPlayer()
{
    if (m_registered || m_disposed)
        return;
    // Set before the write below, because that write refreshes the state and runs listeners that
    // could lead back here.
    m_registered = true;
    if (m_registerTimer != 0) {
        m_clock.cancel(m_registerTimer);
        m_registerTimer = 0;
    }
    // A missing or malformed record becomes an empty object, whose fields then fail the type tests
    // below and get fresh values.
    const QJsonObject existing = m_records.get(m_me).value_or(QJsonValue()).toObject();
    const QJsonValue joinedAt = existing.value(QStringLiteral("joinedAt"));
    const QJsonValue commanders = existing.value(QStringLiteral("commanders"));
    m_records.set(m_me, QJsonObject{
                            {QStringLiteral("name"), m_name},
                            {QStringLiteral("joinedAt"), joinedAt.isDouble() ? joinedAt : double(m_clock.nowMs())},
                            {QStringLiteral("commanders"), commanders.isArray() ? commanders : QJsonArray()},
                        });
}

void GameDocument::setCommanders(const QStringList& names)
{
    const std::optional<QJsonValue> existing = m_records.get(m_me);
    if (!existing)
        return;
    // The map stores a player's record as one value, so the name and join time must be written
    // back along with the new commanders.
    QJsonObject record = existing->toObject();
    record.insert(QStringLiteral("commanders"), QJsonArray::fromStringList(names.mid(0, 2)));
    m_records.set(m_me, record);
}

void GameDocument::passTurn()
{
    QList<const PlayerState*> alive;
    for (const PlayerState& p : m_snapshot->players)
        if (!p.lost)
            alive.append(&p);
    if (alive.isEmpty())
        return;
    // Stays -1 when none of the listed players holds the turn, so the step below lands on index 0.
    // With three players and the last one current, (2 + 1) % 3 wraps to 0 as well.
    qsizetype current = -1;
    for (qsizetype i = 0; i < alive.size(); ++i)
        if (m_snapshot->turn.player && alive[i]->id == *m_snapshot->turn.player)
            current = i;
    const PlayerState* next = alive[(current + 1) % alive.size()];
    // The event copies the id before push() runs; afterwards the pointers in `alive` may refer to
    // a snapshot that is gone.
    push(build::turn(next->id, m_snapshot->turn.number + 1));
}

void GameDocument::randomFirstPlayer()
{
    const auto& seated = m_snapshot->players;
    if (seated.isEmpty())
        return;
    // The empty check above also keeps this modulo from dividing by zero.
    const PlayerState& first = seated[qsizetype(strongRandom32() % quint32(seated.size()))];
    push(build::turn(first.id, 1));
}

void GameDocument::randomizeSeats()
{
    QStringList order;
    for (const PlayerState& p : m_snapshot->players)
        order.append(p.id);
    // Fisher-Yates from the last position down, each swap partner drawn from the strong generator.
    for (qsizetype i = order.size() - 1; i >= 1; --i)
        order.swapItemsAt(i, qsizetype(strongRandom32() % quint32(i + 1)));
    push(build::seats(order, false));
}

void GameDocument::setSeats(const QStringList& order)
{
    // The flag is true for an order chosen by hand and false for one drawn by randomizeSeats().
    push(build::seats(order, true));
}

void GameDocument::voteKick(const QString& playerId)
{
    if (playerId == m_me)
        return;
    // Only one vote is added here. Whether the player is out is decided by the fold, and refresh()
    // then does the banning.
    const auto open = m_snapshot->kicks.constFind(playerId);
    if (open != m_snapshot->kicks.constEnd() && open->voters.contains(m_me))
        return;
    push(build::kick(playerId));
}

void GameDocument::retract(const QStringList& eventIds, bool on)
{
    // Retracting adds events and removes none, so a line can be brought back by another event with
    // `on` false. The transaction makes several ids one update and one refresh.
    m_doc.transact([&] {
        for (const QString& id : eventIds)
            push(build::retract(id, on));
    });
}

void GameDocument::newGame(std::optional<double> startingLife)
{
    const double life = startingLife.value_or(m_snapshot->startingLife);
    // Grouped so that no peer sees the new game with the old cards still on the table. The players
    // map is left alone, so names and commanders carry over.
    m_doc.transact([&] {
        push(build::reset(life));
        m_counters.clear();
        m_virtual.clear();
        m_boards.clear();
    });
}

void GameDocument::roll(int sides, double count)
{
    // A die needs at least one side: the draw is taken modulo the number of sides.
    if (sides < 1)
        return;
    // The finite test guards the conversion to int. A count of 3.9 gives 3 dice, 0 gives 1, 25
    // gives 10 and NaN gives 1.
    const int dice = sides == 2 ? 1 : int(std::isfinite(count) ? std::clamp(std::floor(count), 1.0, 10.0) : 1.0);
    QList<int> results;
    // The remainder runs from 0 to sides - 1, so 1 is added: with 6 sides, a draw of 13 leaves 1
    // and shows 2.
    for (int i = 0; i < dice; ++i)
        results.append(1 + int(strongRandom32() % quint32(sides)));
    push(build::roll(sides, results));
}

QString GameDocument::addVirtualCard(const QString& owner, const QJsonObject& card, const QJsonObject& placement)
{
    if (m_disposed)
        return {};
    const QString id = newIdentifier();
    const QJsonValue name = field(card, QStringLiteral("name"));
    const QJsonValue scryfall = field(card, QStringLiteral("scryfall"));
    // The width passes through two limits: 0.01 becomes 0.03 and 0.8 becomes 0.5, and a missing
    // width also ends at 0.5, the fallback of position().
    const QJsonObject record{
        {QStringLiteral("id"), id},
        {QStringLiteral("owner"), owner},
        {QStringLiteral("x"), position(placement.value(QStringLiteral("x")))},
        {QStringLiteral("y"), position(placement.value(QStringLiteral("y")))},
        {QStringLiteral("w"), std::clamp(position(placement.value(QStringLiteral("w"))), 0.03, 0.5)},
        {QStringLiteral("name"), name},
        {QStringLiteral("scryfall"), scryfall},
        {QStringLiteral("img"), field(card, QStringLiteral("img"))},
        {QStringLiteral("tapped"), false},
        {QStringLiteral("count"), 1},
    };
    // The card and its event travel together, so no peer gets one without the other.
    m_doc.transact([&] {
        m_virtual.set(id, record);
        push(build::virtualCard(true, name, scryfall));
    });
    return id;
}

void GameDocument::updateVirtualCard(const QString& id, const QJsonObject& patch)
{
    const std::optional<QJsonValue> stored = m_virtual.get(id);
    if (!stored)
        return;
    const QJsonObject old = stored->toObject();
    // Normalizing after the merge covers stored values as well as patched ones, so a bad number
    // already in the record is replaced on the next edit.
    QJsonObject record = merged(old, patch);
    record.insert(QStringLiteral("x"), position(record.value(QStringLiteral("x"))));
    record.insert(QStringLiteral("y"), position(record.value(QStringLiteral("y"))));
    record.insert(QStringLiteral("count"), roundedWithin(record.value(QStringLiteral("count")), 1, 99, 1));
    const QJsonValue tapped = patch.value(QStringLiteral("tapped"));
    // Moving a card sends no `tapped`, and repeating the current value is no change; neither adds
    // a tap event.
    const bool tapChanged = !tapped.isUndefined() && tapped != old.value(QStringLiteral("tapped"));
    m_doc.transact([&] {
        m_virtual.set(id, record);
        if (tapChanged)
            push(build::tap(tapped, field(record, QStringLiteral("name")), field(record, QStringLiteral("scryfall"))));
    });
}

void GameDocument::removeVirtualCard(const QString& id)
{
    const std::optional<QJsonValue> stored = m_virtual.get(id);
    if (!stored)
        return;
    // Copied before the removal because the event still needs the card's name.
    const QJsonObject record = stored->toObject();
    m_doc.transact([&] {
        m_virtual.remove(id);
        push(build::virtualCard(false, field(record, QStringLiteral("name")), field(record, QStringLiteral("scryfall"))));
    });
}

QString GameDocument::addCardCounter(const QString& owner, double x, double y, const QString& kind)
{
    if (m_disposed)
        return {};
    const QString id = newIdentifier();
    // Unlike virtual cards, counters are written without an event, here and in the operations
    // below.
    m_counters.set(id, QJsonObject{
                           {QStringLiteral("id"), id},
                           {QStringLiteral("owner"), owner},
                           {QStringLiteral("x"), position(x)},
                           {QStringLiteral("y"), position(y)},
                           {QStringLiteral("kind"), kind},
                           {QStringLiteral("value"), 1},
                           {QStringLiteral("label"), QString()},
                       });
    return id;
}

void GameDocument::updateCardCounter(const QString& id, const QJsonObject& patch)
{
    const std::optional<QJsonValue> stored = m_counters.get(id);
    if (!stored)
        return;
    QJsonObject record = merged(stored->toObject(), patch);
    // The range also holds for adjustCardCounter(), which comes through here: 998 plus 5 is stored
    // as 999, and 0 minus 1 stays 0.
    record.insert(QStringLiteral("value"), roundedWithin(record.value(QStringLiteral("value")), 0, 999, 0));
    record.insert(QStringLiteral("x"), position(record.value(QStringLiteral("x"))));
    record.insert(QStringLiteral("y"), position(record.value(QStringLiteral("y"))));
    m_counters.set(id, record);
}

void GameDocument::adjustCardCounter(const QString& id, double step)
{
    const std::optional<QJsonValue> stored = m_counters.get(id);
    if (!stored)
        return;
    const QJsonValue value = stored->toObject().value(QStringLiteral("value"));
    // A stored value that is not a number counts as 0, so the step still gives a usable result.
    const double current = value.isDouble() && std::isfinite(value.toDouble()) ? value.toDouble() : 0;
    updateCardCounter(id, {{QStringLiteral("value"), current + step}});
}

void GameDocument::removeCardCounter(const QString& id)
{
    m_counters.remove(id);
}

// Writes only under the own id, so other players' boards are never touched from here.
void GameDocument::setBoard(const std::optional<QJsonObject>& board)
{
    if (board)
        m_boards.set(m_me, *board);
    else
        m_boards.remove(m_me);
}

// --- Private cards ---------------------------------------------------------------------------

void GameDocument::showCardTo(const QJsonObject& card, const QStringList& recipients)
{
    if (m_disposed)
        return;
    // Stamped once, so the recipients and the own log share the same id for this card.
    const QJsonObject event = stamped(build::card(field(card, QStringLiteral("name")), field(card, QStringLiteral("img")),
                                                  field(card, QStringLiteral("scryfall")), recipients));
    const QByteArray message = envelope(kPrivateCardMessage, jsonBytes(event));
    for (const QString& peer : recipients)
        m_mesh.send(peer, message);
    m_privateLog.append(LogEntry::makePrivate(makeGameEvent(event)));
    // The document did not change, so no update will trigger the refresh.
    refresh();
}

void GameDocument::receivePrivateCard(const QString& from, const QByteArray& payload)
{
    const std::optional<QJsonValue> parsed = parseJsonText(payload);
    if (!parsed || !parsed->isObject())
        return;
    const QJsonObject sent = parsed->toObject();
    const QJsonValue name = sent.value(keys::name);
    const QJsonValue to = sent.value(keys::to);
    // Checked before anything is stored: a wrong kind, a name that is not text or a missing
    // recipient list drops the message silently.
    if (sent.value(keys::kind) != QJsonValue(eventKindName(EventKind::Card)) || !name.isString() || !to.isArray())
        return;
    QStringList recipients;
    for (const QJsonValue& r : to.toArray())
        if (r.isString())
            recipients.append(r.toString());
    const QJsonValue sentId = sent.value(keys::id);
    const QString id = sentId.isString() ? sentId.toString() : newIdentifier();
    // A message that arrives twice with the same id adds one line. One sent without a text id gets
    // a new one and cannot be matched this way.
    if (std::any_of(m_privateLog.begin(), m_privateLog.end(), [&](const LogEntry& e) { return e.id() == id; }))
        return;
    // The author is whoever the channel belongs to, never what the message claims.
    const double now = double(m_clock.nowMs());
    QJsonObject event = build::card(name, stringOrNull(sent.value(keys::img)), stringOrNull(sent.value(keys::scryfall)),
                                    recipients);
    // The sender's id is kept, but the time is the local clock's, so the line sorts by when it
    // arrived here.
    build::stamp(event, id, now, from);
    m_privateLog.append(LogEntry::makePrivate(makeGameEvent(event)));
    refresh();
}

void GameDocument::forgetPrivate(const QString& lineId)
{
    if (m_disposed)
        return;
    // An unknown id removes nothing, and listeners are then not woken.
    if (m_privateLog.removeIf([&](const LogEntry& e) { return e.id() == lineId; }) > 0)
        refresh();
}

// --- Lifetime --------------------------------------------------------------------------------

void GameDocument::dispose()
{
    // The destructor calls this too, so a second call must do nothing.
    if (m_disposed)
        return;
    m_disposed = true;
    m_offs.clear();
    if (m_registerTimer != 0) {
        m_clock.cancel(m_registerTimer);
        m_registerTimer = 0;
    }
    // The order matters: mesh events and the timer end first, then the sync, and the update
    // handler is removed before the replica is destroyed, so that tearing it down cannot start
    // another refresh. The last snapshot stays readable.
    m_sync.stop();
    if (m_docOff)
        m_docOff();
    m_doc.destroy();
}

// A payload of 120 bytes becomes a message of 121, with the type in front; onData() reads that
// byte and strips it again.
QByteArray GameDocument::envelope(char type, const QByteArray& payload)
{
    QByteArray message;
    message.reserve(payload.size() + 1);
    message.append(type);
    message.append(payload);
    return message;
}

// The keys can be dropped because the counter and virtual card records created here repeat their
// key as `id`.
QJsonArray GameDocument::valuesOf(const crdt::Map& map)
{
    QJsonArray values;
    map.forEach([&values](const QString&, const QJsonValue& value) { values.append(value); });
    return values;
}

} // namespace hl::game
