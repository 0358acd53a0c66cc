#pragma once

#include <cstdint>

namespace hl::net {

// Where the audio device module takes the microphone from and sends what the peers say: blocks
// of 10 ms of 48 kHz mono 16-bit samples. Both calls come on the audio module's own thread, every
// 10 ms while WebRTC records or plays; they must not block.
class AudioBackend {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kBlockSamples = kSampleRate / 100;

    virtual ~AudioBackend() = default;
    // Fills block (kBlockSamples) with the next microphone samples; silence when there are none.
    virtual void capture(int16_t* block) = 0;
    // Takes the next kBlockSamples of mixed peer audio.
    virtual void play(const int16_t* block) = 0;
};

// No devices: sends silence and discards what it is given.
class SilentAudioBackend final : public AudioBackend {
public:
    void capture(int16_t* block) override;
    void play(const int16_t*) override { }
};

} // namespace hl::net
