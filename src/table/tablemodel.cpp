/*
 * Presents the seated players as list rows, joining the game snapshot with peer connections,
 * pictures and the tile layout. Every input, whether a snapshot, new peers, the own picture or a
 * view setting, is stored first and then goes through refresh. That builds a complete new set of
 * rows and applies the differences to the current ones, so views keep their delegates for players
 * who stay. Rows are matched by player id, which must therefore be unique. Panel models are
 * created when first read and live until their player's row is removed.
 */
#include "tablemodel.h"

#include "game/fold.h"
#include "seat/playerpanelmodel.h"
#include "game/gamedocument.h"
#include "table/tabletexts.h"
#include "ui/theme.h"
#include "video/trackref.h"

#include <QJsonObject>
#include <QLoggingCategory>

#include <algorithm>

// The threshold is warnings, so the info message at the end of the file appears only when logging
// rules enable it.
Q_LOGGING_CATEGORY(lcTable, "hearthlark.table", QtWarningMsg)

namespace hl::table {

namespace {

const QString kAbsent = QStringLiteral("absent");

} // namespace

TableModel::TableModel(game::GameDocument& game, video::FrameCoalescer& coalescer, QString ownId, QObject* parent)
    : QAbstractListModel(parent), m_game(game), m_coalescer(coalescer), m_ownId(std::move(ownId))
{
    // The starting turn is recorded before subscribing, so the first notification does not take it
    // for a turn change.
    m_state = m_game.getSnapshot();
    if (m_state)
        m_lastTurn = m_state->turn;
    m_off = m_game.subscribe([this] { onSnapshot(); });
    refresh();
}

TableModel::~TableModel()
{
    // The subscription's callback holds this, so it must end before the model goes.
    if (m_off)
        m_off();
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row& row = m_rows[std::size_t(index.row())];
    switch (role) {
    case PlayerIdRole:
        return row.id;
    case NameRole:
    case Qt::DisplayRole:
        return row.name;
    case SeatRole:
        return row.seat;
    case SeatColorRole:
        return row.color;
    case IsMeRole:
        return row.isMe;
    case IsTurnRole:
        return row.isTurn;
    case LostRole:
        return row.lost;
    case MonarchRole:
        return row.monarch;
    case InitiativeRole:
        return row.initiative;
    case VoteTextRole:
        return row.voteText;
    case VoteTooltipRole:
        return row.voteTooltip;
    case ConnectionRole:
        return row.connection;
    case VideoRole:
        return QVariant::fromValue(row.video);
    case BoxRole:
        return row.box;
    case ZRole:
        return row.z;
    case CompactRole:
        return row.compact;
    case TrackedCardsRole:
        return row.trackedCards.toVariantList();
    case PanelRole: {
        // A reference into the map, so the assignment below stores the new panel under the
        // player's id and later reads return the same object. The model is its parent, and apply
        // deletes it earlier if the player leaves.
        QObject*& panel = m_panels[row.id];
        if (!panel)
            panel = new seat::PlayerPanelModel(m_game, row.id, m_cardServices, const_cast<TableModel*>(this));
        return QVariant::fromValue(panel);
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> TableModel::roleNames() const
{
    return {
        {PlayerIdRole, "playerId"},
        {NameRole, "name"},
        {SeatRole, "seat"},
        {SeatColorRole, "seatColor"},
        {IsMeRole, "isMe"},
        {IsTurnRole, "isTurn"},
        {LostRole, "lost"},
        {MonarchRole, "monarch"},
        {InitiativeRole, "initiative"},
        {VoteTextRole, "voteText"},
        {VoteTooltipRole, "voteTooltip"},
        {ConnectionRole, "connection"},
        {VideoRole, "video"},
        {BoxRole, "box"},
        {ZRole, "z"},
        {CompactRole, "compact"},
        {PanelRole, "panel"},
        {TrackedCardsRole, "trackedCards"},
    };
}

QStringList TableModel::seatedIds() const
{
    QStringList ids;
    for (const Row& row : m_rows)
        ids.append(row.id);
    return ids;
}

void TableModel::setPeers(const QList<net::PeerSummary>& peers)
{
    QHash<QString, Peer> next;
    for (const net::PeerSummary& summary : peers) {
        Peer peer;
        peer.connection = summary.connection;
        peer.track = summary.stream ? summary.stream->video : nullptr;
        const auto old = m_peers.find(summary.id);
        // The same track keeps its TrackRef, so an update that only changes the connection does
        // not restart the row with a new picture object.
        if (old != m_peers.end() && old->track == peer.track) {
            peer.ref = old->ref;
            // Marks the ref as handed over; the last loop would otherwise delete an object the new
            // map still uses.
            old->ref = nullptr;
        } else if (peer.track) {
            peer.ref = new video::TrackRef(peer.track, m_coalescer, this);
        }
        next.insert(summary.id, peer);
    }
    // From here next holds the previous peers, and the refs left in it are the ones nobody took
    // over.
    std::swap(m_peers, next);
    refresh();
    // The views have moved to the new pictures; the old ones go once nothing draws them.
    for (const Peer& gone : std::as_const(next))
        if (gone.ref)
            gone.ref->deleteLater();
}

void TableModel::setOwnVideo(video::TrackRef* track)
{
    if (m_ownVideo == track)
        return;
    // Without this, the destruction of a replaced track would clear the pointer to its successor.
    if (m_ownVideo)
        disconnect(m_ownVideo, nullptr, this, nullptr);
    m_ownVideo = track;
    // The rows hold the pointer: a picture that goes away leaves the row at once.
    if (track)
        connect(track, &QObject::destroyed, this, [this] {
            m_ownVideo = nullptr;
            refresh();
        });
    refresh();
}

void TableModel::setLayout(const QString& name)
{
    // An unknown name leaves the current layout as it is.
    const auto layout = layoutFromName(name);
    if (!layout || *layout == m_layout)
        return;
    m_layout = *layout;
    Q_EMIT layoutChanged();
    refresh();
}

void TableModel::setAreaSize(QSizeF size)
{
    // A size with a negative side is ignored; zero is accepted and gives empty boxes.
    if (size == m_areaSize || !size.isValid())
        return;
    m_areaSize = size;
    Q_EMIT areaSizeChanged();
    refresh();
}

void TableModel::spotlightPlayer(const QString& playerId)
{
    if (playerId == m_spotlight)
        return;
    // An empty id ends the choice, and the big tile goes back to the turn player. The id is not
    // checked here: one that is not seated is stored but passed over by focusPlayer.
    m_spotlight = playerId;
    Q_EMIT spotlightChanged();
    refresh();
}

void TableModel::setShowTracking(bool show)
{
    if (show == m_showTracking)
        return;
    m_showTracking = show;
    Q_EMIT showTrackingChanged();
    refresh();
}

QVariantList TableModel::seatOrder() const
{
    QVariantList list;
    if (!m_state)
        return list;
    for (const game::PlayerState& player : m_state->players)
        list.append(QVariantMap{{QStringLiteral("id"), player.id},
                                {QStringLiteral("name"), player.name},
                                {QStringLiteral("seat"), player.seat},
                                {QStringLiteral("color"), ui::Theme::seatColor(player.seat)}});
    return list;
}

void TableModel::saveSeats(const QStringList& order)
{
    // No row is touched here; a new order reaches the rows through a later snapshot.
    m_game.setSeats(order);
}

QVariant TableModel::trackedCardMenu(const QString& playerId, QPointF point) const
{
    if (!m_showTracking || !m_state)
        return {};
    const auto card = game::cardAtPoint(m_state->boards.value(playerId), point);
    // Only a card with a numeric track gets a menu; otherwise the result is an invalid QVariant.
    if (!card || !card->value(QLatin1StringView("track")).isDouble())
        return {};
    const QString name = card->value(QLatin1StringView("name")).toString();
    const QString guess = card->value(QLatin1StringView("guess")).toString();
    // A known name comes before a guess, and the text for an unrecognized card is used only when
    // both are empty.
    const QString title = !name.isEmpty()    ? name
                          : !guess.isEmpty() ? TableTexts::guessed(guess)
                                             : TableTexts::unrecognizedCard();
    return QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("card"), card->toVariantMap()}};
}

void TableModel::onSnapshot()
{
    m_state = m_game.getSnapshot();
    // A spotlight choice lasts for one turn: when the turn changes, it is cleared so that the new
    // turn player is shown big. A missing snapshot keeps the last turn for comparison with the
    // next one.
    if (m_state && !(m_state->turn == m_lastTurn)) {
        m_lastTurn = m_state->turn;
        if (!m_spotlight.isEmpty()) {
            m_spotlight.clear();
            Q_EMIT spotlightChanged();
        }
    }
    refresh();
}

void TableModel::refresh()
{
    apply(buildRows());
}

std::vector<TableModel::Row> TableModel::buildRows() const
{
    std::vector<Row> rows;
    // Without a snapshot the list is empty, so apply removes the rows and their panels.
    if (!m_state)
        return rows;
    const game::GameState& state = *m_state;
    QStringList ids;
    for (const game::PlayerState& player : state.players)
        ids.append(player.id);
    const QString focus = focusPlayer(m_spotlight, state.turn.player.value_or(QString()), ids);
    // With nobody seated the index is -1 and the count 0, for which no boxes are made; the loop
    // below then never reads one.
    const std::vector<TileBox> boxes =
        layoutBoxes(m_layout, int(ids.size()), int(ids.indexOf(focus)), m_areaSize.width(), m_areaSize.height());

    rows.reserve(std::size_t(ids.size()));
    for (qsizetype i = 0; i < state.players.size(); ++i) {
        const game::PlayerState& player = state.players[i];
        Row row;
        row.id = player.id;
        row.name = player.name;
        row.seat = player.seat;
        row.color = ui::Theme::seatColor(player.seat);
        row.isMe = player.id == m_ownId;
        // Nobody is marked while the turn number is 0, even if a turn player is already set.
        row.isTurn = state.turn.number > 0 && state.turn.player == player.id;
        row.lost = player.lost;
        row.monarch = state.monarch == player.id;
        row.initiative = state.initiative == player.id;
        const auto kick = state.kicks.constFind(player.id);
        if (kick != state.kicks.constEnd()) {
            const int voters = int(kick->voters.size());
            row.voteText = TableTexts::voteText(voters, kick->needed);
            row.voteTooltip = TableTexts::voteTooltip(player.name, voters, kick->needed);
        }
        // The own player is not looked up among the peers, so the row's connection keeps its
        // default.
        if (row.isMe) {
            row.video = m_ownVideo;
        } else {
            const auto peer = m_peers.constFind(player.id);
            // A seated player without a peer entry still gets a row, marked absent and without a
            // picture.
            row.connection = peer == m_peers.constEnd() ? kAbsent : peer->connection;
            row.video = peer == m_peers.constEnd() ? nullptr : peer->ref;
        }
        // The ids were collected in the order of state.players and the layouts return a box for
        // each, so the same index fits both.
        const TileBox& box = boxes[std::size_t(i)];
        row.box = box.rect();
        row.z = box.z;
        row.compact = box.compact;
        if (m_showTracking)
            row.trackedCards = state.boards.value(player.id).toObject().value(QLatin1StringView("cards")).toArray();
        rows.push_back(std::move(row));
    }
    return rows;
}

// Works in three passes: remove players who left, move or insert until the order matches, then
// update changed contents. From A B C to C A D, the first pass removes B, the second moves C to
// the front and inserts D at 2, and the third reports rows whose data differ. Each structural
// change sits between its begin and end calls, as views require.
void TableModel::apply(std::vector<Row> fresh)
{
    const int before = int(m_rows.size());
    bool reordered = false;
    const auto position = [](const std::vector<Row>& rows, const QString& id, std::size_t from) -> int {
        for (std::size_t i = from; i < rows.size(); ++i)
            if (rows[i].id == id)
                return int(i);
        return -1;
    };

    // Runs backwards so that a removal does not shift the rows still to be checked.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (position(fresh, m_rows[std::size_t(i)].id, 0) >= 0)
            continue;
        reordered = true;
        beginRemoveRows({}, i, i);
        // Copied before the erase, since the panel is looked up after the row is gone.
        const QString gone = m_rows[std::size_t(i)].id;
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
        if (auto panel = m_panels.find(gone); panel != m_panels.end()) {
            // Deleted later rather than at once, because bindings may still be using the panel
            // while the removal is handled.
            panel->second->deleteLater();
            m_panels.erase(panel);
        }
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].id == fresh[i].id)
            continue;
        // Positions up to i are settled or known not to match, so the search starts after them.
        // Moves therefore only go upwards, where the destination passed to beginMoveRows is simply
        // the final index.
        const int from = position(m_rows, fresh[i].id, i + 1);
        reordered = true;
        if (from >= 0) {
            beginMoveRows({}, from, from, {}, int(i));
            Row row = std::move(m_rows[std::size_t(from)]);
            m_rows.erase(m_rows.begin() + from);
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), std::move(row));
            endMoveRows();
        } else {
            beginInsertRows({}, int(i), int(i));
            // Copied, not moved, because the last pass still compares this entry; an inserted row
            // is equal there and sends no second notice.
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(i), fresh[i]);
            endInsertRows();
        }
    }
    // Both lists now have the same ids in the same order, so they can be compared by index.
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        if (m_rows[i] == fresh[i])
            continue;
        m_rows[i] = std::move(fresh[i]);
        const QModelIndex changed = index(int(i));
        // No roles are named, which tells views to read all of them again.
        Q_EMIT dataChanged(changed, changed);
    }
    // One player replacing another leaves the count the same, yet still reports changed ids below.
    if (int(m_rows.size()) != before)
        Q_EMIT countChanged();
    if (reordered)
        Q_EMIT seatedIdsChanged();
}

void TableModel::notePictureShown(const QString& playerId)
{
    // Logged at most once per model, and the own picture does not count.
    if (m_remotePictureShown || playerId == m_ownId)
        return;
    m_remotePictureShown = true;
    qCInfo(lcTable) << "first remote picture";
}

} // namespace hl::table
