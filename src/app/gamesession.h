#pragma once

#include "app/joinrequest.h"
#include "core/clock.h"
#include "core/emitter.h"
#include "core/lifetime.h"
#include "recognition/recognitionclient.h"

#include <QString>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace hl {
class HostHttp;
class IdentityStore;
class KeyValueStore;
} // namespace hl

namespace hl::cards {
class CardDatabaseClient;
class CardPictureCache;
class DeckImporter;
class DeckServiceClient;
class DeckStore;
} // namespace hl::cards

namespace hl::game {
class GameDocument;
}

namespace hl::media {
class MediaTrack;
}

namespace hl::video {
class MediaController;
}

namespace hl::net {
class PeerMesh;
class RtcFactory;
} // namespace hl::net

namespace hl::recognition {
class VisionService;
}

namespace hl::app {

class MeshLink;

// The composition root of one table: everything one join request builds, owned for as long as
// the player sits at the table. The game screen's views read it; the headless peer of
// hearthlark-tool uses it with no views, so the program and the tool build a table the same way.
//
// Opening builds, in this order, the peer mesh (which owns the signaling client), the game
// document, then the recognition client and the vision service, starts the mesh, records the room identity
// and claims it at once and every 3000 ms. Closing releases the claim and takes everything down in
// reverse order. GUI thread only.
class GameSession final : public Emitter {
public:
    struct Parts {
        explicit Parts(IdentityStore& identities, Clock& clock = SystemClock::instance())
            : identities(identities), clock(clock)
        {
        }

        IdentityStore& identities;
        Clock& clock;
        // The card services are built only with a network (the program's views need them).
        QNetworkAccessManager* network = nullptr;
        KeyValueStore* local = nullptr; // the imported deck
        HostHttp* hostHttp = nullptr; // the deck services
        // libwebrtc; null gives the mesh a factory of its own.
        std::shared_ptr<net::RtcFactory> rtc;
        // Loopback-only tables (tests, demos): no STUN or TURN servers.
        bool noIceServers = false;
        // A fixed peer id (the headless tool); empty takes the room's id from the identity store.
        QString peerId;
        // Makes the recognition worker when recognition is first needed; none leaves card
        // recognition unavailable (the headless peer).
        recognition::RecognitionClient::WorkerFactory recognitionWorker;
    };

    GameSession(JoinRequest request, Parts parts);
    ~GameSession() override;

    // Builds and starts the table; an error text, and nothing started, when the signaling address
    // is unusable. Opens at most once.
    [[nodiscard]] std::optional<QString> open();
    // Takes the table down; `left` marks the room identity as left on purpose (the "Leave" button),
    // so the lobby does not offer to rejoin it. Also run by the destructor, without `left`.
    void close(bool left = false);

    [[nodiscard]] const JoinRequest& request() const { return m_request; }
    [[nodiscard]] const QString& peerId() const { return m_peerId; }
    [[nodiscard]] bool isOpen() const { return m_open; }

    // Null before open() and after close().
    [[nodiscard]] net::PeerMesh* mesh() const { return m_mesh.get(); }
    [[nodiscard]] game::GameDocument* game() const { return m_game.get(); }
    [[nodiscard]] cards::CardDatabaseClient* cardDatabase() const { return m_cardDatabase.get(); }
    [[nodiscard]] cards::CardPictureCache* pictures() const { return m_pictures.get(); }
    [[nodiscard]] cards::DeckStore* decks() const { return m_decks.get(); }
    [[nodiscard]] cards::DeckImporter* importer() const { return m_importer.get(); }
    [[nodiscard]] recognition::RecognitionClient* recognition() const { return m_recognition.get(); }
    [[nodiscard]] recognition::VisionService* vision() const { return m_vision.get(); }

    // The own tracks the mesh sends; none stops sending that kind. Kept across open().
    void setOwnVideo(std::shared_ptr<media::MediaTrack> track);
    void setOwnAudio(std::shared_ptr<media::MediaTrack> track);
    [[nodiscard]] const std::shared_ptr<media::MediaTrack>& ownVideo() const { return m_video; }
    [[nodiscard]] const std::shared_ptr<media::MediaTrack>& ownAudio() const { return m_audio; }
    // Sends the controller's final (upright, straightened) video and the chosen microphone, now
    // and whenever either changes, until close(). The controller outlives the session.
    void followMedia(video::MediaController& media);

    // Marks the room identity as removed by vote, so the lobby does not offer it again.
    void markKicked();

private:
    void renewClaim();

    const JoinRequest m_request;
    Parts m_parts;
    QString m_peerId;
    bool m_open = false;
    bool m_closed = false;
    Clock::TimerId m_claimTimer = 0;
    std::shared_ptr<media::MediaTrack> m_video;
    std::shared_ptr<media::MediaTrack> m_audio;
    Subscriptions m_media;

    std::unique_ptr<cards::CardDatabaseClient> m_cardDatabase;
    std::unique_ptr<cards::CardPictureCache> m_pictures;
    std::unique_ptr<cards::DeckStore> m_decks;
    std::unique_ptr<cards::DeckServiceClient> m_deckServices;
    std::unique_ptr<cards::DeckImporter> m_importer;
    std::unique_ptr<net::PeerMesh> m_mesh;
    std::unique_ptr<MeshLink> m_link;
    std::unique_ptr<game::GameDocument> m_game;
    std::unique_ptr<recognition::RecognitionClient> m_recognition;
    std::unique_ptr<recognition::VisionService> m_vision;
    Lifetime m_lifetime;
};

} // namespace hl::app
