/*
 * Turns lobby edits into persisted settings and a join request to the root model. setRoot() loads
 * the whole state and then notifies; the setters write through at once; createGame(), joinCode()
 * and rejoin() differ only in the room they pass to join(). Without a root there are no settings,
 * so edits of the name and address are dropped and joining does nothing.
 */
#include "app/lobbymodel.h"

#include "app/approotmodel.h"
#include "app/apptexts.h"
#include "core/clock.h"
#include "core/randomstrings.h"
#include "core/settingkeys.h"

namespace hl::app {

LobbyModel::LobbyModel(QObject* parent) : QObject(parent)
{
    // canJoinCode depends on both the name and the code, so either change must announce it.
    connect(this, &LobbyModel::nameChanged, this, &LobbyModel::canJoinCodeChanged);
    connect(this, &LobbyModel::codeChanged, this, &LobbyModel::canJoinCodeChanged);
}

LobbyModel::~LobbyModel() = default;

void LobbyModel::setRoot(AppRootModel* root)
{
    if (root == m_root)
        return;
    m_root = root;
    m_name.reset();
    m_signalUrl.reset();
    m_rejoin.reset();
    m_hideCode = false;
    m_code.clear();
    if (m_root) {
        KeyValueStore& store = m_root->localStore();
        m_name = std::make_unique<PersistedSetting>(store, settings::kPlayerName);
        m_signalUrl = std::make_unique<PersistedSetting>(store, settings::kSignalUrl);
        m_hideCode = PersistedSetting(store, settings::kHideCode).flag();
        m_code = m_root->startRoom();
        // The candidate is fixed when the lobby opens.
        if (auto last = m_root->identities().lastFreeIdentity()) {
            // An identity last seen 11 hours ago is offered, one of exactly 12 hours is not. One
            // that was left, was voted out or has no room never is.
            const qint64 age = m_root->clock().nowMs() - last->at;
            if (!last->left && !last->kicked && age < kRejoinWindowMs && !last->room.isEmpty())
                m_rejoin = last;
        }
    }
    // Sent after all fields are loaded, so no binding sees a half-filled lobby.
    Q_EMIT rootChanged();
    Q_EMIT nameChanged();
    Q_EMIT codeChanged();
    Q_EMIT signalUrlChanged();
}

QString LobbyModel::name() const
{
    return m_name ? m_name->text() : QString();
}

void LobbyModel::setName(const QString& name)
{
    if (!m_name)
        return;
    const QString limited = name.left(kMaxNameLength);
    // Equal text is not enough to skip the write: if the stored value is not a string, it is still
    // replaced by one.
    if (limited == m_name->text() && m_name->value().isString())
        return;
    m_name->set(limited); // stored as typed, untrimmed
    Q_EMIT nameChanged();
}

void LobbyModel::setCode(const QString& text)
{
    const QString normalized = normalizeGameCode(text);
    // Notify even when the normalized code is unchanged, so a field that holds the raw edit
    // ("ab-") is put back to the normalized text ("AB").
    m_code = normalized;
    Q_EMIT codeChanged();
}

QString LobbyModel::signalUrl() const
{
    return m_signalUrl ? m_signalUrl->text() : defaultSignalUrl();
}

void LobbyModel::setSignalUrl(const QString& url)
{
    if (!m_signalUrl || (url == m_signalUrl->text() && m_signalUrl->value().isString()))
        return;
    m_signalUrl->set(url); // stored as typed, untrimmed
    Q_EMIT signalUrlChanged();
}

QString LobbyModel::defaultSignalUrl()
{
    return settings::defaultSignalUrl();
}

QString LobbyModel::resetSignalText()
{
    return AppTexts::resetPrefix() + defaultSignalUrl();
}

QString LobbyModel::rejoinText() const
{
    if (!m_rejoin)
        return {};
    // With codes hidden, the room must not show up here either.
    return AppTexts::rejoinPrefix() + (m_hideCode ? AppTexts::rejoinHidden() : AppTexts::rejoinGamePrefix() + m_rejoin->room);
}

void LobbyModel::createGame()
{
    join(newGameCode());
}

void LobbyModel::joinCode()
{
    // Checks the length only; canJoinCode also asks for a name.
    if (m_code.size() >= kMinCodeLength)
        join(m_code);
}

void LobbyModel::rejoin()
{
    if (m_rejoin)
        join(m_rejoin->room);
}

void LobbyModel::resetSignalUrl()
{
    setSignalUrl(defaultSignalUrl());
}

void LobbyModel::join(const QString& room)
{
    if (m_root)
        m_root->joinAsTyped(room, name(), signalUrl());
}

} // namespace hl::app
