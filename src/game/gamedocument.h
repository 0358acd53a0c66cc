#pragma once

#include "core/clock.h"
#include "core/channeltypes.h"
#include "core/emitter.h"
#include "game/crdt/document.h"
#include "game/documentsync.h"
#include "game/fold.h"
#include "game/gameevent.h"
#include "game/gameeventlist.h"
#include "game/gamestate.h"
#include "game/mesh.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace hl::game {

// The shared game record of one table: a replica of the CRDT document (the `events` list and the
// `players`, `cardCounters`, `virtualCards` and `boards` maps) kept in step with the other
// players over the mesh's "game" channel, every game operation the screens need, and the folded
// GameState published as an observable snapshot. It also keeps the private log of cards shown
// to chosen players only, which never enters the shared document.
//
// Wire messages on the channel: first byte 0, a document update, and 3, a state vector (both
// handled by DocumentSync); first byte 2, a private card as UTF-8 JSON. Other types are left to
// other listeners.
//
// GUI thread only. Every operation that changes the document broadcasts its update and
// refreshes the snapshot before it returns. Nothing runs after dispose() returns.
class GameDocument : public Emitter {
public:
    // After every change of the document or the private log.
    Event<> changed;

    static constexpr char kUpdateMessage = DocumentSync::kUpdateMessage;
    static constexpr char kPrivateCardMessage = channelTypeByte(ChannelType::PrivateCard);
    static constexpr qint64 kRegistrationDelayMs = 5000;

    // Subscribes to the mesh at once, so it must be built before the mesh starts. `me` is the
    // mesh's own peer id, `name` the player's display name.
    GameDocument(Mesh& mesh, QString me, QString name, Clock& clock = SystemClock::instance());
    ~GameDocument() override;

    [[nodiscard]] const QString& me() const { return m_me; }
    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] bool isRegistered() const { return m_registered; }
    // The replica, for inspection; writes go through the operations below.
    [[nodiscard]] const crdt::Document& document() const { return m_doc; }

    // The snapshot: the same object until the next change. The listener runs on `changed`; the
    // returned function removes it.
    [[nodiscard]] Unsubscribe subscribe(std::function<void()> listener);
    [[nodiscard]] std::shared_ptr<const GameState> getSnapshot() const { return m_snapshot; }

    // Appends the event with a new `id`, the current time as `t` and `me` as `by`.
    void push(QJsonObject event);
    // Writes the own PlayerRecord, once per GameDocument: keeps `joinedAt` and `commanders` of a
    // record already there (a player rejoining with the same id), takes the current name.
    void registerPlayer();
    // Keeps the first two names; does nothing before the own record exists.
    void setCommanders(const QStringList& names);
    // Gives the turn to the next seated player who has not lost, after the current one.
    void passTurn();
    void randomFirstPlayer();
    void randomizeSeats();
    void setSeats(const QStringList& order);
    // Ignored for `me` and for a player `me` already voted against in an open vote.
    void voteKick(const QString& playerId);
    // One transaction of one `retract` per id, in list order.
    void retract(const QStringList& eventIds, bool on = true);
    // One transaction: a `reset` (at the current starting life by default) and empty counters,
    // virtual cards and boards.
    void newGame(std::optional<double> startingLife = std::nullopt);
    // A coin (sides 2) is always one; other dice number the count rounded down, within 1..10.
    // Sides below 1 roll nothing.
    void roll(int sides, double count = 1);

    // card: {name, scryfall, img}; placement: {x, y, w}. Returns the new id.
    QString addVirtualCard(const QString& owner, const QJsonObject& card, const QJsonObject& placement);
    void updateVirtualCard(const QString& id, const QJsonObject& patch);
    void removeVirtualCard(const QString& id);
    QString addCardCounter(const QString& owner, double x, double y, const QString& kind = QStringLiteral("p1p1"));
    void updateCardCounter(const QString& id, const QJsonObject& patch);
    void adjustCardCounter(const QString& id, double step);
    void removeCardCounter(const QString& id);
    // The own TrackedBoard, or nothing to withdraw it.
    void setBoard(const std::optional<QJsonObject>& board);

    // card: {name, img, scryfall}. Sent to each recipient whose channel is open; the own private
    // line is kept either way.
    void showCardTo(const QJsonObject& card, const QStringList& recipients);
    void forgetPrivate(const QString& lineId);

    // Ends the mesh subscriptions, cancels the registration timer and destroys the replica.
    void dispose();

private:
    void onJoined(const QStringList& peers);
    void onChannelOpen(const QString& peerId);
    void onData(const MeshMessage& message);
    void receivePrivateCard(const QString& from, const QByteArray& payload);
    void onDocumentUpdate(const crdt::UpdateEvent& event);
    void refresh();
    [[nodiscard]] QJsonObject stamped(QJsonObject event) const;
    [[nodiscard]] static QByteArray envelope(char type, const QByteArray& payload);
    [[nodiscard]] static QJsonArray valuesOf(const crdt::Map& map);

    Mesh& m_mesh;
    QString m_me;
    QString m_name;
    Clock& m_clock;

    crdt::Document m_doc;
    crdt::List& m_events;
    crdt::Map& m_records;
    crdt::Map& m_counters;
    crdt::Map& m_virtual;
    crdt::Map& m_boards;
    DocumentSync m_sync;
    Unsubscribe m_docOff;

    // Folding inputs kept in step with the document: each event parsed once, when its item
    // arrives; m_eventIds names the item behind each parsed event.
    std::vector<crdt::ItemId> m_eventIds;
    GameEventList m_parsedEvents;
    QJsonObject m_playersJson;
    QJsonArray m_countersJson;
    QJsonArray m_virtualJson;
    QJsonObject m_boardsJson;

    GameFolder m_folder;
    // Leading events unchanged since the last fold.
    qsizetype m_unchangedEvents = 0;

    QList<LogEntry> m_privateLog;
    std::shared_ptr<const GameState> m_snapshot;
    QSet<QString> m_banned;

    Subscriptions m_offs;
    bool m_registered = false;
    Clock::TimerId m_registerTimer = 0;
    bool m_disposed = false;
};

} // namespace hl::game
