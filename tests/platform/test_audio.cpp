/*
 * Checks that one audio driver at most is open at a time and that the sound calls answer quietly
 * when there is none. The current driver is shared by the whole process, so each test leaves it
 * closed for the next. Results are read from return values and from the text the audio code logs.
 */
#include "platform/truv_audio.h"
#include "platform/truv_audio_readback.h"
#include "platform/truv_options.h"
#include "qv_test.h"
#include "test_audio_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string log_text()
{
    return audio_test_log();
}

TEST(AudioFrontEnd, BothSwitchesOffOpensNothing)
{
    audio_test_options("[dsnd:no][waveout:off]");
    EXPECT_EQ(truv_audio_open(nullptr), nullptr);
    EXPECT_EQ(truv_audio_current_driver(), nullptr);
    // The environment outlives the test, so the switches are cleared here for the tests that
    // follow.
    audio_test_options("");
}

TEST(AudioFrontEnd, NoDriverMeansNoCalls)
{
    // The null arguments below are tried with no driver open, so this must hold before any of
    // them.
    ASSERT_EQ(truv_audio_current_driver(), nullptr);
    truv_audio_close(nullptr);
    EXPECT_NE(log_text().find("Can't close audio, not open\n"), std::string::npos);
    const uint8_t data[4] = {128, 128, 128, 128};
    EXPECT_EQ(truv_audio_update(nullptr), 0);
    EXPECT_EQ(truv_audio_read_block(nullptr), nullptr);
    EXPECT_EQ(truv_sample_create(nullptr, 4, data, 0), nullptr);
    EXPECT_EQ(truv_sample_play(nullptr), 0);
    EXPECT_EQ(truv_sample_position(nullptr), 0);
    truv_sample_free(nullptr);
}

TEST(AudioFrontEnd, ReadbackRefusesAnOpenDriverAndReopensAfterClose)
{
    audio_device* first = truv_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(first, nullptr);
    // Neither way of opening may replace the open driver: both return null and the readback driver
    // stays current until it is closed.
    EXPECT_EQ(truv_audio_open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(truv_audio_open(nullptr), nullptr);
    EXPECT_EQ(truv_audio_current_driver(), &truv_readback_driver);
    const uint8_t* block = truv_audio_read_block(first);
    ASSERT_NE(block, nullptr);
    truv_audio_close(first);
    EXPECT_EQ(truv_audio_current_driver(), nullptr);

    audio_device* again = truv_audio_open_readback(nullptr, 44160, 345);
    ASSERT_NE(again, nullptr);
    truv_audio_close(again);
    const std::string log = log_text();
    EXPECT_NE(log.find("Opening readback audio...\n"), std::string::npos);
    EXPECT_NE(log.find("Audio opened!\n"), std::string::npos);
    EXPECT_NE(log.find("Audio already open\n"), std::string::npos);
}

}  // namespace
