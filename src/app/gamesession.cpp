/*
 * Builds one table's objects from a join request, keeps its identity claim alive and takes
 * everything down again. Control runs from open() through the renewClaim() timer to close(), and
 * two flags guard that path: m_open means the mesh started, m_closed means the session is spent.
 * Many of the parts hold references to earlier ones, so the order of construction and of the
 * resets matters. Own media tracks may arrive before or after open(), because they are stored here
 * as well as handed to the mesh.
 */
#include "app/gamesession.h"

#include "app/meshlink.h"
#include "cards/carddatabaseclient.h"
#include "cards/cardpicturecache.h"
#include "cards/deckimporter.h"
#include "cards/deckserviceclient.h"
#include "cards/deckstore.h"
#include "core/identitystore.h"
#include "game/gamedocument.h"
#include "media/mediatrack.h"
#include "media/videotrack.h"
#include "net/peermesh.h"
#include "recognition/modelsurl.h"
#include "recognition/visionservice.h"
#include "video/mediacontroller.h"

#include <QJsonArray>
#include <QJsonObject>

namespace hl::app {

GameSession::GameSession(JoinRequest request, Parts parts) : m_request(std::move(request)), m_parts(std::move(parts))
{
}

GameSession::~GameSession()
{
    // Does nothing when the session was closed before; otherwise the identity is released without
    // the "left" mark.
    close();
}

std::optional<QString> GameSession::open()
{
    if (m_open || m_closed)
        return std::nullopt;
    // Settled first, because the seat secret, the mesh, the game and the vision service below all
    // take this id.
    m_peerId = m_parts.peerId.isEmpty() ? m_parts.identities.peerIdForRoom(m_request.room) : m_parts.peerId;

    if (m_parts.network) {
        m_cardDatabase = std::make_unique<cards::CardDatabaseClient>(*m_parts.network, m_parts.clock);
        m_pictures = std::make_unique<cards::CardPictureCache>(*m_parts.network);
        if (m_parts.local)
            m_decks = std::make_unique<cards::DeckStore>(*m_parts.local);
        // The importer refers to both the card database and the deck services, so it exists only
        // when there is a network and a host HTTP as well.
        if (m_parts.hostHttp) {
            m_deckServices = std::make_unique<cards::DeckServiceClient>(*m_parts.hostHttp, m_parts.clock);
            m_importer = std::make_unique<cards::DeckImporter>(*m_cardDatabase, *m_deckServices, m_parts.clock);
        }
    }

    net::PeerMesh::Options options;
    options.clock = &m_parts.clock;
    options.rtc = m_parts.rtc;
    if (m_parts.noIceServers)
        options.baseIceServers = QJsonArray{};
    // Kept with the identity, so that this peer id's seat comes back after a crash or a restart.
    const QString seatSecret = m_parts.identities.seatSecretFor(m_peerId);
    options.seatSecret = seatSecret;
    m_mesh = std::make_unique<net::PeerMesh>(m_request.signalUrl, m_request.room, m_peerId, m_request.name, options);
    m_link = std::make_unique<MeshLink>(*m_mesh);
    m_game = std::make_unique<game::GameDocument>(*m_link, m_peerId, m_request.name, m_parts.clock);
    m_recognition = std::make_unique<recognition::RecognitionClient>(recognition::modelsUrl(m_request.signalUrl),
                                                                     m_parts.recognitionWorker);
    // Both callbacks read the members when they are called, so a track swapped in later by
    // setOwnVideo() is picked up. The cast gives null when there is no track or it is not a
    // VideoTrack.
    m_vision = std::make_unique<recognition::VisionService>(recognition::VisionService::Parts{
        *m_link, *m_recognition, m_peerId, [this] { return std::dynamic_pointer_cast<media::VideoTrack>(m_video); },
        [this] { return m_decks ? m_decks->recognitionNames() : std::nullopt; }, m_parts.clock});
    // Tracks set before open() could only be stored; they reach the new mesh here, before it
    // starts.
    if (m_video)
        m_mesh->setTrack(media::TrackKind::Video, m_video);
    if (m_audio)
        m_mesh->setTrack(media::TrackKind::Audio, m_audio);

    if (auto error = m_mesh->start()) {
        // Users go before what they refer to: vision before recognition and link, game before
        // link, link before mesh. m_open stays false, so a later close() leaves the identity store
        // alone.
        m_vision.reset();
        m_recognition.reset();
        m_game->dispose();
        m_game.reset();
        m_link.reset();
        m_mesh.reset();
        return error;
    }
    m_open = true;

    // Written only after the mesh has started, so a failed open() does not remember the room.
    IdentityRecord record;
    record.room = m_request.room;
    record.peerId = m_peerId;
    record.name = m_request.name;
    record.at = m_parts.clock.nowMs();
    record.secret = seatSecret;
    m_parts.identities.remember(record);
    m_parts.identities.claim(m_peerId);
    m_claimTimer = m_parts.clock.callAfter(IdentityStore::kRenewIntervalMs, m_lifetime.guard([this] { renewClaim(); }));
    return std::nullopt;
}

void GameSession::renewClaim()
{
    // This timer has fired; clearing its id keeps close() from cancelling a spent one.
    m_claimTimer = 0;
    if (!m_open)
        return;
    m_parts.identities.claim(m_peerId);
    // Refreshes the time from which the lobby measures its rejoin window, so the window runs from
    // the last renewal, not from joining.
    m_parts.identities.update(m_peerId, {{QStringLiteral("at"), double(m_parts.clock.nowMs())}});
    m_claimTimer = m_parts.clock.callAfter(IdentityStore::kRenewIntervalMs, m_lifetime.guard([this] { renewClaim(); }));
}

void GameSession::close(bool left)
{
    if (m_closed)
        return;
    // Set before the teardown, so a nested call returns at once and open() refuses from here on.
    m_closed = true;
    if (m_claimTimer != 0) {
        m_parts.clock.cancel(m_claimTimer);
        m_claimTimer = 0;
    }
    if (m_open) {
        // Marked before the release, so the identity already carries the flag when it becomes
        // free.
        if (left)
            m_parts.identities.update(m_peerId, {{QStringLiteral("left"), true}});
        m_parts.identities.release(m_peerId);
    }
    m_open = false;
    // Drops the track subscriptions first, so the controller can no longer push tracks into a mesh
    // being taken down.
    m_media.clear();
    // Recognition comes down first (tracking will come before it); then the game, then the mesh.
    if (m_vision)
        m_vision->dispose();
    if (m_recognition)
        m_recognition->dispose();
    if (m_game)
        m_game->dispose();
    if (m_mesh)
        m_mesh->stop();
    // Nothing is destroyed until all four have been disposed or stopped, because they refer to one
    // another.
    m_vision.reset();
    m_recognition.reset();
    m_game.reset();
    m_link.reset();
    m_mesh.reset();
    m_importer.reset();
    m_deckServices.reset();
    m_decks.reset();
    m_pictures.reset();
    m_cardDatabase.reset();
}

void GameSession::setOwnVideo(std::shared_ptr<media::MediaTrack> track)
{
    m_video = std::move(track);
    if (m_mesh)
        m_mesh->setTrack(media::TrackKind::Video, m_video);
}

void GameSession::setOwnAudio(std::shared_ptr<media::MediaTrack> track)
{
    m_audio = std::move(track);
    if (m_mesh)
        m_mesh->setTrack(media::TrackKind::Audio, m_audio);
}

void GameSession::followMedia(video::MediaController& media)
{
    // Replaces an earlier controller's subscriptions, so calling this twice does not send twice.
    m_media.clear();
    const auto send = [this, &media] {
        setOwnVideo(media.video());
        setOwnAudio(media.audio());
    };
    m_media += media.tracksChanged.on(send);
    m_media += media.audioChanged.on(send);
    // The signals report changes only, so the current tracks are sent once by hand.
    send();
}

void GameSession::markKicked()
{
    // The id is empty until open() has run, and then there is no identity to mark.
    if (!m_peerId.isEmpty())
        m_parts.identities.update(m_peerId, {{QStringLiteral("kicked"), true}});
}

} // namespace hl::app
