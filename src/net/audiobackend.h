#pragma once

#include "media/audiotrack.h"

#include <cstdint>

namespace hl::net {

// Where the audio device module plays what the peers say: blocks of 10 ms of 48 kHz mono 16-bit
// samples, mixed. What it sends is not the backend's: it is the own audio track the mesh was
// given (the microphone the player chose). Called on the audio module's own thread, every 10 ms
// while WebRTC plays; must not block.
class AudioBackend {
public:
    static constexpr int kSampleRate = media::AudioTrack::kSampleRate;
    static constexpr int kBlockSamples = media::AudioTrack::kBlockSamples;

    virtual ~AudioBackend() = default;
    // Takes the next kBlockSamples of mixed peer audio.
    virtual void play(const int16_t* block) = 0;
};

// No speaker: discards what it is given.
class SilentAudioBackend final : public AudioBackend {
public:
    void play(const int16_t*) override { }
};

} // namespace hl::net
