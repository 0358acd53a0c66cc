#pragma once

#include "video/framecoalescer.h"
#include "video/mediacontroller.h"
#include "video/trackref.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace hl {
class Clock;
class KeyValueStore;
} // namespace hl

namespace hl::video {

class MediaBackend;

// The program's one MediaController as the views meet it: the application root owns this for the
// whole run and hands it to the camera check and the game. It keeps a TrackRef for the final and
// the upright track (a new one whenever the track is new) and the batcher that paces every
// picture's frames onto the screen.
class MediaSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application root")

    Q_PROPERTY(hl::video::TrackRef* video READ video NOTIFY tracksChanged)
    Q_PROPERTY(hl::video::TrackRef* upright READ upright NOTIFY tracksChanged)

public:
    // Where `dev-test-video` is fetched from when HEARTHLARK_DEV_SERVER is not set.
    static constexpr const char* kDevServerVariable = "HEARTHLARK_DEV_SERVER";

    MediaSession(KeyValueStore& store, Clock& clock, std::unique_ptr<MediaBackend> backend, QObject* parent = nullptr);
    // With Qt Multimedia and V4L2, and the development server from the environment.
    MediaSession(KeyValueStore& store, Clock& clock, QObject* parent = nullptr);
    ~MediaSession() override;

    [[nodiscard]] MediaController& controller() { return *m_controller; }
    [[nodiscard]] FrameCoalescer& coalescer() { return m_coalescer; }
    [[nodiscard]] TrackRef* video() const { return m_video; }
    [[nodiscard]] TrackRef* upright() const { return m_upright; }

    // The game screen holds the exposure while a game runs.
    Q_INVOKABLE void holdExposure(bool on) { m_controller->picture().holdExposure(on); }

Q_SIGNALS:
    void tracksChanged();

private:
    void refreshTracks();

    FrameCoalescer m_coalescer;
    std::unique_ptr<MediaController> m_controller;
    Subscriptions m_subscriptions;
    QPointer<TrackRef> m_video;
    QPointer<TrackRef> m_upright;
};

} // namespace hl::video
