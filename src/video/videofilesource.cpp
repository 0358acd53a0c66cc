#include "video/videofilesource.h"

#include "video/frameintake.h"
#include "video/mediathread.h"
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

    void fail(const QString& text)
    {
        if (!done)
            return;
        auto report = std::exchange(done, nullptr);
        std::exchange(pending, nullptr)->stop();
        report({nullptr, MediaError::other(text)});
    }

    QMediaPlayer player;
    QVideoSink sink;
    bool stopping = false;
    // Until the open has an outcome: whom to tell, and the track, which nobody else holds yet.
    MediaBackend::VideoDone done;
    std::shared_ptr<VideoTrack> pending;
};

class PlayerProducer final : public TrackProducer {
public:
    PlayerProducer(std::shared_ptr<FrameIntake> intake, PlayerObjects* objects)
        : m_intake(std::move(intake)), m_objects(objects)
    {
    }
    ~PlayerProducer() override { stop(); }
    void stop() override
    {
        m_intake->close();
        if (!m_objects)
            return;
        // Pausing and unloading happen on the GUI thread, whichever thread stops the track.
        PlayerObjects* objects = m_objects;
        m_objects = nullptr;
        QMetaObject::invokeMethod(objects, [objects] {
            objects->stopping = true;
            objects->player.pause();
            objects->player.setSource(QUrl());
            objects->deleteLater();
        }, Qt::QueuedConnection);
    }

private:
    std::shared_ptr<FrameIntake> m_intake;
    PlayerObjects* m_objects; // deleted only through this producer
};

} // namespace

void VideoFileSource::open(const MediaThread& thread, const QUrl& url, MediaBackend::VideoDone done)
{
    auto track = std::make_shared<VideoTrack>();
    track->setContentHint(QStringLiteral("detail"));
    auto* objects = new PlayerObjects;
    auto intake = std::make_shared<FrameIntake>(thread, track);
    FrameIntake::connect(intake, &objects->sink);
    track->setProducer(std::make_unique<PlayerProducer>(intake, objects));
    objects->done = std::move(done);
    objects->pending = track;

    intake->setFirstFrameHandler(objects, [objects] {
        if (!objects->done)
            return;
        objects->keepPlaying();
        auto report = std::exchange(objects->done, nullptr);
        report({std::exchange(objects->pending, nullptr), std::nullopt});
    });
    QObject::connect(&objects->player, &QMediaPlayer::errorOccurred, objects,
                     [objects](QMediaPlayer::Error, const QString& errorString) {
                         qCWarning(lcVideo) << "video player failed:" << errorString;
                         objects->fail(texts::videoNotLoaded());
                     });
    QObject::connect(&objects->player, &QMediaPlayer::mediaStatusChanged, objects,
                     [objects](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::InvalidMedia)
                             objects->fail(texts::videoNotLoaded());
                         else if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia)
                                  && !objects->player.hasVideo())
                             objects->fail(texts::videoHasNoPicture());
                     });
    objects->player.setSource(url);
    objects->player.play();
}

} // namespace hl::video
