/*
 * Exposes the lobby to QML as properties with change signals, plus invokable actions for its
 * buttons. Much of what QML reads is derived on each call from a few members, so those properties
 * borrow the signal of the value they depend on. A new dependency in such a getter therefore needs
 * its signal raised too, or bindings go stale.
 */
#pragma once

#include "core/identitystore.h"
#include "core/persistedsetting.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace hl::app {

class AppRootModel;

// The lobby's state and rules: the name, the game code, the server address, the rejoin candidate
// and the three ways into a game. Settings are read once when the lobby opens (when `root` is set)
// and written at every edit.
class LobbyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(hl::app::AppRootModel* root READ root WRITE setRoot NOTIFY rootChanged REQUIRED)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString signalUrl READ signalUrl WRITE setSignalUrl NOTIFY signalUrlChanged)
    Q_PROPERTY(QString defaultSignalUrl READ defaultSignalUrl CONSTANT)
    Q_PROPERTY(QString resetSignalText READ resetSignalText CONSTANT)
    Q_PROPERTY(bool showResetSignal READ showResetSignal NOTIFY signalUrlChanged)
    Q_PROPERTY(bool hideCode READ hideCode NOTIFY rootChanged)
    Q_PROPERTY(bool canJoin READ canJoin NOTIFY nameChanged)
    Q_PROPERTY(bool canJoinCode READ canJoinCode NOTIFY canJoinCodeChanged)
    Q_PROPERTY(bool hasRejoin READ hasRejoin NOTIFY rootChanged)
    Q_PROPERTY(QString rejoinText READ rejoinText NOTIFY rootChanged)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    static constexpr int kMaxNameLength = 32;
    // Compared with the normalized code, so characters that normalizing drops do not count: "ab-"
    // has two.
    static constexpr int kMinCodeLength = 4;
    // 12 x 3,600,000 ms; the comparison is strict.
    static constexpr qint64 kRejoinWindowMs = 43'200'000; // 12 hours

    explicit LobbyModel(QObject* parent = nullptr);
    ~LobbyModel() override;

    [[nodiscard]] AppRootModel* root() const { return m_root; }
    void setRoot(AppRootModel* root);

    [[nodiscard]] QString name() const;
    void setName(const QString& name);
    [[nodiscard]] QString code() const { return m_code; }
    void setCode(const QString& text);
    [[nodiscard]] QString signalUrl() const;
    void setSignalUrl(const QString& url);
    [[nodiscard]] static QString defaultSignalUrl();
    [[nodiscard]] static QString resetSignalText();
    // Follows the typed address exactly: even an added trailing space makes it differ from the
    // default and shows the reset.
    [[nodiscard]] bool showResetSignal() const { return signalUrl() != defaultSignalUrl(); }
    [[nodiscard]] bool hideCode() const { return m_hideCode; }
    // Trims for the test only. A name of spaces does not allow joining, while the stored name
    // keeps its spaces.
    [[nodiscard]] bool canJoin() const { return !name().trimmed().isEmpty(); }
    [[nodiscard]] bool canJoinCode() const { return canJoin() && m_code.size() >= kMinCodeLength; }
    [[nodiscard]] bool hasRejoin() const { return m_rejoin.has_value(); }
    [[nodiscard]] QString rejoinText() const;
    [[nodiscard]] static int maxNameLength() { return kMaxNameLength; }

    Q_INVOKABLE void createGame();
    Q_INVOKABLE void joinCode();
    Q_INVOKABLE void rejoin();
    Q_INVOKABLE void resetSignalUrl();

Q_SIGNALS:
    void rootChanged();
    void nameChanged();
    void codeChanged();
    void signalUrlChanged();
    void canJoinCodeChanged();

private:
    void join(const QString& room);

    // Not owned. setRoot() alone changes it, and accepts null, which empties the lobby.
    AppRootModel* m_root = nullptr;
    // Both settings are null exactly while there is no root; the getters then fall back to an
    // empty name and the default address.
    std::unique_ptr<PersistedSetting> m_name;
    std::unique_ptr<PersistedSetting> m_signalUrl;
    // Holds normalized text, except when setRoot() takes it straight from the root's start room.
    QString m_code;
    bool m_hideCode = false;
    // Chosen once in setRoot() and not re-checked, so an offer stays while the lobby is open.
    std::optional<IdentityRecord> m_rejoin;
};

} // namespace hl::app
