/*
 * Plays the peers' mixed voice blocks through the default speaker. play() writes each block into a
 * ring on the caller's thread; the Qt sink, living with its Device on a separate thread, pulls
 * samples out of that ring through a small read-only QIODevice. Construction queues the opening of
 * the speaker on that thread, and destruction waits for it to be closed there before the ring goes
 * away.
 */
#include "net/qtaudiobackend.h"

#include "net/netlog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>


namespace hl::net {

namespace {

QAudioFormat voiceFormat()
{
    QAudioFormat format;
    format.setSampleRate(AudioBackend::kSampleRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

// What the speaker pulls: the peers' mixed audio, silence when none is waiting.
class PlayoutDevice final : public QIODevice {
public:
    explicit PlayoutDevice(media::AudioRing& ring) : m_ring(ring) { open(QIODevice::ReadOnly); }
    [[nodiscard]] bool isSequential() const override { return true; }
    // A constant 4096 bytes is promised on top of QIODevice's own count, whatever the ring holds,
    // so the sink keeps pulling through silence.
    [[nodiscard]] qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        // Whole 16-bit samples only: a request for 961 bytes reads 480 samples and returns 960.
        const int samples = int(maxSize / 2);
        m_ring.read(reinterpret_cast<int16_t*>(data), samples);
        return qint64(samples) * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    media::AudioRing& m_ring;
};

} // namespace

// Owns the Qt audio objects on the backend's thread.
class QtAudioBackend::Device final : public QObject {
public:
    explicit Device(media::AudioRing& toPlay) : m_toPlay(toPlay) { }

    // Device thread.
    void open()
    {
        const QAudioFormat format = voiceFormat();
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (output.isNull() || !output.isFormatSupported(format)) {
            qCWarning(lcNet) << "speaker unavailable: 48 kHz mono 16-bit not supported";
            return;
        }
        m_playout = std::make_unique<PlayoutDevice>(m_toPlay);
        m_sink = std::make_unique<QAudioSink>(output, format);
        m_sink->setBufferSize(AudioBackend::kBlockSamples * 2 * 4);
        m_sink->start(m_playout.get());
    }

    void close()
    {
        if (m_sink)
            m_sink->stop();
        // The sink holds a raw pointer to the playout device, so it goes first; the members' own
        // destruction would take them in the opposite order.
        m_sink.reset();
        m_playout.reset();
    }

private:
    media::AudioRing& m_toPlay;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PlayoutDevice> m_playout;
};

std::shared_ptr<AudioBackend> QtAudioBackend::createForDefaultDevice()
{
    if (QMediaDevices::audioOutputs().isEmpty()) {
        qCInfo(lcNet) << "no speaker: the peers are not played";
        return std::make_shared<SilentAudioBackend>();
    }
    return std::make_shared<QtAudioBackend>();
}

QtAudioBackend::QtAudioBackend()
{
    m_thread.setObjectName(QStringLiteral("hearthlark-audio"));
    m_device = new Device(m_toPlay);
    m_device->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_device, &QObject::deleteLater);
    m_thread.start();
    // Queued, because the device now belongs to the other thread: the constructor returns without
    // waiting for the speaker, and an unsupported format shows only in the log.
    QMetaObject::invokeMethod(m_device, [d = m_device] { d->open(); });
}

QtAudioBackend::~QtAudioBackend()
{
    // Blocks until the sink has stopped, since it reads m_toPlay, a member of this object. Called
    // from m_thread itself this would deadlock.
    QMetaObject::invokeMethod(m_device, [d = m_device] { d->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void QtAudioBackend::play(const int16_t* block)
{
    m_toPlay.write(block, kBlockSamples);
}

} // namespace hl::net
