#include "platform/host/host_audio_dsound.h"
#include "platform/truv_audio.h"
#include "platform/truv_clock.h"
#include "platform/truv_dsound.h"
#include "platform/truv_options.h"

#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The game thread's sound calls against the device's mixing callback,
// including lost buffers and their recovery.
TEST(DirectSoundThread, SoundCallsWhileTheDeviceMixes)
{
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    truv_options_reset_for_tests();
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(truv_audio_current_driver(), &truv_dsound_driver);
    std::vector<uint8_t> data(32768);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(128 + ((i / 29) % 2 ? 80 : -80));
    std::vector<audio_sample*> sounds;
    for (int i = 0; i < 4; i++) {
        audio_sample* s = truv_sample_create(d, int(data.size()), data.data(), 0);
        ASSERT_NE(s, nullptr);
        truv_sample_set_loop(s, 1);
        ASSERT_EQ(truv_sample_play(s), 1);
        sounds.push_back(s);
    }
    const int64_t end = truv_clock_ms() + 400;
    int round = 0;
    while (truv_clock_ms() < end) {
        for (size_t i = 0; i < sounds.size(); i++) {
            audio_sample* s = sounds[i];
            int at = truv_sample_position(s);
            ASSERT_GE(at, 0);
            ASSERT_LT(at, 32768);
            truv_sample_write(s, 1024, data.data() + 100, at + 256);
            truv_sample_set_frequency(s, 11025 + 1000 * ((round + int(i)) % 30));
            truv_sample_set_volume(s, (round * 700) % 32768);
            truv_sample_set_pan(s, (round * 2500) % 65536 - 32768);
        }
        audio_sample* twin = truv_sample_duplicate(sounds[size_t(round) % sounds.size()]);
        ASSERT_NE(twin, nullptr);
        truv_sample_play(twin);
        if (round % 25 == 0)
            host_dsound_test_lose_buffers();
        truv_sleep(0, 2000);
        truv_sample_free(twin);
        round++;
    }
    for (audio_sample* s : sounds) {
        uint32_t st = 0;
        host_dsb_get_status(reinterpret_cast<dsound_sample*>(s)->buffer, &st);
        truv_sample_write(s, 1, data.data(), 0);  // recovers a sound lost last round
        host_dsb_get_status(reinterpret_cast<dsound_sample*>(s)->buffer, &st);
        EXPECT_EQ(st & HOST_DSBSTATUS_PLAYING, uint32_t(HOST_DSBSTATUS_PLAYING));
        truv_sample_free(s);
    }
    truv_audio_close(d);
}

}  // namespace
