#pragma once

#include "media/audioring.h"
#include "net/audiobackend.h"

#include <QThread>

#include <memory>

namespace hl::net {

// The system's default speaker through Qt Multimedia. The device runs on a thread of its own and
// meets the audio module's thread only through a lock-free ring, so neither side ever waits.
class QtAudioBackend final : public AudioBackend {
public:
    // A Qt-backed backend when the system has an audio output, else a silent one.
    [[nodiscard]] static std::shared_ptr<AudioBackend> createForDefaultDevice();

    QtAudioBackend();
    ~QtAudioBackend() override;

    // Audio module thread.
    void play(const int16_t* block) override;

private:
    class Device;
    media::AudioRing m_toPlay{kSampleRate / 2};
    QThread m_thread;
    Device* m_device = nullptr; // lives on m_thread
};

} // namespace hl::net
