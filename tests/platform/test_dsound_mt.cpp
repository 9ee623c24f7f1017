#include "platform/host/host_test.h"
#include "platform/truv_audio.h"
#include "platform/truv_clock.h"
#include "platform/truv_dsound.h"
#include "platform/truv_options.h"
#include "qv_test.h"
#include "test_audio_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// The game thread's sound calls against the device's mixing callback,
// including lost buffers and their recovery.
TEST(DirectSoundThread, SoundCallsWhileTheDeviceMixes)
{
    audio_test_options("");
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(truv_audio_current_driver(), &truv_dsound_driver);
    std::vector<audio_sample*> sounds;
    audio_test_stress(
        d, 0, 400,
        [](int round, audio_sample*) {
            if (round % 25 == 0)
                host_dsound_test_lose_buffers();
        },
        &sounds);
    const uint8_t byte = 128;
    for (audio_sample* s : sounds) {
        uint32_t st = 0;
        truv_sample_write(s, 1, &byte, 0);  // recovers a sound lost last round
        host_dsb_get_status(reinterpret_cast<dsound_sample*>(s)->buffer, &st);
        EXPECT_EQ(st & HOST_DSBSTATUS_PLAYING, uint32_t(HOST_DSBSTATUS_PLAYING));
        truv_sample_free(s);
    }
    truv_audio_close(d);
}

}  // namespace
