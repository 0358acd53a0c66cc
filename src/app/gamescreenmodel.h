#pragma once

#include "app/gamesession.h"
#include "app/statustoast.h"
#include "cards/cardservices.h"
#include "cards/cardwindowmodel.h"
#include "dice/diceoverlaymodel.h"
#include "gamelog/gamelogmodel.h"
#include "table/playareamodel.h"
#include "table/playareas.h"
#include "table/tablemodel.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "core/persistedsetting.h"
#include "recognition/identifyflow.h"
#include "recognition/identifypanelmodel.h"
#include "recognition/tracker/cardtracker.h"

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace hl {
class HostHttp;
}

namespace hl::cards {
class CardServices;
}

namespace hl::game {
struct GameState;
struct LogEntry;
} // namespace hl::game

namespace hl::net {
struct PeerSummary;
}

namespace hl::table {
class PlayAreaStore;
}

namespace hl::video {
class MediaSession;
}

namespace hl::app {

class AppRootModel;
class StatusToast;

// What the top bar shows of the turn: "TURN n" and whose, or that the game has not started.
struct TurnDisplay {
    bool started = false;
    QString heading;    // "TURN " and the number; empty before the first turn
    QString player;     // "Your turn", the turn player's name, or "—" when not seated
    QColor color;       // the turn player's seat colour; invalid when not seated
    bool mine = false;  // the own turn
};
[[nodiscard]] TurnDisplay turnDisplay(const game::GameState& state, const QString& ownId);

// The game screen's controller: opens the table of the root's join request (GameSession), keeps
// the screen's settings and state, and performs what the top bar, the table menu and the sidebar's
// panels ask, with a status message for each. The views bind to it; it holds no game state itself.
class GameScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")

    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(hl::app::StatusToast* toast READ toast CONSTANT)
    Q_PROPERTY(hl::cards::CardServices* cardServices READ cardServices NOTIFY readyChanged)
    Q_PROPERTY(QString ownId READ ownId NOTIFY readyChanged)
    // The players' tiles; made once the camera's session exists (its pacing draws the pictures).
    Q_PROPERTY(hl::table::TableModel* table READ table NOTIFY tableChanged)
    Q_PROPERTY(hl::gamelog::GameLogModel* log READ log NOTIFY readyChanged)
    Q_PROPERTY(hl::cards::CardWindowModel* cardWindow READ cardWindow NOTIFY readyChanged)
    Q_PROPERTY(hl::dice::DiceOverlayModel* dice READ dice NOTIFY readyChanged)
    Q_PROPERTY(int cameraRotation READ cameraRotation NOTIFY mediaPrefsChanged)
    // The own tile's play areas: given only while card tracking is on.
    Q_PROPERTY(hl::table::PlayAreaModel* ownAreas READ ownAreas NOTIFY ownAreasChanged)
    // The open identification: the panel, and the mark on the owner's tile (null when closed).
    Q_PROPERTY(hl::recognition::IdentifyPanelModel* identifyPanel READ identifyPanel NOTIFY readyChanged)
    Q_PROPERTY(QVariant identifyMark READ identifyMark NOTIFY identifyChanged)

    Q_PROPERTY(QString codeText READ codeText NOTIFY hideCodeChanged)
    Q_PROPERTY(bool hideCode READ hideCode WRITE setHideCode NOTIFY hideCodeChanged)
    Q_PROPERTY(QString signalStatus READ signalStatus NOTIFY meshChanged)
    Q_PROPERTY(int connectedCount READ connectedCount NOTIFY meshChanged)
    Q_PROPERTY(QString lastError READ lastError NOTIFY meshChanged)

    Q_PROPERTY(bool started READ started NOTIFY stateChanged)
    Q_PROPERTY(QString turnHeading READ turnHeading NOTIFY stateChanged)
    Q_PROPERTY(QString turnPlayer READ turnPlayer NOTIFY stateChanged)
    Q_PROPERTY(QColor turnColor READ turnColor NOTIFY stateChanged)
    Q_PROPERTY(bool myTurn READ myTurn NOTIFY stateChanged)
    Q_PROPERTY(QString day READ day NOTIFY stateChanged)
    Q_PROPERTY(QString dayMenuText READ dayMenuText NOTIFY stateChanged)
    Q_PROPERTY(QJsonArray otherPlayers READ otherPlayers NOTIFY stateChanged)
    Q_PROPERTY(QStringList ownCommanders READ ownCommanders NOTIFY stateChanged)
    Q_PROPERTY(bool kicked READ kicked NOTIFY kickedChanged)

    Q_PROPERTY(QString layout READ layout WRITE setLayout NOTIFY layoutChanged)
    Q_PROPERTY(bool showTracking READ showTracking WRITE setShowTracking NOTIFY showTrackingChanged)
    Q_PROPERTY(bool trackCards READ trackCards WRITE setTrackCards NOTIFY trackCardsChanged)
    // The card tracker's status for the own tile's switch: {state, cards, ms, unnamed, reason}.
    Q_PROPERTY(QVariantMap trackingStatus READ trackingStatus NOTIFY trackingStatusChanged)
    Q_PROPERTY(bool dice3d READ dice3d WRITE setDice3d NOTIFY dice3dChanged)
    Q_PROPERTY(bool saveSamples READ saveSamples WRITE setSaveSamples NOTIFY saveSamplesChanged)
    Q_PROPERTY(bool micOn READ micOn NOTIFY mediaPrefsChanged)
    Q_PROPERTY(bool camOn READ camOn NOTIFY mediaPrefsChanged)
    Q_PROPERTY(bool deckActive READ deckActive NOTIFY deckActiveChanged)

    // The dice tray's count, 1 to 10, kept while the screen is open.
    Q_PROPERTY(int diceCount READ diceCount WRITE setDiceCount NOTIFY diceCountChanged)
    Q_PROPERTY(bool sidebarOpen READ sidebarOpen WRITE setSidebarOpen NOTIFY sidebarChanged)
    Q_PROPERTY(int sidebarTab READ sidebarTab WRITE setSidebarTab NOTIFY sidebarChanged)

public:
    // Writes the text to the clipboard; false when the clipboard refused it.
    using ClipboardWriter = std::function<bool(const QString&)>;

    GameScreenModel(AppRootModel& root, JoinRequest request, QObject* parent = nullptr);
    ~GameScreenModel() override;

    // Builds and starts the table; the error text, and nothing started, when that failed.
    std::optional<QString> open();
    // Takes the table down (also done by the destructor); `left` marks the identity as left.
    void close(bool left = false);
    [[nodiscard]] bool ready() const { return m_session && m_session->isOpen() && !m_closing; }
    [[nodiscard]] StatusToast* toast() const { return m_toast; }
    [[nodiscard]] cards::CardServices* cardServices() const { return m_cardServices; }
    [[nodiscard]] QString ownId() const { return m_session ? m_session->peerId() : QString(); }
    [[nodiscard]] GameSession* session() const { return m_session.get(); }
    [[nodiscard]] table::TableModel* table() const { return m_table; }
    [[nodiscard]] gamelog::GameLogModel* log() const { return m_log; }
    [[nodiscard]] cards::CardWindowModel* cardWindow() const { return m_cardWindow; }
    [[nodiscard]] dice::DiceOverlayModel* dice() const { return m_dice; }
    [[nodiscard]] int cameraRotation() const;
    [[nodiscard]] table::PlayAreaModel* ownAreas() const { return trackCards() ? m_areas : nullptr; }
    // The own camera's play areas as shown, the live input of card tracking whether or not the
    // tile shows them; `playAreasChanged` follows it.
    [[nodiscard]] table::PlayAreas playAreas() const;
    [[nodiscard]] recognition::IdentifyPanelModel* identifyPanel() const { return m_identifyPanel; }
    [[nodiscard]] QVariant identifyMark() const;
    [[nodiscard]] recognition::IdentifyFlow* identifyFlow() const { return m_identify.get(); }
    // Identifies the card at a point of that player's picture (a drawn outline only on the own),
    // opening the panel or restarting it.
    void identify(const QString& playerId, QPointF point, std::optional<recognition::Quad> drawn = std::nullopt);
    // The recognition warm-up 5000 ms after the screen opened.
    static constexpr qint64 kWarmUpDelayMs = 5000;
    [[nodiscard]] std::shared_ptr<const game::GameState> state() const;

    // The system clipboard unless a test gives its own.
    void setClipboardWriter(ClipboardWriter writer) { m_clipboard = std::move(writer); }

    [[nodiscard]] QString codeText() const;
    [[nodiscard]] bool hideCode() const { return m_hideCode.flag(); }
    void setHideCode(bool on);
    [[nodiscard]] QString signalStatus() const { return m_signalStatus; }
    [[nodiscard]] int connectedCount() const;
    [[nodiscard]] QString lastError() const { return m_lastError; }

    [[nodiscard]] bool started() const { return m_turn.started; }
    [[nodiscard]] QString turnHeading() const { return m_turn.heading; }
    [[nodiscard]] QString turnPlayer() const { return m_turn.player; }
    [[nodiscard]] QColor turnColor() const { return m_turn.color; }
    [[nodiscard]] bool myTurn() const { return m_turn.mine; }
    [[nodiscard]] QString day() const;
    [[nodiscard]] QString dayMenuText() const;
    [[nodiscard]] QJsonArray otherPlayers() const;
    [[nodiscard]] QStringList ownCommanders() const;
    [[nodiscard]] bool kicked() const { return m_kicked; }

    [[nodiscard]] QString layout() const;
    void setLayout(const QString& layout);
    [[nodiscard]] bool showTracking() const { return m_showTracking.flag(); }
    void setShowTracking(bool on);
    [[nodiscard]] bool trackCards() const { return m_trackCards.flag(); }
    void setTrackCards(bool on);
    [[nodiscard]] bool dice3d() const { return m_dice3d.flag(); }
    void setDice3d(bool on);
    [[nodiscard]] QVariantMap trackingStatus() const;
    [[nodiscard]] recognition::CardTracker* tracker() const { return m_tracker.get(); }
    [[nodiscard]] bool saveSamples() const { return m_saveSamples.flag(); }
    void setSaveSamples(bool on);
    [[nodiscard]] bool micOn() const;
    [[nodiscard]] bool camOn() const;
    [[nodiscard]] bool deckActive() const;

    [[nodiscard]] int diceCount() const { return m_diceCount; }
    void setDiceCount(int count);
    // A die button's label: "d6" for one die, "3d6" for three.
    Q_INVOKABLE QString dieLabel(int sides) const;
    // Rolls the tray's count of dice of that size; a coin (2 sides) is always one.
    Q_INVOKABLE void rollDice(int sides);

    [[nodiscard]] bool sidebarOpen() const { return m_sidebarOpen; }
    void setSidebarOpen(bool open);
    [[nodiscard]] int sidebarTab() const { return m_sidebarTab; }
    void setSidebarTab(int tab);

    // The top bar.
    Q_INVOKABLE void copyCode();
    Q_INVOKABLE void passTurn();
    // The Space key on the own turn.
    Q_INVOKABLE void passTurnByKey();
    Q_INVOKABLE void randomFirstPlayer();
    Q_INVOKABLE void toggleMic();
    Q_INVOKABLE void toggleCam();
    // The own tile's rotate button: the camera picture a quarter turn further clockwise.
    Q_INVOKABLE void rotateCamera();
    // Opens the card window on a card (by id, or by name without one).
    Q_INVOKABLE void openCard(const QString& cardId, const QString& name);
    Q_INVOKABLE void roll(int sides, int count);
    // "Leave": marks the identity as left on purpose, then back to the lobby.
    Q_INVOKABLE void leave();
    // After removal by vote: back to the lobby, the identity not marked as left.
    Q_INVOKABLE void backToLobby();

    // The table menu.
    Q_INVOKABLE void randomizeSeats();
    Q_INVOKABLE void saveSeats(const QStringList& order);
    Q_INVOKABLE void advanceDayNight();
    Q_INVOKABLE void clearDayNight();
    Q_INVOKABLE void newGame(double life);

    // The sidebar's panels.
    Q_INVOKABLE void showCard(const QJsonObject& card);
    Q_INVOKABLE void showCardTo(const QJsonObject& card, const QJsonObject& player);
    Q_INVOKABLE void addToBoard(const QJsonObject& card);
    Q_INVOKABLE void deckImported(const QString& name, int differentCards);
    Q_INVOKABLE void setCommanders(const QStringList& names);
    // A log line's delete button: a private line leaves the own log, a shared line is retracted
    // for everyone with an undo offered.
    void deleteLine(const game::LogEntry& entry);

Q_SIGNALS:
    void readyChanged();
    void tableChanged();
    void hideCodeChanged();
    void meshChanged();
    void stateChanged();
    void kickedChanged();
    void layoutChanged();
    void showTrackingChanged();
    void trackCardsChanged();
    void trackingStatusChanged();
    void dice3dChanged();
    void saveSamplesChanged();
    void mediaPrefsChanged();
    void deckActiveChanged();
    void sidebarChanged();
    void diceCountChanged();
    void ownAreasChanged();
    void playAreasChanged();
    void identifyChanged();

private:
    void attachMedia();
    void makeTable();
    void makeTracker();
    // Hands the identify panel the tracked board of the identified picture's owner.
    void showOwnersBoard();
    void followTracking();
    void untrack(const QString& playerId, const QVariant& card);
    // Sends a tracking correction to the picture's owner and toasts how it went.
    void sendTrackingEdit(const QString& owner, const recognition::TrackingEdit& edit, const QString& successToast);
    void keepSample(const recognition::RecognitionSample& sample);
    void makeAreas();
    void dropAreas();
    void onPeers(const QList<net::PeerSummary>& peers);
    void onState();
    [[nodiscard]] game::GameDocument* game() const { return m_session ? m_session->game() : nullptr; }
    [[nodiscard]] QString playerName(const QString& id) const;

    AppRootModel& m_root;
    const JoinRequest m_request;
    ClipboardWriter m_clipboard;
    StatusToast* m_toast = nullptr;

    // Settings: each holds its own copy, written at every change.
    PersistedSetting m_hideCode;
    PersistedSetting m_layout;
    PersistedSetting m_showTracking;
    PersistedSetting m_trackCards;
    PersistedSetting m_dice3d;
    PersistedSetting m_saveSamples;

    QString m_signalStatus;
    QString m_lastError;
    int m_connected = 0;
    TurnDisplay m_turn;
    bool m_kicked = false;
    bool m_closing = false;
    bool m_sidebarOpen = true;
    int m_diceCount = 1;
    int m_sidebarTab = 0;

    std::unique_ptr<QNetworkAccessManager> m_network;
    std::unique_ptr<HostHttp> m_hostHttp;
    std::unique_ptr<GameSession> m_session;
    cards::CardServices* m_cardServices = nullptr;
    // Children, deleted later: the views may read them until they are gone.
    table::TableModel* m_table = nullptr;
    gamelog::GameLogModel* m_log = nullptr;
    cards::CardWindowModel* m_cardWindow = nullptr;
    dice::DiceOverlayModel* m_dice = nullptr;
    // Over the current media controller; the model goes before the store.
    std::unique_ptr<table::PlayAreaStore> m_areaStore;
    table::PlayAreaModel* m_areas = nullptr;
    Subscriptions m_areaSubscriptions;
    recognition::IdentifyPanelModel* m_identifyPanel = nullptr;
    std::unique_ptr<recognition::IdentifyFlow> m_identify;
    std::unique_ptr<recognition::CardTracker> m_tracker;
    bool m_sampleWarned = false;
    Clock::TimerId m_warmUp = 0;
    Subscriptions m_subscriptions;
    QPointer<video::MediaSession> m_media;
    Subscriptions m_mediaSubscriptions;
    Lifetime m_lifetime;
};

} // namespace hl::app
