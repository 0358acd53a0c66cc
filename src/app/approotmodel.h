#pragma once

#include "app/joinrequest.h"
#include "app/tablemodule.h"

#include <functional>
#include <memory>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace hl {
class Clock;
class IdentityStore;
class KeyValueStore;
} // namespace hl

namespace hl::video {
class MediaBackend;
class MediaSession;
} // namespace hl::video

namespace hl::net {
class RtcFactory;
}

namespace hl::app {

class GameScreenModel;

// The platform services the interface calls; the host provides them.
class HostServices {
public:
    virtual ~HostServices() = default;
    [[nodiscard]] virtual QString version() const = 0;
    // Opens mailto:, tel:, http: and https: addresses with the system's handler; false for others.
    virtual bool openAddress(const QUrl& url) = 0;
    // Ends the program and starts it again.
    virtual void restart() = 0;
    // Throws the interface away and builds it anew; settings and the window stay.
    virtual void reloadInterface() = 0;
};

// The top of the interface, built afresh at every load of it: which screen shows (the lobby, or
// the game for the current join request), the failure that replaced everything by the error
// screen, and the stores and services the views read. Lives on the GUI thread.
class AppRootModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the host")

    Q_PROPERTY(bool inGame READ inGame NOTIFY joinChanged)
    Q_PROPERTY(QString room READ room NOTIFY joinChanged)
    Q_PROPERTY(QString playerName READ playerName NOTIFY joinChanged)
    Q_PROPERTY(QString signalUrl READ signalUrl NOTIFY joinChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QUrl rootSource READ rootSource WRITE setRootSource NOTIFY rootSourceChanged)
    // The camera and microphone (a MediaSession), open for the whole run across lobby and game
    // once started; null until then. Typed as QObject so that the lobby does not link the media.
    Q_PROPERTY(QObject* media READ mediaObject NOTIFY mediaChanged)
    // The open table's screen (a GameScreenModel); null in the lobby.
    Q_PROPERTY(QObject* game READ gameObject NOTIFY joinChanged)

public:
    using MediaBackendFactory = std::function<std::unique_ptr<video::MediaBackend>()>;

    struct Services {
        KeyValueStore& local;
        KeyValueStore& window;
        Clock& clock;
        HostServices& host;
        // The address the program was started with (a game link), or empty.
        QUrl startAddress;
        // The platform the media opens on; Qt Multimedia when not given.
        MediaBackendFactory mediaBackend = {};
        // Tables on one machine (tests, demos): only loopback candidates and no STUN or TURN.
        bool loopbackOnly = false;
        // libwebrtc; made at the first join when null.
        std::shared_ptr<net::RtcFactory> rtc = {};
        // The recognition samples file and where exports are saved; the program's data folder
        // and the user's downloads folder when empty.
        QString samplesPath = {};
        QString downloadsFolder = {};
        // Makes each table's recognition worker; the real one on its own thread when not given.
        TableModule::RecognitionWorkerFactory recognitionWorker = {};
        // Loads the media, the tables and their views; asked once, at the first need of them.
        TableModuleLoader tables = {};
    };

    explicit AppRootModel(Services services, QObject* parent = nullptr);
    ~AppRootModel() override;

    [[nodiscard]] bool inGame() const { return m_join.has_value(); }
    [[nodiscard]] QString room() const { return m_join ? m_join->room : QString(); }
    [[nodiscard]] QString playerName() const { return m_join ? m_join->name : QString(); }
    [[nodiscard]] QString signalUrl() const { return m_join ? m_join->signalUrl : QString(); }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage; }
    // "v" and the version, or empty when the host gives none.
    [[nodiscard]] QString versionText() const;
    [[nodiscard]] QUrl rootSource() const { return m_rootSource; }
    void setRootSource(const QUrl& url);

    [[nodiscard]] KeyValueStore& localStore() const { return m_services.local; }
    [[nodiscard]] Clock& clock() const { return m_services.clock; }
    [[nodiscard]] IdentityStore& identities() const { return *m_identities; }
    // Defined with the table module: only code that links it reads these two.
    [[nodiscard]] video::MediaSession* media() const;
    [[nodiscard]] GameScreenModel* game() const;
    [[nodiscard]] QObject* mediaObject() const { return m_media; }
    [[nodiscard]] QObject* gameObject() const { return m_game; }
    [[nodiscard]] const MediaBackendFactory& mediaBackend() const { return m_services.mediaBackend; }
    // The media, tables and views, loaded at the first call; null (and the error screen shown)
    // when they cannot be loaded.
    [[nodiscard]] TableModule* tables();
    // Opens the camera, the microphone and the media platform under them; the host calls it once
    // the interface is on screen, so the first frame waits for none of them. Later calls do nothing.
    void startMedia();
    // The start address's `room`, normalized, or empty.
    [[nodiscard]] QString startRoom() const;
    [[nodiscard]] std::optional<JoinRequest> joinRequest() const { return m_join; }
    [[nodiscard]] bool loopbackOnly() const { return m_services.loopbackOnly; }
    [[nodiscard]] QString samplesPath();
    [[nodiscard]] QString downloadsFolder() const { return m_services.downloadsFolder; }
    // libwebrtc, made at the first join and kept for the run.
    [[nodiscard]] std::shared_ptr<net::RtcFactory> rtcFactory();
    [[nodiscard]] TableModule::RecognitionWorkerFactory recognitionWorker();
    // For the tables joined from now on (tests hand in a worker of their own).
    void setRecognitionWorker(TableModule::RecognitionWorkerFactory factory)
    {
        m_services.recognitionWorker = std::move(factory);
    }

    void join(const JoinRequest& request);
    // Joins as the lobby does when the name is typed and the code submitted: the name is stored as
    // given, the code normalized, and the signaling address is the lobby's when none is given.
    // False when the code or the name is unusable.
    bool joinAsTyped(const QString& code, const QString& name, const QString& signalUrl = {});
    Q_INVOKABLE void leave();
    // Replaces the whole interface by the error screen with this message.
    Q_INVOKABLE void fail(const QString& message);
    Q_INVOKABLE void reload();
    Q_INVOKABLE bool openExternal(const QString& url);
    // The load errors of a view file, for the error screen.
    Q_INVOKABLE QString componentErrors(const QUrl& url) const;

Q_SIGNALS:
    void joinChanged();
    void errorMessageChanged();
    void rootSourceChanged();
    void mediaChanged();

private:
    void closeGame();

    Services m_services;
    std::unique_ptr<IdentityStore> m_identities;
    TableModule* m_tables = nullptr;
    QObject* m_media = nullptr; // a MediaSession, a child: goes with the root
    std::optional<JoinRequest> m_join;
    QObject* m_game = nullptr; // a GameScreenModel, a child while a table is open
    std::shared_ptr<net::RtcFactory> m_rtc;
    QString m_errorMessage;
    QUrl m_rootSource;
};

} // namespace hl::app
