/*
 * Owns the media controller and wraps its final and upright tracks in TrackRef objects for views.
 * The controller's tracksChanged leads to refreshTracks, which replaces just the wrappers whose
 * track differs and then signals once. The wrappers share the session's coalescer.
 */
#include "video/mediasession.h"

#include "video/qtmediabackend.h"
#include "video/trackref.h"

#include <QtGlobal>

namespace hl::video {

namespace {

QUrl devServer()
{
    // An unset variable and an empty one both select the local default.
    const QByteArray configured = qgetenv(MediaSession::kDevServerVariable);
    return configured.isEmpty() ? QUrl(QStringLiteral("http://localhost:8787")) : QUrl(QString::fromUtf8(configured));
}

} // namespace

MediaSession::MediaSession(KeyValueStore& store, Clock& clock, std::unique_ptr<MediaBackend> backend, QObject* parent)
    : QObject(parent)
    , m_coalescer(clock)
    , m_controller(std::make_unique<MediaController>(MediaController::Options{store, clock, std::move(backend), devServer()}))
{
    m_subscriptions += m_controller->tracksChanged.on([this] { refreshTracks(); });
    // A backend may finish opening while the controller is being constructed, before the
    // subscription exists, so the tracks are read once here.
    refreshTracks();
}

MediaSession::MediaSession(KeyValueStore& store, Clock& clock, QObject* parent)
    : MediaSession(store, clock, std::make_unique<QtMediaBackend>(), parent)
{
}

MediaSession::~MediaSession()
{
    // Closing the controller emits tracksChanged; a live subscription would run refreshTracks on a
    // controller already being destroyed.
    m_subscriptions.clear();
    m_controller.reset(); // stops camera and microphone before the batcher goes
}

void MediaSession::refreshTracks()
{
    const auto swap = [this](QPointer<TrackRef>& ref, const std::shared_ptr<media::VideoTrack>& track) {
        // An unchanged track keeps its wrapper, so views bound to it are not disturbed.
        if ((ref ? ref->track() : nullptr) == track)
            return false;
        if (ref)
            ref->deleteLater(); // views still bound to it let go on the next turn
        ref = track ? new TrackRef(track, m_coalescer, this) : nullptr;
        return true;
    };
    // Both swaps run before the signal, so listeners never see one new wrapper beside an outdated
    // one.
    const bool videoChanged = swap(m_video, m_controller->video());
    const bool uprightChanged = swap(m_upright, m_controller->upright());
    if (videoChanged || uprightChanged)
        Q_EMIT tracksChanged();
}

} // namespace hl::video
