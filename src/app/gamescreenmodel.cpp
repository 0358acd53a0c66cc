/*
 * Runs one table's screen between open() and close(). open() builds the network objects and the
 * session, then the models that follow it: cards, log, dice, identify panel and tracker. User
 * actions go to the game or the session, and their results come back through subscriptions to
 * onState() and onPeers(), which update the models and signal the views. Media has its own path,
 * attachMedia(), because the camera may start after the table or go away before it. close() undoes
 * all this in an order that keeps referenced objects alive until their users are gone.
 */
#include "app/gamescreenmodel.h"

#include "app/approotmodel.h"
#include "app/gamescreentexts.h"
#include "app/statustoast.h"
#include "cards/carddatabaseclient.h"
#include "cards/cardrecord.h"
#include "cards/cardservices.h"
#include "cards/deckserviceclient.h"
#include "cards/deckstore.h"
#include "core/hosthttp.h"
#include "core/identitystore.h"
#include "core/settingkeys.h"
#include "game/fold.h"
#include "game/gamedocument.h"
#include "game/gameevent.h"
#include "game/gamestate.h"
#include "net/peermesh.h"
#include "recognition/recognitionclient.h"
#include "recognition/tracker/trackingsection.h"
#include "recognition/visionservice.h"
#include "samples/samplestore.h"
#include "ui/theme.h"
#include "table/playareastore.h"
#include "video/mediacontroller.h"
#include "video/mediasession.h"

#include <QClipboard>
#include <QLoggingCategory>
#include <QThreadPool>
#include <QGuiApplication>
#include <QNetworkAccessManager>

#include <algorithm>

namespace hl::app {

namespace {

// The layout names the setting may hold; layout() reads anything else as "grid", and setLayout()
// refuses it.
const QStringList kLayouts{QStringLiteral("spotlight"), QStringLiteral("grid"), QStringLiteral("pip")};

// Copies through the system clipboard and reads the text back: a clipboard that is missing or
// did not take the text counts as a refusal.
bool writeSystemClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    return clipboard->text() == text;
}

// Stores a switch; false when it already had that value.
bool storeFlag(PersistedSetting& setting, bool on)
{
    // The setters return early on false, so an unchanged switch writes nothing and emits no
    // signal.
    if (on == setting.flag())
        return false;
    setting.set(on);
    return true;
}

QString formatNumber(double value)
{
    // Up to 15 significant digits without trailing zeros: 3.0 gives "3" and 2.5 gives "2.5".
    return QString::number(value, 'g', 15);
}

} // namespace

TurnDisplay turnDisplay(const game::GameState& state, const QString& ownId)
{
    TurnDisplay display;
    // A turn number of zero or less means that no turn has begun, and the display keeps its
    // defaults.
    if (state.turn.number <= 0)
        return display;
    display.started = true;
    display.heading = GameTexts::turnPrefix() + formatNumber(state.turn.number);
    // The turn can belong to no one, or to an id that is not seated; both show as nobody, with the
    // heading still set.
    const game::PlayerState* player = state.turn.player ? state.seated(*state.turn.player) : nullptr;
    if (!player) {
        display.player = GameTexts::nobody();
        return display;
    }
    display.color = ui::Theme::seatColor(player->seat);
    display.mine = player->id == ownId;
    display.player = display.mine ? GameTexts::yourTurn() : player->name;
    return display;
}

// Only stores the request and binds the settings to the root's local store. Session, network and
// models come with open(), so a screen that was never opened has nothing to take down.
GameScreenModel::GameScreenModel(AppRootModel& root, JoinRequest request, QObject* parent)
    : QObject(parent),
      m_root(root),
      m_request(std::move(request)),
      m_clipboard(writeSystemClipboard),
      m_toast(new StatusToast(root.clock(), this)),
      m_hideCode(root.localStore(), settings::kHideCode),
      m_layout(root.localStore(), settings::kCameraLayout),
      m_showTracking(root.localStore(), settings::kShowTracking),
      m_trackCards(root.localStore(), settings::kTrackCards),
      m_dice3d(root.localStore(), settings::kDice3d),
      m_saveSamples(root.localStore(), settings::kSaveSamples)
{
}

GameScreenModel::~GameScreenModel()
{
    // Does nothing when the screen is already closed, so an earlier leave() is fine.
    close();
}

std::optional<QString> GameScreenModel::open()
{
    // Opening an open table counts as success and changes nothing.
    if (m_session)
        return std::nullopt;
    // The session gets raw pointers to these two objects, so they are made before it and close()
    // resets them after it.
    m_network = std::make_unique<QNetworkAccessManager>();
    m_hostHttp = std::make_unique<HostHttp>(*m_network, cards::DeckServiceClient::Config::fromEnvironment().scope());
    GameSession::Parts parts(m_root.identities(), m_root.clock());
    parts.network = m_network.get();
    parts.local = &m_root.localStore();
    parts.hostHttp = m_hostHttp.get();
    parts.rtc = m_root.rtcFactory();
    parts.noIceServers = m_root.loopbackOnly();
    parts.recognitionWorker = m_root.recognitionWorker();
    m_session = std::make_unique<GameSession>(m_request, std::move(parts));
    // A failed session is dropped at once: elsewhere in this class a non-null m_session stands for
    // an open table, and open() can be tried again. The caller gets the error text.
    if (auto error = m_session->open()) {
        m_session.reset();
        return error;
    }

    // The camera opens after the first frame: a table joined from the command line meets it later.
    attachMedia();
    connect(&m_root, &AppRootModel::mediaChanged, this, &GameScreenModel::attachMedia);
    // From here on the mesh, the game and the recognition client are used without a null check, so
    // a session that opened must have them. The deck store and the card database are optional and
    // tested.
    net::PeerMesh& mesh = *m_session->mesh();
    m_subscriptions += mesh.statusChanged.on([this](const QString& status) {
        m_signalStatus = status;
        Q_EMIT meshChanged();
    });
    m_subscriptions += mesh.errorReceived.on([this](const net::SignalingError& error) {
        m_lastError = error.message;
        Q_EMIT meshChanged();
    });
    m_subscriptions += mesh.peersChanged.on([this](const QList<net::PeerSummary>& peers) { onPeers(peers); });
    m_subscriptions += m_session->game()->changed.on([this] { onState(); });
    if (cards::DeckStore* decks = m_session->decks()) {
        m_subscriptions += decks->deckChanged.on([this] { Q_EMIT deckActiveChanged(); });
        m_subscriptions += decks->deckOnlyChanged.on([this](bool) { Q_EMIT deckActiveChanged(); });
    }
    if (m_session->cardDatabase()) {
        cards::CardServices::Parts cardParts{*m_session->cardDatabase(), *m_session->pictures(), m_root.clock(),
                                             m_session->decks(), m_session->importer(),
                                             [root = &m_root](const QUrl& url) {
                                                 return root->openExternal(url.toString());
                                             }};
        // Without a card database there are neither card services nor a card window; openCard()
        // then does nothing, and the identify panel is built with a null services pointer.
        m_cardServices = new cards::CardServices(cardParts, this);
        m_cardWindow = new cards::CardWindowModel(*m_cardServices, this);
    }
    recognition::RecognitionClient& recognizer = *m_session->recognition();
    // Passes on the stored switch; later changes reach the client through setSaveSamples().
    recognizer.configure(saveSamples());
    m_subscriptions += recognizer.sample.on([this](const recognition::RecognitionSample& sample) { keepSample(sample); });
    if (cards::CardDatabaseClient* database = m_session->cardDatabase()) {
        // The answer can come later, so it looks for the session again. A failed lookup leaves the
        // catalogue unset and the table goes on.
        database->cardNames(cards::CardDatabaseClient::defaultCatalogueFile(), this,
                            [this](const cards::Answer<QStringList>& names) {
                                if (names.ok() && m_session && m_session->recognition())
                                    m_session->recognition()->setCatalogue(*names.value);
                            });
    }
    // Recognition is started ahead of its first use, but only after a delay. The id is zeroed when
    // the call fires, so close() cancels only one that is still pending.
    m_warmUp = m_root.clock().callAfter(kWarmUpDelayMs, m_lifetime.guard([this] {
        m_warmUp = 0;
        if (m_session && m_session->recognition())
            m_session->recognition()->ensure();
    }));
    // The flow holds the state of an identification and the panel shows it: each change of the
    // flow is copied to the panel, and the panel's requests come back through the connections
    // below.
    m_identify = std::make_unique<recognition::IdentifyFlow>(*m_session->vision());
    m_identifyPanel = new recognition::IdentifyPanelModel(m_cardServices, this);
    m_subscriptions += m_identify->changed.on([this] {
        m_identifyPanel->setState(m_identify->state());
        showOwnersBoard();
        Q_EMIT identifyChanged();
    });
    connect(m_identifyPanel, &recognition::IdentifyPanelModel::trackingRequested, this,
            [this](const QString& owner, const QJsonObject& edit, const QString& success, bool closes) {
                // An edit that does not parse is not sent, yet the panel still closes when the
                // request asks for it.
                if (const auto parsed = recognition::trackingEditFromJson(edit))
                    sendTrackingEdit(owner, *parsed, success);
                if (closes && m_identify)
                    m_identify->close();
            });
    connect(m_identifyPanel, &recognition::IdentifyPanelModel::closeRequested, this, [this] {
        if (m_identify)
            m_identify->close();
    });
    connect(m_identifyPanel, &recognition::IdentifyPanelModel::share, this, &GameScreenModel::showCard);
    connect(m_identifyPanel, &recognition::IdentifyPanelModel::shareTo, this, &GameScreenModel::showCardTo);
    m_log = new gamelog::GameLogModel(*m_session->game(), ownId(), m_root.localStore(), this);
    // A log line may name a card without an id; the id is then passed on empty and the card window
    // gets only the name.
    m_log->setOnCard([this](const std::optional<QString>& cardId, const QString& name) {
        openCard(cardId.value_or(QString()), name);
    });
    m_log->setOnDelete([this](const game::LogEntry& entry) { deleteLine(entry); });
    m_dice = new dice::DiceOverlayModel({m_root.clock(), {}, {}, {}}, this);
    m_dice->setDice3d(dice3d());
    // Read once by hand, since statusChanged reports only what happens after the subscription
    // above.
    m_signalStatus = mesh.status();
    makeTracker();
    // This first update fills turn, dice and panel from the present game, so it must follow their
    // creation. readyChanged comes after it, so views that wake up on it find everything in place.
    onState();
    Q_EMIT readyChanged();
    Q_EMIT deckActiveChanged();
    return std::nullopt;
}

void GameScreenModel::attachMedia()
{
    video::MediaSession* media = m_root.media();
    // Runs from open() and at every mediaChanged. The same session again, or none before and none
    // now, is no change, so subscriptions are not doubled.
    if (!m_session || media == m_media)
        return;
    m_mediaSubscriptions.clear();
    // The root emits mediaChanged right after deleteLater(), so the old session still exists here
    // and its exposure hold can be given back.
    if (m_media) {
        m_media->holdExposure(false);
        disconnect(m_media, nullptr, this, nullptr);
    }
    // The area store is built on the old session's controller, so it goes before the new one is
    // taken over.
    dropAreas();
    m_media = media;
    if (!media)
        return;
    makeTable();
    makeAreas();
    connect(media, &video::MediaSession::tracksChanged, this, [this] {
        if (m_table && m_media)
            m_table->setOwnVideo(m_media->video());
    });
    m_session->followMedia(media->controller());
    // Paired with holdExposure(false) when the media changes and in close(); a new way out of this
    // state has to release it too.
    media->holdExposure(true);
    m_mediaSubscriptions += media->controller().prefsChanged.on([this] { Q_EMIT mediaPrefsChanged(); });
    Q_EMIT mediaPrefsChanged();
}

void GameScreenModel::makeTable()
{
    // The table model needs a media session, so a table opened before the camera has none until
    // attachMedia() runs again. That is why the setters test m_table and store their value in any
    // case.
    if (m_table || !m_media || !game())
        return;
    m_table = new table::TableModel(*game(), m_media->coalescer(), ownId(), this);
    m_table->setCardServices(m_cardServices);
    m_table->setLayout(layout());
    m_table->setShowTracking(showTracking());
    // Own video and peers are handed over here because their signals report only later changes.
    m_table->setOwnVideo(m_media->video());
    m_table->setPeers(m_session->mesh()->list());
    connect(m_table, &table::TableModel::cardRequested, this, &GameScreenModel::openCard);
    connect(m_table, &table::TableModel::untrackRequested, this, &GameScreenModel::untrack);
    connect(m_table, &table::TableModel::identifyRequested, this,
            [this](const QString& playerId, QPointF point) { identify(playerId, point); });
    connect(m_table, &table::TableModel::drawRequested, this, [this](const QString& playerId, const QVariantList& corners) {
        // A drawn outline counts only on the player's own video and only with exactly four
        // corners.
        if (playerId != ownId() || corners.size() != 4)
            return;
        recognition::Quad quad{};
        QPointF sum;
        for (int i = 0; i < 4; ++i) {
            quad[std::size_t(i)] = corners[i].toPointF();
            sum += quad[std::size_t(i)];
        }
        // The point is the mean of the corners: (0,0), (4,0), (4,2) and (0,2) add up to (8,4),
        // which gives (2,1).
        identify(playerId, sum / 4, quad);
    });
    Q_EMIT tableChanged();
}

void GameScreenModel::makeAreas()
{
    if (m_areas || !m_media)
        return;
    // The model refers to the store, so the store is made first and, in dropAreas(), destroyed
    // last.
    m_areaStore = std::make_unique<table::PlayAreaStore>(m_root.localStore(), m_media->controller());
    m_areas = new table::PlayAreaModel(*m_areaStore, this);
    m_areaSubscriptions += m_areaStore->changed.on([this] { Q_EMIT playAreasChanged(); });
    Q_EMIT ownAreasChanged();
    Q_EMIT playAreasChanged();
}

void GameScreenModel::dropAreas()
{
    if (!m_areas)
        return;
    m_areaSubscriptions.clear();
    // The pointer is cleared and the change signalled before the model is deleted, so a view that
    // reads it again gets null rather than an object about to go.
    table::PlayAreaModel* areas = std::exchange(m_areas, nullptr);
    Q_EMIT ownAreasChanged();
    delete areas;
    m_areaStore.reset();
    Q_EMIT playAreasChanged();
}

table::PlayAreas GameScreenModel::playAreas() const
{
    // Without media there is no store and the list is empty; the tracker asks through here as
    // well.
    return m_areaStore ? m_areaStore->list() : table::PlayAreas{};
}

void GameScreenModel::close(bool left)
{
    // The signals below can run code that calls close() again; m_closing turns such a nested call
    // into nothing.
    if (!m_session || m_closing)
        return;
    // The views go first (they show nothing once the screen is not ready), then the models that
    // follow the game; the session then releases the claim and takes recognition, the game and the
    // mesh down in that order.
    m_closing = true;
    Q_EMIT readyChanged();
    disconnect(&m_root, &AppRootModel::mediaChanged, this, &GameScreenModel::attachMedia);
    if (m_warmUp != 0)
        m_root.clock().cancel(std::exchange(m_warmUp, 0));
    if (m_tracker)
        m_tracker->stop();
    // The handlers use the models deleted below, so no game or mesh event may reach them from here
    // on.
    m_subscriptions.clear();
    // The tracker refers to the session's game and the identify flow to its vision service; both
    // must be gone before the session.
    m_tracker.reset();
    m_identify.reset();
    m_mediaSubscriptions.clear();
    if (m_media) {
        disconnect(m_media, nullptr, this, nullptr);
        m_media->holdExposure(false);
    }
    dropAreas();
    m_media = nullptr;
    // std::exchange clears the member before the delete runs, so code reached from a destructor
    // finds null. The card services go last because the card window and the identify panel were
    // built on them.
    delete std::exchange(m_table, nullptr);
    delete std::exchange(m_log, nullptr);
    delete std::exchange(m_cardWindow, nullptr);
    delete std::exchange(m_dice, nullptr);
    delete std::exchange(m_identifyPanel, nullptr);
    delete std::exchange(m_cardServices, nullptr);
    Q_EMIT tableChanged();
    m_session->close(left);
    m_session.reset();
    // HostHttp works on the network manager, so it is reset first.
    m_hostHttp.reset();
    m_network.reset();
    m_closing = false;
}

std::shared_ptr<const game::GameState> GameScreenModel::state() const
{
    // Null when no game is open; callers must test the result before reading it.
    return game() ? game()->getSnapshot() : nullptr;
}

void GameScreenModel::onPeers(const QList<net::PeerSummary>& peers)
{
    int connected = 0;
    for (const net::PeerSummary& peer : peers) {
        // Peers in any other state, such as still connecting, are listed but not counted.
        if (peer.connection == QLatin1String("connected"))
            ++connected;
    }
    m_connected = connected;
    if (m_table)
        m_table->setPeers(peers);
    Q_EMIT meshChanged();
}

void GameScreenModel::onState()
{
    const auto snapshot = state();
    if (!snapshot)
        return;
    // The board is refreshed on every game change too, because the owner's tracked cards can
    // change while the panel is open.
    showOwnersBoard();
    m_turn = turnDisplay(*snapshot, ownId());
    if (m_dice)
        m_dice->update(snapshot);
    if (m_identifyPanel)
        m_identifyPanel->setPlayers(otherPlayers());
    // m_kicked is set once and not cleared here, so the session is marked and the views are told a
    // single time, however many states follow.
    if (!m_kicked && snapshot->kicked.contains(ownId())) {
        m_kicked = true;
        m_session->markKicked();
        Q_EMIT kickedChanged();
    }
    Q_EMIT stateChanged();
}

QString GameScreenModel::playerName(const QString& id) const
{
    const auto snapshot = state();
    if (!snapshot)
        return id;
    // A seated player's current name comes first, then the name the game has recorded for the id,
    // and last the id itself, so the result is never blank for a known id.
    if (const game::PlayerState* player = snapshot->seated(id))
        return player->name;
    return snapshot->names.value(id, id);
}

// ---- top bar ---------------------------------------------------------------------------------

QString GameScreenModel::codeText() const
{
    return hideCode() ? GameTexts::hiddenCode() : m_request.room;
}

void GameScreenModel::setHideCode(bool on)
{
    if (storeFlag(m_hideCode, on))
        Q_EMIT hideCodeChanged();
}

int GameScreenModel::connectedCount() const
{
    // The mesh lists only the others, so this player is added: two connected peers make 3.
    return m_connected + 1;
}

void GameScreenModel::copyCode()
{
    // The real code is copied even while it is hidden; only the messages keep it off the screen.
    // When copying fails and the code is not hidden, the toast spells out code and link so that
    // they can be typed by hand.
    const bool copied = m_clipboard && m_clipboard(m_request.room);
    if (copied)
        m_toast->show(hideCode() ? GameTexts::copiedHidden() : GameTexts::copiedPrefix() + m_request.room);
    else if (hideCode())
        m_toast->show(GameTexts::copyFailedHidden());
    else
        m_toast->show(GameTexts::copyFailedPrefix() + m_request.room + QStringLiteral(" (")
                      + GameTexts::gameLinkPrefix() + m_request.room + QStringLiteral(")"));
}

void GameScreenModel::passTurn()
{
    if (game())
        game()->passTurn();
}

void GameScreenModel::passTurnByKey()
{
    // The shortcut acts only in the player's own turn and not after a kick, and confirms with a
    // toast; passTurn() hands the request straight to the game.
    if (!game() || !myTurn() || m_kicked)
        return;
    game()->passTurn();
    m_toast->show(GameTexts::turnPassed());
}

void GameScreenModel::randomFirstPlayer()
{
    if (game())
        game()->randomFirstPlayer();
}

bool GameScreenModel::micOn() const
{
    video::MediaSession* media = m_root.media();
    // Without media the switch reads as on, while toggleMic() does nothing; the camera pair below
    // behaves the same way.
    return media ? media->controller().prefs().micOn : true;
}

bool GameScreenModel::camOn() const
{
    video::MediaSession* media = m_root.media();
    return media ? media->controller().prefs().camOn : true;
}

void GameScreenModel::toggleMic()
{
    // Only the changed key is passed, here and in the camera setters.
    if (video::MediaSession* media = m_root.media())
        media->controller().setPrefs({{QStringLiteral("micOn"), !micOn()}});
}

void GameScreenModel::toggleCam()
{
    if (video::MediaSession* media = m_root.media())
        media->controller().setPrefs({{QStringLiteral("camOn"), !camOn()}});
}

int GameScreenModel::cameraRotation() const
{
    video::MediaSession* media = m_root.media();
    return media ? media->controller().prefs().rotation : 0;
}

void GameScreenModel::rotateCamera()
{
    if (video::MediaSession* media = m_root.media())
        media->controller().setPrefs({{QStringLiteral("rotation"), (cameraRotation() + 90) % 360}});
}

void GameScreenModel::identify(const QString& playerId, QPointF point, std::optional<recognition::Quad> drawn)
{
    if (!m_identify || playerId.isEmpty())
        return;
    // The flow is told whether the video is the player's own, and gets the outline only when one
    // was drawn; a plain click has just the point.
    m_identify->start(playerId, playerName(playerId), playerId == ownId(), point, drawn);
}

QVariant GameScreenModel::identifyMark() const
{
    const auto mark = m_identify ? m_identify->mark() : std::nullopt;
    // An invalid QVariant means there is no mark. A mark without an outline has an empty "quad"
    // list, so views can read the same keys either way.
    if (!mark)
        return {};
    QVariantList quad;
    if (mark->quad) {
        for (const QPointF& corner : *mark->quad)
            quad.append(corner);
    }
    return QVariantMap{{QStringLiteral("owner"), mark->owner},
                       {QStringLiteral("point"), mark->point},
                       {QStringLiteral("quad"), quad},
                       {QStringLiteral("busy"), mark->busy}};
}

void GameScreenModel::openCard(const QString& cardId, const QString& name)
{
    if (m_cardWindow)
        m_cardWindow->open(cardId, name);
}

void GameScreenModel::roll(int sides, int count)
{
    if (game())
        game()->roll(sides, count);
}

void GameScreenModel::leave()
{
    // The session is closed as left before the root drops the screen; the later teardown then
    // finds no session and close() returns at once.
    close(true);
    m_root.leave();
}

void GameScreenModel::backToLobby()
{
    // Unlike leave(), this does not close the session as left itself; the root takes the screen
    // down.
    m_root.leave();
}

QString GameScreenModel::layout() const
{
    const QString value = m_layout.text();
    // A stored value that is empty or unknown reads as "grid", so views get only names from
    // kLayouts.
    return kLayouts.contains(value) ? value : QStringLiteral("grid");
}

void GameScreenModel::setLayout(const QString& layout)
{
    if (!kLayouts.contains(layout) || layout == this->layout())
        return;
    m_layout.set(layout);
    if (m_table)
        m_table->setLayout(layout);
    Q_EMIT layoutChanged();
}

void GameScreenModel::setShowTracking(bool on)
{
    if (!storeFlag(m_showTracking, on))
        return;
    if (m_table)
        m_table->setShowTracking(on);
    Q_EMIT showTrackingChanged();
}

void GameScreenModel::setTrackCards(bool on)
{
    if (!storeFlag(m_trackCards, on))
        return;
    // The tracker starts or stops before the signals go out, so a view that reads trackingStatus()
    // on them asks a tracker that has had the change.
    followTracking();
    Q_EMIT trackCardsChanged();
    Q_EMIT ownAreasChanged();
}

void GameScreenModel::setDice3d(bool on)
{
    if (!storeFlag(m_dice3d, on))
        return;
    // With no overlay yet the value is only stored; open() applies it when it makes one.
    if (m_dice)
        m_dice->setDice3d(on);
    Q_EMIT dice3dChanged();
}

void GameScreenModel::setSaveSamples(bool on)
{
    if (!storeFlag(m_saveSamples, on))
        return;
    if (m_session && m_session->recognition())
        m_session->recognition()->configure(on);
    Q_EMIT saveSamplesChanged();
}

bool GameScreenModel::deckActive() const
{
    cards::DeckStore* decks = m_session ? m_session->decks() : nullptr;
    // Importing a deck is not enough: the deck-only switch must be on as well.
    return decks && decks->deck().has_value() && decks->deckOnly();
}

void GameScreenModel::setDiceCount(int count)
{
    // Out-of-range counts are pulled in rather than refused: 0 becomes 1 and 25 becomes 10.
    count = std::clamp(count, 1, 10);
    if (count == m_diceCount)
        return;
    m_diceCount = count;
    Q_EMIT diceCountChanged();
}

QString GameScreenModel::dieLabel(int sides) const
{
    const QString die = QStringLiteral("d") + QString::number(sides);
    // One die of 20 sides reads "d20", three of 6 sides read "3d6".
    return m_diceCount == 1 ? die : QString::number(m_diceCount) + die;
}

void GameScreenModel::rollDice(int sides)
{
    roll(sides, m_diceCount);
}

void GameScreenModel::setSidebarOpen(bool open)
{
    if (open == m_sidebarOpen)
        return;
    m_sidebarOpen = open;
    Q_EMIT sidebarChanged();
}

void GameScreenModel::setSidebarTab(int tab)
{
    // Tabs run from 0 to 2; other values are ignored, not clamped.
    if (tab == m_sidebarTab || tab < 0 || tab > 2)
        return;
    m_sidebarTab = tab;
    Q_EMIT sidebarChanged();
}

// ---- state read by the views -------------------------------------------------------------------

QString GameScreenModel::day() const
{
    const auto snapshot = state();
    // Empty while the game has neither day nor night.
    return snapshot && snapshot->day ? *snapshot->day : QString();
}

QString GameScreenModel::dayMenuText() const
{
    const QString now = day();
    if (now.isEmpty())
        return GameTexts::startDayNight();
    // The menu names the state it would switch to, so during "day" it offers "night".
    // advanceDayNight() makes the same choice; keep the two in step.
    return GameTexts::makeIt() + (now == QLatin1String("day") ? QStringLiteral("night") : QStringLiteral("day"));
}

QJsonArray GameScreenModel::otherPlayers() const
{
    QJsonArray list;
    const auto snapshot = state();
    if (!snapshot)
        return list;
    for (const game::PlayerState& player : snapshot->players) {
        // Players are listed in the state's order, without this one; onState() gives the list to
        // the identify panel for sharing a card.
        if (player.id != ownId())
            list.append(QJsonObject{{QStringLiteral("id"), player.id}, {QStringLiteral("name"), player.name}});
    }
    return list;
}

QStringList GameScreenModel::ownCommanders() const
{
    const auto snapshot = state();
    const game::PlayerState* me = snapshot ? snapshot->seated(ownId()) : nullptr;
    // Empty as well when this player has no seat.
    return me ? me->commanders : QStringList();
}

// ---- table menu --------------------------------------------------------------------------------

void GameScreenModel::randomizeSeats()
{
    if (game())
        game()->randomizeSeats();
}

void GameScreenModel::saveSeats(const QStringList& order)
{
    if (game())
        game()->setSeats(order);
}

void GameScreenModel::advanceDayNight()
{
    // With nothing set the first step is "day"; after that it alternates.
    if (game())
        game()->push(game::build::day(day() == QLatin1String("day") ? QStringLiteral("night") : QStringLiteral("day")));
}

void GameScreenModel::clearDayNight()
{
    // Pushing no value ends day and night altogether, which advanceDayNight() cannot do.
    if (game())
        game()->push(game::build::day(std::nullopt));
}

void GameScreenModel::newGame(double life)
{
    if (game())
        game()->newGame(life);
}

// ---- sidebar actions ---------------------------------------------------------------------------

void GameScreenModel::showCard(const QJsonObject& card)
{
    if (!game())
        return;
    // What goes to the table is the form made by cardToShare(), while the toast takes the name
    // from the full card.
    game()->push(cards::cardToShare(card));
    m_toast->show(GameTexts::showedToTable().arg(cards::cardText(card, QStringLiteral("name"))));
}

void GameScreenModel::showCardTo(const QJsonObject& card, const QJsonObject& player)
{
    if (!game())
        return;
    const QString id = player.value(QStringLiteral("id")).toString();
    // Without an id there is no one to send to, so neither card nor toast appears. A missing name
    // is looked up from the id.
    if (id.isEmpty())
        return;
    game()->showCardTo(cards::cardToShare(card), {id});
    const QString name = player.value(QStringLiteral("name")).toString();
    m_toast->show(GameTexts::showedTo().arg(cards::cardText(card, QStringLiteral("name")),
                                            name.isEmpty() ? playerName(id) : name));
}

void GameScreenModel::addToBoard(const QJsonObject& card)
{
    if (!game())
        return;
    const auto snapshot = state();
    // The placement depends on the player's board and on how many virtual cards they own already,
    // so these are counted before the new one is added: with two there, 2 is passed.
    int owned = 0;
    for (const QJsonValue& entry : snapshot->virtualCards) {
        if (entry.toObject().value(QStringLiteral("owner")).toString() == ownId())
            ++owned;
    }
    const QJsonObject placement = game::newVirtualCardPlacement(snapshot->boards.value(ownId()), owned);
    const QString name = cards::cardText(card, QStringLiteral("name"));
    const QString id = cards::cardText(card, QStringLiteral("id"));
    const QString image = cards::cardImage(card, cards::kImageNormal);
    // A missing id or picture is stored as JSON null instead of an empty string, so readers can
    // tell that there is none.
    game()->addVirtualCard(ownId(),
                           QJsonObject{{QStringLiteral("name"), name},
                                       {QStringLiteral("scryfall"), id.isEmpty() ? QJsonValue() : QJsonValue(id)},
                                       {QStringLiteral("img"), image.isEmpty() ? QJsonValue() : QJsonValue(image)}},
                           placement);
    m_toast->show(GameTexts::putOnBoard().arg(name));
}

void GameScreenModel::deckImported(const QString& name, int differentCards)
{
    m_toast->show(GameTexts::imported().arg(name).arg(differentCards));
}

void GameScreenModel::setCommanders(const QStringList& names)
{
    if (!game())
        return;
    game()->setCommanders(names);
    // Two names are shown joined, as "A + B".
    m_toast->show(GameTexts::yourCommander() + names.join(QStringLiteral(" + ")));
}

void GameScreenModel::deleteLine(const game::LogEntry& entry)
{
    if (!game())
        return;
    // A private line is removed by its single id and offers no way back; a shared one can stand
    // for several ids, which are retracted together.
    if (entry.isPrivate) {
        game()->forgetPrivate(entry.id());
        m_toast->show(GameTexts::removedPrivate());
        return;
    }
    // The ids are copied because the undo action runs later, when the entry passed in may be gone.
    // It retracts the same ids with false, which restores them.
    const QStringList ids = entry.ids();
    game()->retract(ids);
    m_toast->showRecord(GameTexts::deletedShared(), m_lifetime.guard([this, ids] {
        if (!game())
            return;
        game()->retract(ids, false);
        m_toast->show(GameTexts::restored());
    }));
}

} // namespace hl::app

namespace hl::app {

// keepSample() logs its failures under this category.
Q_LOGGING_CATEGORY(lcGameScreen, "hearthlark.game")

void GameScreenModel::makeTracker()
{
    // The tracker reaches the session only through these functions. The raw client pointer stays
    // good because close() destroys the tracker before the session.
    recognition::RecognitionClient* client = m_session->recognition();
    recognition::CardTracker::Dependencies deps;
    deps.status = [client] { return client->currentStatus(); };
    deps.ensure = [client] { client->ensure(); };
    deps.scan = [client](const std::shared_ptr<media::VideoTrack>& track, bool reset,
                         const std::vector<recognition::PlayArea>& areas, const std::optional<QStringList>& deck,
                         std::function<void(recognition::CardTracker::ScanAnswer)> done) {
        // Both results go through the one callback: the scan when it succeeded, its error
        // otherwise, so the tracker hears of either.
        client->scan(track.get(), reset, areas, deck, [done](const recognition::Outcome<recognition::ScanResult>& outcome) {
            if (outcome.ok())
                done(*outcome.value);
            else
                done(outcome.error);
        });
    };
    deps.video = [this] {
        // Null when there is no own video or the track is of another type.
        return m_session ? std::dynamic_pointer_cast<media::VideoTrack>(m_session->ownVideo()) : nullptr;
    };
    deps.areas = [this] { return playAreas(); };
    deps.deck = [this] {
        // No value when there is no deck store, which differs from an empty list of names.
        return m_session && m_session->decks() ? m_session->decks()->recognitionNames() : std::nullopt;
    };
    // Always answers, so the tracker's loop goes on; cards that can't be looked up count nothing.
    deps.mana = [this](const QJsonArray& board, std::function<void(cards::ManaSummary)> done) {
        cards::CardDatabaseClient* database = m_session ? m_session->cardDatabase() : nullptr;
        if (!database)
            return done({});
        database->manaOfBoard(board, this, [done](const cards::Answer<cards::ManaSummary>& answer) {
            done(answer.value.value_or(cards::ManaSummary{}));
        });
    };
    m_tracker = std::make_unique<recognition::CardTracker>(std::move(deps), *m_session->game(), m_root.clock());
    m_subscriptions += m_tracker->statusChanged.on([this](const recognition::TrackerStatus&) {
        Q_EMIT trackingStatusChanged();
    });
    // Applies the stored switch right away, so tracking that was left on starts with the table.
    followTracking();
}

void GameScreenModel::followTracking()
{
    // setTrackCards() can be called while no table is open; the value is stored by then and
    // makeTracker() picks it up.
    if (!m_tracker)
        return;
    if (trackCards())
        m_tracker->start();
    else
        m_tracker->stop();
}

void GameScreenModel::showOwnersBoard()
{
    if (!m_identifyPanel || !m_identify)
        return;
    const auto snapshot = state();
    const auto& open = m_identify->state();
    std::optional<QJsonObject> board;
    // No value goes to the panel when nothing is being identified or the owner has no board, which
    // clears a board shown earlier.
    if (snapshot && open && snapshot->boards.contains(open->owner))
        board = snapshot->boards.value(open->owner).toObject();
    m_identifyPanel->setTrackedBoard(board);
}

QVariantMap GameScreenModel::trackingStatus() const
{
    // Without a tracker the views still get a "state" of "off", so they need no null case.
    return m_tracker ? recognition::toJson(m_tracker->status()).toVariantMap()
                     : QVariantMap{{QStringLiteral("state"), QStringLiteral("off")}};
}

void GameScreenModel::untrack(const QString& playerId, const QVariant& card)
{
    // When the card yields no removal offer, nothing is sent.
    if (const auto offer = recognition::removeOffer(QJsonObject::fromVariantMap(card.toMap())))
        sendTrackingEdit(playerId, offer->edit, offer->successToast);
}

void GameScreenModel::sendTrackingEdit(const QString& owner, const recognition::TrackingEdit& edit,
                                       const QString& successToast)
{
    if (!m_session || !m_session->vision())
        return;
    // The edit is answered later, and the toast waits for it: the given text on success, the
    // tracking-lost text otherwise. With no session the edit is dropped without a message.
    m_session->vision()->edit(owner, edit, m_lifetime.guard([this, successToast](bool ok) {
        m_toast->show(ok ? successToast : recognition::trackingLostToast());
    }));
}

void GameScreenModel::keepSample(const recognition::RecognitionSample& sample)
{
    // samplesPath() may have to load the table module, so it is read here, before the work moves
    // to another thread.
    const samples::SampleStore store(m_root.samplesPath());
    auto report = m_lifetime.poster([this](const QString& error) {
        qCWarning(lcGameScreen) << "sample not saved:" << error;
        // Said once a game: the table goes on, only the samples are not kept.
        if (!std::exchange(m_sampleWarned, true))
            m_toast->show(QStringLiteral("Recognition samples aren't being saved: %1").arg(error));
    });
    // Writing happens on the thread pool so that a slow disk does not hold up the interface. Store
    // and sample are captured as copies because the caller's reference may end before the job
    // runs, and the job touches this model only through report.
    QThreadPool::globalInstance()->start([store, sample, report] {
        const auto stored = store.put(sample);
        if (const auto* error = std::get_if<samples::StoreError>(&stored))
            report(error->message);
    });
}

} // namespace hl::app
