#include "net/qtaudiobackend.h"

#include "net/netlog.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>

#include <cstring>

namespace hl::net {

void SilentAudioBackend::capture(int16_t* block)
{
    std::memset(block, 0, sizeof(int16_t) * kBlockSamples);
}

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
    explicit PlayoutDevice(AudioRing& ring) : m_ring(ring) { open(QIODevice::ReadOnly); }
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override { return 4096 + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const int samples = int(maxSize / 2);
        m_ring.read(reinterpret_cast<int16_t*>(data), samples);
        return qint64(samples) * 2;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioRing& m_ring;
};

} // namespace

// Owns the Qt audio objects on the backend's thread.
class QtAudioBackend::Devices final : public QObject {
public:
    Devices(AudioRing& captured, AudioRing& toPlay) : m_captured(captured), m_toPlay(toPlay) { }

    // Device thread.
    void open(bool withInput, bool withOutput)
    {
        const QAudioFormat format = voiceFormat();
        const QAudioDevice input = QMediaDevices::defaultAudioInput();
        if (withInput && !input.isNull()) {
            if (input.isFormatSupported(format)) {
                m_source = std::make_unique<QAudioSource>(input, format);
                m_sourceIo = m_source->start();
                if (m_sourceIo)
                    connect(m_sourceIo, &QIODevice::readyRead, this, &Devices::pullMicrophone);
            } else {
                qCWarning(lcNet) << "mic unavailable: 48 kHz mono 16-bit not supported";
            }
        }
        const QAudioDevice output = QMediaDevices::defaultAudioOutput();
        if (withOutput && !output.isNull() && output.isFormatSupported(format)) {
            m_playout = std::make_unique<PlayoutDevice>(m_toPlay);
            m_sink = std::make_unique<QAudioSink>(output, format);
            m_sink->setBufferSize(AudioBackend::kBlockSamples * 2 * 4);
            m_sink->start(m_playout.get());
        }
    }

    void close()
    {
        if (m_source)
            m_source->stop();
        if (m_sink)
            m_sink->stop();
        m_source.reset();
        m_sink.reset();
        m_playout.reset();
    }

private:
    void pullMicrophone()
    {
        int16_t buffer[AudioBackend::kBlockSamples * 4];
        for (;;) {
            const qint64 bytes = m_sourceIo->read(reinterpret_cast<char*>(buffer), qint64(sizeof buffer));
            if (bytes <= 0)
                return;
            m_captured.write(buffer, int(bytes / 2));
        }
    }

    AudioRing& m_captured;
    AudioRing& m_toPlay;
    std::unique_ptr<QAudioSource> m_source;
    QIODevice* m_sourceIo = nullptr;
    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<PlayoutDevice> m_playout;
};

std::shared_ptr<AudioBackend> QtAudioBackend::createForDefaultDevices()
{
    const bool input = !QMediaDevices::audioInputs().isEmpty();
    const bool output = !QMediaDevices::audioOutputs().isEmpty();
    if (!input && !output) {
        qCInfo(lcNet) << "no audio devices: audio runs silent";
        return std::make_shared<SilentAudioBackend>();
    }
    return std::make_shared<QtAudioBackend>(input, output);
}

QtAudioBackend::QtAudioBackend(bool withInput, bool withOutput)
{
    m_thread.setObjectName(QStringLiteral("hearthlark-audio"));
    m_devices = new Devices(m_captured, m_toPlay);
    m_devices->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_devices, &QObject::deleteLater);
    m_thread.start();
    QMetaObject::invokeMethod(m_devices, [d = m_devices, withInput, withOutput] { d->open(withInput, withOutput); });
}

QtAudioBackend::~QtAudioBackend()
{
    QMetaObject::invokeMethod(m_devices, [d = m_devices] { d->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void QtAudioBackend::capture(int16_t* block)
{
    m_captured.trimTo(kMaxCaptureSamples);
    m_captured.read(block, kBlockSamples);
}

void QtAudioBackend::play(const int16_t* block)
{
    m_toPlay.write(block, kBlockSamples);
}

} // namespace hl::net
