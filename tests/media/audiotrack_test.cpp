/*
 * Drives an audio track from both ends on one thread: a test microphone writes numbered samples
 * and a helper reads them back. Because the samples count upwards, the values heard show which
 * ones were played, dropped or skipped. Reads that find too little are completed with zeros, and
 * the returned count tells real samples from that silence.
 */
#include "media/audiotrack.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using hl::media::AudioTrack;

namespace {

// A microphone the test speaks into, remembering how often its device was closed.
class Microphone final : public AudioTrack {
public:
    Microphone() : AudioTrack(Settings{"mic-1", true, true}) { }
    // Stopping here, while this class still exists, lets the virtual close() reach the override
    // below; from the base destructor it no longer would.
    ~Microphone() override { stop(); }
    void say(int from, int count)
    {
        std::vector<int16_t> samples(static_cast<size_t>(count));
        std::iota(samples.begin(), samples.end(), int16_t(from));
        write(samples.data(), count);
    }
    int closes = 0;

protected:
    void close() override { ++closes; }
};

std::vector<int16_t> hear(AudioTrack& track, int count, int* heard = nullptr)
{
    // Prefilled with -1, so a zero in the result was written by read() and is not left over from
    // the vector.
    std::vector<int16_t> out(static_cast<size_t>(count), int16_t(-1));
    const int n = track.read(out.data(), count);
    if (heard)
        *heard = n;
    return out;
}

} // namespace

TEST(AudioTrack, PlaysInOrderAndMutingDropsWhatWasSaidBeforeAndMeanwhile)
{
    Microphone mic;
    EXPECT_EQ(mic.kind(), hl::media::TrackKind::Audio);
    mic.say(1, 6);
    int heard = 0;
    EXPECT_EQ(hear(mic, 4, &heard), (std::vector<int16_t>{1, 2, 3, 4}));
    EXPECT_EQ(heard, 4);

    mic.setEnabled(false);
    mic.say(100, 3);
    EXPECT_EQ(hear(mic, 3, &heard), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(heard, 0);
    mic.setEnabled(true);
    EXPECT_EQ(hear(mic, 3, &heard), (std::vector<int16_t>{0, 0, 0})); // 5, 6 and 100.. are gone
    mic.say(7, 2);
    EXPECT_EQ(hear(mic, 3, &heard), (std::vector<int16_t>{7, 8, 0}));
    EXPECT_EQ(heard, 2);

    mic.stop();
    mic.stop();
    EXPECT_EQ(mic.closes, 1);
    EXPECT_FALSE(mic.isLive());
    mic.say(9, 2);
    EXPECT_EQ(hear(mic, 2), (std::vector<int16_t>{0, 0}));
}

TEST(AudioTrack, TheReaderSkipsTheOldestSamplesBeyondTheDelayItKeeps)
{
    Microphone mic;
    const int extra = AudioTrack::kBlockSamples;
    // Each value is the sample's position, so hearing extra first means exactly that many of the
    // oldest were skipped.
    mic.say(0, AudioTrack::kMaxWaitingSamples + extra);
    const auto block = hear(mic, 3);
    EXPECT_EQ(block, (std::vector<int16_t>{int16_t(extra), int16_t(extra + 1), int16_t(extra + 2)}));
}
