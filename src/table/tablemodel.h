#pragma once

#include "core/emitter.h"
#include "game/gamestate.h"
#include "net/peermesh.h"
#include "table/tablelayout.h"

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace hl::game {
class GameDocument;
}
namespace hl::media {
class VideoTrack;
}
namespace hl::video {
class FrameCoalescer;
class TrackRef;
} // namespace hl::video

namespace hl::cards {
class CardServices;
}

namespace hl::table {

// The main area of the game screen: one row per seated player, in seat order, with what that
// player's tile shows and where it goes. Rows are stable: a player keeps the row (and its view
// keeps the tile and its video) while its box, seat or details change.
class TableModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the game screen")

    // "grid", "spotlight" or "pip"; other names are ignored.
    Q_PROPERTY(QString layout READ layout WRITE setLayout NOTIFY layoutChanged)
    // The main area's measured size; 1200 x 700 until the view reports it.
    Q_PROPERTY(QSizeF areaSize READ areaSize WRITE setAreaSize NOTIFY areaSizeChanged)
    // The player chosen to be shown big, until the turn passes; empty for none.
    Q_PROPERTY(QString spotlight READ spotlight WRITE spotlightPlayer NOTIFY spotlightChanged)
    Q_PROPERTY(bool showTracking READ showTracking WRITE setShowTracking NOTIFY showTrackingChanged)
    Q_PROPERTY(QString ownId READ ownId CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The seated players' ids in seat order.
    Q_PROPERTY(QStringList seatedIds READ seatedIds NOTIFY seatedIdsChanged)

public:
    enum Role {
        PlayerIdRole = Qt::UserRole + 1,
        NameRole,
        SeatRole,
        SeatColorRole,
        IsMeRole,
        IsTurnRole,
        LostRole,
        MonarchRole,
        InitiativeRole,
        VoteTextRole,    // empty without an open removal vote
        VoteTooltipRole,
        ConnectionRole,  // the peer connection state, "absent" without a peer; empty on the own row
        VideoRole,       // TrackRef*, null without a picture
        BoxRole,         // QRectF in the main area
        ZRole,
        CompactRole,
        PanelRole,       // seat::PlayerPanelModel*: the player's numbers, made when first asked for
    };
    Q_ENUM(Role)

    TableModel(game::GameDocument& game, video::FrameCoalescer& coalescer, QString ownId, QObject* parent = nullptr);
    ~TableModel() override;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    [[nodiscard]] int count() const { return int(m_rows.size()); }
    [[nodiscard]] QStringList seatedIds() const;

    // The mesh's peers: connection states and remote pictures. A peer keeps its TrackRef while its
    // video track stays the same object.
    void setPeers(const QList<net::PeerSummary>& peers);
    // The card services the players' panels look commanders up with; set before the views read.
    void setCardServices(cards::CardServices* services) { m_cardServices = services; }
    // The own final camera picture; null while the camera is off. Not owned.
    void setOwnVideo(video::TrackRef* track);

    [[nodiscard]] QString layout() const { return layoutName(m_layout); }
    void setLayout(const QString& name);
    [[nodiscard]] QSizeF areaSize() const { return m_areaSize; }
    void setAreaSize(QSizeF size);
    [[nodiscard]] QString spotlight() const { return m_spotlight; }
    [[nodiscard]] bool showTracking() const { return m_showTracking; }
    void setShowTracking(bool show);
    [[nodiscard]] const QString& ownId() const { return m_ownId; }
    // The game document the table follows; it outlives the table.
    [[nodiscard]] game::GameDocument& document() const { return m_game; }

    // The seated players for the seat dialog: [{id, name, seat, color}] in seat order.
    Q_INVOKABLE QVariantList seatOrder() const;
    // Records the order as the seats, even when unchanged.
    Q_INVOKABLE void saveSeats(const QStringList& order);
    Q_INVOKABLE void spotlightPlayer(const QString& playerId);
    // A tile's picture showed its first frame; the first remote one is noted in the log
    // (category hearthlark.table), for measuring the time from joining to seeing the table.
    Q_INVOKABLE void notePictureShown(const QString& playerId);
    // The context menu for a right-click at a picture point of that player's tile: {title, card}
    // for a tracked card with a track number while tracked cards are shown, else undefined.
    Q_INVOKABLE QVariant trackedCardMenu(const QString& playerId, QPointF point) const;

Q_SIGNALS:
    void layoutChanged();
    void areaSizeChanged();
    void spotlightChanged();
    void showTrackingChanged();
    void countChanged();
    void seatedIdsChanged();
    // Raised by the tiles, for the game screen to act on.
    void identifyRequested(const QString& playerId, QPointF point);
    void drawRequested(const QString& playerId, const QVariantList& corners);
    void untrackRequested(const QString& playerId, const QVariant& card);
    void cardRequested(const QString& cardId, const QString& name);

private:
    struct Row {
        QString id;
        QString name;
        int seat = 0;
        QColor color;
        bool isMe = false;
        bool isTurn = false;
        bool lost = false;
        bool monarch = false;
        bool initiative = false;
        QString voteText;
        QString voteTooltip;
        QString connection;
        video::TrackRef* video = nullptr;
        QRectF box;
        int z = 0;
        bool compact = false;

        bool operator==(const Row&) const = default;
    };
    struct Peer {
        QString connection;
        std::shared_ptr<media::VideoTrack> track;
        video::TrackRef* ref = nullptr; // owned by the model
    };

    void onSnapshot();
    void refresh();
    [[nodiscard]] std::vector<Row> buildRows() const;
    void apply(std::vector<Row> fresh);

    game::GameDocument& m_game;
    video::FrameCoalescer& m_coalescer;
    const QString m_ownId;
    bool m_remotePictureShown = false;
    cards::CardServices* m_cardServices = nullptr;
    // Children of the model, by player id; a panel goes (deleted later) with its row.
    mutable std::map<QString, QObject*> m_panels;
    std::shared_ptr<const game::GameState> m_state;
    game::TurnState m_lastTurn;
    QHash<QString, Peer> m_peers;
    QPointer<video::TrackRef> m_ownVideo;
    Layout m_layout = Layout::Grid;
    QSizeF m_areaSize{1200, 700};
    QString m_spotlight;
    bool m_showTracking = true;
    std::vector<Row> m_rows;
    Unsubscribe m_off;
};

} // namespace hl::table
