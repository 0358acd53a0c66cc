#include "video/videofilesource.h"

#include "video/frameintake.h"
#include "video/mediathread.h"
#include "video/pendingopen.h"
#include "video/videolog.h"
#include "video/videotexts.h"

#include <QMediaPlayer>
#include <QVideoSink>

namespace hl::video {

namespace {

// The player and its sink, on the GUI thread, for as long as the track lives.
class PlayerObjects : public QObject {
public:
    PlayerObjects()
    {
        player.setVideoSink(&sink);
        player.setLoops(QMediaPlayer::Infinite);
    }

    // Playback resumes whenever it pauses or stops, until the track stops.
    void keepPlaying()
    {
        QObject::connect(&player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (state != QMediaPlayer::PlayingState && !stopping)
                player.play();
        });
    }

    QMediaPlayer player;
    QVideoSink sink;
    bool stopping = false;
    PendingOpen open;
};

} // namespace

void VideoFileSource::open(const MediaThread& thread, const QUrl& url, MediaBackend::VideoDone done)
{
    auto track = std::make_shared<media::VideoTrack>();
    track->setContentHint(QStringLiteral("detail"));
    auto* objects = new PlayerObjects;
    auto intake = std::make_shared<FrameIntake>(thread, track);
    FrameIntake::connect(intake, &objects->sink);
    // Pausing and unloading happen on the GUI thread, whichever thread stops the track.
    track->setProducer(std::make_unique<FrameIntake::Producer>(intake, [objects] {
        QMetaObject::invokeMethod(objects, [objects] {
            objects->stopping = true;
            objects->player.pause();
            objects->player.setSource(QUrl());
            objects->deleteLater();
        }, Qt::QueuedConnection);
    }));
    objects->open = PendingOpen(std::move(done), track);

    intake->setFirstFrameHandler(objects, [objects] {
        if (!objects->open.waiting())
            return;
        objects->keepPlaying();
        objects->open.succeed();
    });
    QObject::connect(&objects->player, &QMediaPlayer::errorOccurred, objects,
                     [objects](QMediaPlayer::Error, const QString& errorString) {
                         qCWarning(lcVideo) << "video player failed:" << errorString;
                         objects->open.fail(MediaError::other(texts::videoNotLoaded()));
                     });
    QObject::connect(&objects->player, &QMediaPlayer::mediaStatusChanged, objects,
                     [objects](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::InvalidMedia)
                             objects->open.fail(MediaError::other(texts::videoNotLoaded()));
                         // Only a loaded media tells: a stream may report itself buffered before
                         // its picture is found.
                         else if (status == QMediaPlayer::LoadedMedia && !objects->player.hasVideo())
                             objects->open.fail(MediaError::other(texts::videoHasNoPicture()));
                     });
    objects->player.setSource(url);
    objects->player.play();
}

} // namespace hl::video
