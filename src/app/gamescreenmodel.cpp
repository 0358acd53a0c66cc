#include "app/gamescreenmodel.h"

#include "app/approotmodel.h"
#include "app/gamescreentexts.h"
#include "app/statustoast.h"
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
#include "ui/theme.h"
#include "video/mediacontroller.h"
#include "video/mediasession.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkAccessManager>

#include <algorithm>

namespace hl::app {

namespace {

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
    if (on == setting.flag())
        return false;
    setting.set(on);
    return true;
}

QString formatNumber(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace

TurnDisplay turnDisplay(const game::GameState& state, const QString& ownId)
{
    TurnDisplay display;
    if (state.turn.number <= 0)
        return display;
    display.started = true;
    display.heading = GameTexts::turnPrefix() + formatNumber(state.turn.number);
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
    close();
}

std::optional<QString> GameScreenModel::open()
{
    if (m_session)
        return std::nullopt;
    m_network = std::make_unique<QNetworkAccessManager>();
    m_hostHttp = std::make_unique<HostHttp>(*m_network, cards::DeckServiceClient::Config::fromEnvironment().scope());
    GameSession::Parts parts(m_root.identities(), m_root.clock());
    parts.network = m_network.get();
    parts.local = &m_root.localStore();
    parts.hostHttp = m_hostHttp.get();
    parts.rtc = m_root.rtcFactory();
    parts.noIceServers = m_root.loopbackOnly();
    m_session = std::make_unique<GameSession>(m_request, std::move(parts));
    if (auto error = m_session->open()) {
        m_session.reset();
        return error;
    }

    // The camera opens after the first frame: a table joined from the command line meets it later.
    attachMedia();
    connect(&m_root, &AppRootModel::mediaChanged, this, &GameScreenModel::attachMedia);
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
        m_cardServices = new cards::CardServices(cardParts, this);
        m_cardWindow = new cards::CardWindowModel(*m_cardServices, this);
    }
    m_log = new gamelog::GameLogModel(*m_session->game(), ownId(), m_root.localStore(), this);
    m_log->setOnCard([this](const std::optional<QString>& cardId, const QString& name) {
        openCard(cardId.value_or(QString()), name);
    });
    m_log->setOnDelete([this](const game::LogEntry& entry) { deleteLine(entry); });
    m_dice = new dice::DiceOverlayModel({m_root.clock(), {}, {}, {}}, this);
    m_dice->setDice3d(dice3d());
    m_signalStatus = mesh.status();
    onState();
    Q_EMIT readyChanged();
    Q_EMIT deckActiveChanged();
    return std::nullopt;
}

void GameScreenModel::attachMedia()
{
    video::MediaSession* media = m_root.media();
    if (!m_session || media == m_media)
        return;
    m_mediaSubscriptions.clear();
    if (m_media) {
        m_media->holdExposure(false);
        disconnect(m_media, nullptr, this, nullptr);
    }
    m_media = media;
    if (!media)
        return;
    makeTable();
    connect(media, &video::MediaSession::tracksChanged, this, [this] {
        if (m_table && m_media)
            m_table->setOwnVideo(m_media->video());
    });
    m_session->followMedia(media->controller());
    media->holdExposure(true);
    m_mediaSubscriptions += media->controller().prefsChanged.on([this] { Q_EMIT mediaPrefsChanged(); });
    Q_EMIT mediaPrefsChanged();
}

void GameScreenModel::makeTable()
{
    if (m_table || !m_media || !game())
        return;
    m_table = new table::TableModel(*game(), m_media->coalescer(), ownId(), this);
    m_table->setCardServices(m_cardServices);
    m_table->setLayout(layout());
    m_table->setShowTracking(showTracking());
    m_table->setOwnVideo(m_media->video());
    m_table->setPeers(m_session->mesh()->list());
    connect(m_table, &table::TableModel::cardRequested, this, &GameScreenModel::openCard);
    Q_EMIT tableChanged();
}

void GameScreenModel::close(bool left)
{
    if (!m_session || m_closing)
        return;
    // The views go first (they show nothing once the screen is not ready), then the models that
    // follow the game; the session then releases the claim and takes recognition, the game and the
    // mesh down in that order.
    m_closing = true;
    Q_EMIT readyChanged();
    disconnect(&m_root, &AppRootModel::mediaChanged, this, &GameScreenModel::attachMedia);
    m_subscriptions.clear();
    m_mediaSubscriptions.clear();
    if (m_media) {
        disconnect(m_media, nullptr, this, nullptr);
        m_media->holdExposure(false);
    }
    m_media = nullptr;
    delete std::exchange(m_table, nullptr);
    delete std::exchange(m_log, nullptr);
    delete std::exchange(m_cardWindow, nullptr);
    delete std::exchange(m_dice, nullptr);
    delete std::exchange(m_cardServices, nullptr);
    Q_EMIT tableChanged();
    m_session->close(left);
    m_session.reset();
    m_hostHttp.reset();
    m_network.reset();
    m_closing = false;
}

std::shared_ptr<const game::GameState> GameScreenModel::state() const
{
    return game() ? game()->getSnapshot() : nullptr;
}

void GameScreenModel::onPeers(const QList<net::PeerSummary>& peers)
{
    int connected = 0;
    for (const net::PeerSummary& peer : peers) {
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
    m_turn = turnDisplay(*snapshot, ownId());
    if (m_dice)
        m_dice->update(snapshot);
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
    return m_connected + 1;
}

void GameScreenModel::copyCode()
{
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
    return media ? media->controller().prefs().micOn : true;
}

bool GameScreenModel::camOn() const
{
    video::MediaSession* media = m_root.media();
    return media ? media->controller().prefs().camOn : true;
}

void GameScreenModel::toggleMic()
{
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
    close(true);
    m_root.leave();
}

void GameScreenModel::backToLobby()
{
    m_root.leave();
}

QString GameScreenModel::layout() const
{
    const QString value = m_layout.text();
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
    if (storeFlag(m_trackCards, on))
        Q_EMIT trackCardsChanged();
}

void GameScreenModel::setDice3d(bool on)
{
    if (!storeFlag(m_dice3d, on))
        return;
    if (m_dice)
        m_dice->setDice3d(on);
    Q_EMIT dice3dChanged();
}

void GameScreenModel::setSaveSamples(bool on)
{
    if (storeFlag(m_saveSamples, on))
        Q_EMIT saveSamplesChanged();
}

bool GameScreenModel::deckActive() const
{
    cards::DeckStore* decks = m_session ? m_session->decks() : nullptr;
    return decks && decks->deck().has_value() && decks->deckOnly();
}

void GameScreenModel::setDiceCount(int count)
{
    count = std::clamp(count, 1, 10);
    if (count == m_diceCount)
        return;
    m_diceCount = count;
    Q_EMIT diceCountChanged();
}

QString GameScreenModel::dieLabel(int sides) const
{
    const QString die = QStringLiteral("d") + QString::number(sides);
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
    if (tab == m_sidebarTab || tab < 0 || tab > 2)
        return;
    m_sidebarTab = tab;
    Q_EMIT sidebarChanged();
}

// ---- state read by the views -------------------------------------------------------------------

QString GameScreenModel::day() const
{
    const auto snapshot = state();
    return snapshot && snapshot->day ? *snapshot->day : QString();
}

QString GameScreenModel::dayMenuText() const
{
    const QString now = day();
    if (now.isEmpty())
        return GameTexts::startDayNight();
    return GameTexts::makeIt() + (now == QLatin1String("day") ? QStringLiteral("night") : QStringLiteral("day"));
}

QJsonArray GameScreenModel::otherPlayers() const
{
    QJsonArray list;
    const auto snapshot = state();
    if (!snapshot)
        return list;
    for (const game::PlayerState& player : snapshot->players) {
        if (player.id != ownId())
            list.append(QJsonObject{{QStringLiteral("id"), player.id}, {QStringLiteral("name"), player.name}});
    }
    return list;
}

QStringList GameScreenModel::ownCommanders() const
{
    const auto snapshot = state();
    const game::PlayerState* me = snapshot ? snapshot->seated(ownId()) : nullptr;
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
    if (game())
        game()->push(game::build::day(day() == QLatin1String("day") ? QStringLiteral("night") : QStringLiteral("day")));
}

void GameScreenModel::clearDayNight()
{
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
    game()->push(cards::cardToShare(card));
    m_toast->show(GameTexts::showedToTable().arg(cards::cardText(card, QStringLiteral("name"))));
}

void GameScreenModel::showCardTo(const QJsonObject& card, const QJsonObject& player)
{
    if (!game())
        return;
    const QString id = player.value(QStringLiteral("id")).toString();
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
    int owned = 0;
    for (const QJsonValue& entry : snapshot->virtualCards) {
        if (entry.toObject().value(QStringLiteral("owner")).toString() == ownId())
            ++owned;
    }
    const QJsonObject placement = game::newVirtualCardPlacement(snapshot->boards.value(ownId()), owned);
    const QString name = cards::cardText(card, QStringLiteral("name"));
    const QString id = cards::cardText(card, QStringLiteral("id"));
    const QString image = cards::cardImage(card, cards::kImageNormal);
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
    m_toast->show(GameTexts::yourCommander() + names.join(QStringLiteral(" + ")));
}

void GameScreenModel::deleteLine(const game::LogEntry& entry)
{
    if (!game())
        return;
    if (entry.isPrivate) {
        game()->forgetPrivate(entry.id());
        m_toast->show(GameTexts::removedPrivate());
        return;
    }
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
