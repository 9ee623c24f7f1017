#include "platform/host/host_audio_wave.h"
#include "platform/truv_audio.h"
#include "platform/truv_clock.h"
#include "platform/truv_options.h"
#include "platform/truv_waveout.h"

#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void set_options(const std::string& text)
{
    setenv("TRUV_OPTIONS", ("[msgbox:no][dsnd:no]" + text).c_str(), 1);
    truv_options_reset_for_tests();
}

size_t timeouts()
{
    const std::string log = qv_test_read_file(qv_test_dir() + "/log.txt");
    const std::string what = "Audio thread: Timeout on fragment ";
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1))
        n++;
    return n;
}

// The game thread's sound calls against the audio thread's mixing.
TEST(WaveOutThread, SoundCallsWhileTheThreadMixes)
{
    set_options("[sound-mixahead:30]");
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> data(32768);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(128 + ((i / 37) % 2 ? 90 : -90));
    std::vector<audio_sample*> sounds;
    for (int i = 0; i < 4; i++) {
        audio_sample* s = truv_sample_create(d, int(data.size()), data.data(), i % 2 ? 11025 : 0);
        ASSERT_NE(s, nullptr);
        truv_sample_set_loop(s, 1);
        truv_sample_play(s);
        sounds.push_back(s);
    }
    const int64_t end = truv_clock_ms() + 500;
    int round = 0;
    while (truv_clock_ms() < end) {
        for (size_t i = 0; i < sounds.size(); i++) {
            audio_sample* s = sounds[i];
            int at = truv_sample_position(s);
            ASSERT_GE(at, 0);
            ASSERT_LT(at, 65536);
            truv_sample_write(s, 512, data.data() + 1000, at + 64);
            truv_sample_set_frequency(s, 15000 + 500 * ((round + int(i)) % 20));
            truv_sample_set_volume(s, (round * 1000) % 32768);
            truv_sample_set_pan(s, (round * 3000) % 65536 - 32768);
        }
        audio_sample* twin = truv_sample_duplicate(sounds[size_t(round) % sounds.size()]);
        ASSERT_NE(twin, nullptr);
        truv_sample_play(twin);
        if (round % 3 == 0)
            truv_sample_stop(twin);
        truv_sleep(0, 2000);
        truv_sample_free(twin);
        round++;
    }
    EXPECT_GT(reinterpret_cast<waveout_device*>(d)->written.load(), 10);
    for (audio_sample* s : sounds)
        truv_sample_free(s);
    truv_audio_close(d);
}

// A sink that stops taking sound: the thread resets it about once a second,
// and playback carries on once the sink drains again.
TEST(WaveOutThread, StalledSinkIsResetAndRecovers)
{
    set_options("");
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    std::vector<uint8_t> data(22050 * 30, 160);
    audio_sample* s = truv_sample_create(d, int(data.size()), data.data(), 0);
    ASSERT_NE(s, nullptr);
    truv_sample_play(s);
    truv_sleep(0, 100000);

    const size_t before = timeouts();
    host_wave_test_stall(1);
    truv_sleep(2, 300000);
    const size_t stalled = timeouts() - before;
    EXPECT_GE(stalled, 1u);
    EXPECT_LE(stalled, 3u);

    host_wave_test_stall(0);
    truv_sleep(0, 100000);
    const size_t after_stall = timeouts();
    const int p1 = truv_sample_position(s);
    truv_sleep(1, 200000);
    const int p2 = truv_sample_position(s);
    EXPECT_GT(p2 - p1, 22050 / 2);
    EXPECT_EQ(timeouts(), after_stall);

    truv_sample_free(s);
    truv_audio_close(d);
}

}  // namespace
