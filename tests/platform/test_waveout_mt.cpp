/*
 * Runs the waveout audio thread against the calling thread, first under a burst of sound calls and
 * then with a sink that stops accepting data. Progress is read from the device's count of written
 * fragments, from the sample position and from timeout messages in the log.
 */
#include "platform/host/host_test.h"
#include "platform/truv_audio.h"
#include "platform/truv_clock.h"
#include "platform/truv_options.h"
#include "platform/truv_waveout.h"
#include "qv_test.h"
#include "test_audio_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

size_t timeouts()
{
    return audio_test_count(audio_test_log(), "Audio thread: Timeout on fragment ");
}

// The game thread's sound calls against the audio thread's mixing.
TEST(WaveOutThread, SoundCallsWhileTheThreadMixes)
{
    audio_test_options("[dsnd:no][sound-mixahead:30]");
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<audio_sample*> sounds;
    audio_test_stress(
        d, 11025, 500,
        [](int round, audio_sample* twin) {
            if (round % 3 == 0)
                truv_sample_stop(twin);
        },
        &sounds);
    EXPECT_GT(reinterpret_cast<waveout_device*>(d)->written.load(), 10);
    for (audio_sample* s : sounds)
        truv_sample_free(s);
    truv_audio_close(d);
}

// A sink that stops taking sound: the thread resets it about once a second,
// and playback carries on once the sink drains again.
TEST(WaveOutThread, StalledSinkIsResetAndRecovers)
{
    audio_test_options("[dsnd:no]");
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    // Thirty seconds of sound at 22050 Hz outlast the roughly four seconds of sleeping, so the
    // position cannot stop at the sample's end.
    std::vector<uint8_t> data(22050 * 30, 160);
    audio_sample* s = truv_sample_create(d, int(data.size()), data.data(), 0);
    ASSERT_NE(s, nullptr);
    truv_sample_play(s);
    truv_sleep(0, 100000);

    const size_t before = timeouts();
    host_wave_test_stall(1);
    // With a reset about every second, 2.3 seconds allow one to three timeouts.
    truv_sleep(2, 300000);
    const size_t stalled = timeouts() - before;
    EXPECT_GE(stalled, 1u);
    EXPECT_LE(stalled, 3u);

    host_wave_test_stall(0);
    truv_sleep(0, 100000);
    // Counted after a short settling time, so a timeout logged just as the stall ends is not held
    // against the recovery.
    const size_t after_stall = timeouts();
    const int p1 = truv_sample_position(s);
    truv_sleep(1, 200000);
    const int p2 = truv_sample_position(s);
    // In 1.2 seconds about 26460 frames should play; 11025 are enough to pass on a slow machine.
    EXPECT_GT(p2 - p1, 22050 / 2);
    EXPECT_EQ(timeouts(), after_stall);

    truv_sample_free(s);
    truv_audio_close(d);
}

}  // namespace
