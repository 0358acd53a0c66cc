/*
 * Opens an audio input and feeds its samples to a track. The device and format are checked on the
 * calling thread; a Capture is then moved to the media thread and started there, and the outcome
 * is queued to the GUI thread. Samples go from readyRead through the sink into the track, whose
 * close() queues the Capture's stop and deletion back to the media thread.
 */
#include "video/microphonesource.h"

#include "video/finddevice.h"
#include "video/mediathread.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>

namespace hl::video {

namespace {

// Lives on the media thread: the audio input and the reading of its samples.
class Capture : public QObject {
public:
    // The source is made a child of this object so that moveToThread() takes it along.
    Capture(const QAudioDevice& device, const QAudioFormat& format) : m_source(device, format, this) { }

    // The failure text, or nothing when the device opened.
    std::optional<MediaError> start(std::function<void(const int16_t*, int)> sink)
    {
        m_sink = std::move(sink);
        m_io = m_source.start();
        if (!m_io || m_source.error() != QAudio::NoError) {
            if (m_source.error() == QAudio::OpenError)
                return MediaError{MediaError::Kind::InUse, QString()};
            return MediaError::other(QStringLiteral("the audio input failed to start"));
        }
        QObject::connect(m_io, &QIODevice::readyRead, this, [this] {
            const QByteArray bytes = m_io->readAll();
            // Two bytes make one sample, so 960 bytes are passed on as 480 samples. The pointer is
            // good only during the call.
            m_sink(reinterpret_cast<const int16_t*>(bytes.constData()), int(bytes.size() / 2));
        });
        return std::nullopt;
    }

    void finish()
    {
        // The input stops before the sink is cleared, because the readyRead handler calls the sink
        // unchecked.
        m_source.stop();
        m_sink = nullptr;
    }

private:
    QAudioSource m_source;
    QIODevice* m_io = nullptr;
    std::function<void(const int16_t*, int)> m_sink;
};

class QtMicrophoneTrack final : public media::AudioTrack {
public:
    QtMicrophoneTrack(Settings settings, Capture* capture) : media::AudioTrack(std::move(settings)), m_capture(capture) { }
    // Stopped here because close() no longer reaches this class's override once the base
    // destructor runs.
    ~QtMicrophoneTrack() override { stop(); }

    void take(const int16_t* samples, int count) { write(samples, count); }

protected:
    void close() override
    {
        // Clearing the member first makes a second close() do nothing. The queued call holds its
        // own pointer, so the track may be gone by the time it runs.
        Capture* capture = m_capture;
        m_capture = nullptr;
        if (capture)
            QMetaObject::invokeMethod(capture, [capture] {
                capture->finish();
                capture->deleteLater();
            }, Qt::QueuedConnection);
    }

private:
    Capture* m_capture; // on the media thread, deleted through close()
};

} // namespace

void MicrophoneSource::open(MediaThread& thread, const std::optional<QString>& deviceId, MediaBackend::AudioDone done)
{
    const std::optional<QAudioDevice> device =
        findDevice(QMediaDevices::audioInputs(), QMediaDevices::defaultAudioInput(), deviceId);
    // This failure and the next call done before open() returns.
    if (!device) {
        done({nullptr, MediaError{MediaError::Kind::NotFound, QString()}});
        return;
    }
    QAudioFormat format;
    format.setSampleRate(media::AudioTrack::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device->isFormatSupported(format)) {
        done({nullptr, MediaError{MediaError::Kind::NotFound, QString()}});
        return;
    }
    auto* capture = new Capture(*device, format);
    capture->moveToThread(thread.thread());
    auto track = std::make_shared<QtMicrophoneTrack>(media::AudioTrack::Settings{QString::fromUtf8(device->id()), true, true},
                                                      capture);
    // Started on the media thread; the outcome comes back to the GUI thread.
    QObject* gui = QCoreApplication::instance();
    // The sink holds the track weakly: a strong reference would keep it alive from inside its own
    // Capture, and its destructor would never run.
    std::weak_ptr<QtMicrophoneTrack> weak = track;
    thread.post([capture, weak, gui, track, done = std::move(done)]() mutable {
        auto error = capture->start([weak](const int16_t* samples, int count) {
            if (auto t = weak.lock())
                t->take(samples, count);
        });
        QMetaObject::invokeMethod(gui, [track = std::move(track), error, done = std::move(done)] {
            if (error) {
                // Closing the track also disposes of the Capture that failed to start.
                track->stop();
                done({nullptr, error});
            } else {
                done({track, std::nullopt});
            }
        }, Qt::QueuedConnection);
    });
}

} // namespace hl::video
