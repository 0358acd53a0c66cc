#pragma once

#include "net/audiobackend.h"
#include "net/audioring.h"

#include <QThread>

#include <memory>

namespace hl::net {

// The system's default microphone and speaker through Qt Multimedia. The devices run on a
// thread of their own and meet the audio module's thread only through two lock-free rings, so
// neither side ever waits. A missing device side stays silent.
class QtAudioBackend final : public AudioBackend {
public:
    // A Qt-backed backend when the system has an audio input or output, else a silent one.
    [[nodiscard]] static std::shared_ptr<AudioBackend> createForDefaultDevices();

    QtAudioBackend(bool withInput, bool withOutput);
    ~QtAudioBackend() override;

    // Audio module thread.
    void capture(int16_t* block) override;
    void play(const int16_t* block) override;

    // Latency the microphone side keeps at most; older samples are skipped.
    static constexpr int kMaxCaptureSamples = kSampleRate / 10;

private:
    class Devices;
    AudioRing m_captured{kSampleRate / 2};
    AudioRing m_toPlay{kSampleRate / 2};
    QThread m_thread;
    Devices* m_devices = nullptr; // lives on m_thread
};

} // namespace hl::net
