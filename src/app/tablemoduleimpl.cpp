/*
 * Builds the table side directly from the linked classes and hands it out as one shared instance.
 * The objects made by openMedia and openGame become children of the root and come back as plain
 * QObject pointers, which closeGame and the two AppRootModel accessors cast back to their real
 * types.
 */
#include "app/tablemoduleimpl.h"

#include "app/approotmodel.h"
#include "app/gamescreenmodel.h"
#include "net/rtcfactory.h"
#include "recognition/worker/recognitionworker.h"
#include "samples/samplestore.h"
#include "video/mediasession.h"

namespace hl::app {

namespace {

class LinkedTableModule final : public TableModule {
public:
    QObject* openMedia(AppRootModel& root) override
    {
        // A backend factory set on the root is called here, and what it makes goes into the
        // session.
        if (root.mediaBackend())
            return new video::MediaSession(root.localStore(), root.clock(), root.mediaBackend()(), &root);
        return new video::MediaSession(root.localStore(), root.clock(), &root);
    }

    QObject* openGame(AppRootModel& root, const JoinRequest& request, std::optional<QString>& error) override
    {
        auto* game = new GameScreenModel(root, request, &root);
        // The screen is returned even when open reports an error, so the caller has to look at
        // error as well as the pointer.
        error = game->open();
        return game;
    }

    void closeGame(QObject* game) override
    {
        // The cast is not checked at run time: game must be a screen that openGame made.
        auto* screen = static_cast<GameScreenModel*>(game);
        screen->close();
        // The game screen's views may still read it until they are gone.
        screen->deleteLater();
    }

    std::shared_ptr<net::RtcFactory> makeRtc(bool loopbackOnly) override
    {
        net::RtcFactory::Options options;
        options.loopbackOnly = loopbackOnly;
        return net::RtcFactory::create(options);
    }

    QString defaultSamplesPath() override { return samples::SampleStore::defaultPath(); }

    RecognitionWorkerFactory recognitionWorker() override
    {
        return [] { return recognition::startRecognitionWorker(); };
    }
};

} // namespace

TableModule& linkedTableModule()
{
    // Made on the first call and kept until the program ends, so the reference stays valid between
    // calls.
    static LinkedTableModule module;
    return module;
}

video::MediaSession* AppRootModel::media() const
{
    // Unchecked cast: m_media must be null or the session from openMedia.
    return static_cast<video::MediaSession*>(m_media);
}

GameScreenModel* AppRootModel::game() const
{
    return static_cast<GameScreenModel*>(m_game);
}

} // namespace hl::app
