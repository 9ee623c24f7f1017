/*
 * Opens the waveout driver through the general audio calls and checks the settings it derives,
 * repeated opening and closing, and the bytes it delivers to SDL's disk driver. Options have to be
 * set before a device is opened, because the rate and the number of fragments mixed ahead are
 * settled by then. Only one device can be open at a time, so a test closes its device before
 * opening the next. Results come from the device's fields, from the growing log and from the
 * recorded sound.
 */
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

// The [dsnd:no] prefix goes with every option text here, since as_wave depends on the waveout
// driver being the one that opens.
void set_options(const std::string& text)
{
    audio_test_options("[dsnd:no]" + text);
}

std::string log_text()
{
    return audio_test_log();
}

// An unchecked cast, valid only for a device that the waveout driver opened.
waveout_device* as_wave(audio_device* d)
{
    return reinterpret_cast<waveout_device*>(d);
}

TEST(WaveOut, SettingsGiveFragmentsAndMixAhead)
{
    // A fragment is a 64th of a second, rounded down: 22050 / 64 gives 344 frames and 44100 / 64
    // gives 689. A rate of 63 would give no frames at all and is refused like zero and negative
    // rates, leaving 22050. The mix-ahead is held between 1 and 32 fragments.
    struct {
        const char* options;
        int rate, frames, ahead;
        bool unrecognized;
    } cases[] = {
        {"", 22050, 344, 8, false},
        {"[sound-mixahead:0]", 22050, 344, 1, false},
        {"[sound-mixahead:-40]", 22050, 344, 1, false},
        {"[sound-mixahead:1000]", 22050, 344, 32, false},
        {"[sound-rate:44100]", 44100, 689, 8, false},
        {"[sound-rate:0]", 22050, 344, 8, true},
        {"[sound-rate:-8000]", 22050, 344, 8, true},
        {"[sound-rate:63]", 22050, 344, 8, true},
    };
    for (auto& c : cases) {
        set_options(c.options);
        size_t before = audio_test_count(log_text(), "unrecognized setting for sound-rate\n");
        audio_device* d = truv_audio_open(nullptr);
        ASSERT_NE(d, nullptr) << c.options;
        EXPECT_EQ(truv_audio_current_driver(), &truv_waveout_driver);
        EXPECT_EQ(as_wave(d)->mix.rate, c.rate) << c.options;
        EXPECT_EQ(as_wave(d)->mix.samples_per_block, c.frames) << c.options;
        EXPECT_EQ(as_wave(d)->ahead, c.ahead) << c.options;
        EXPECT_EQ(as_wave(d)->mix.voice_limit, 16);
        EXPECT_EQ(audio_test_count(log_text(), "unrecognized setting for sound-rate\n") - before,
                  c.unrecognized ? 1u : 0u)
            << c.options;
        truv_audio_close(d);
        EXPECT_EQ(truv_audio_current_driver(), nullptr);
    }
    // The logged mix-ahead agrees with the fragment counts in milliseconds: 8 * 1000 / 64 is 125,
    // and the limit of 32 fragments is 500.
    const std::string log = log_text();
    EXPECT_NE(log.find("Waveout rate: 44100\n"), std::string::npos);
    EXPECT_NE(log.find("Waveout mixahead: 500\n"), std::string::npos);
    EXPECT_NE(log.find("Waveout mixahead: 125\n"), std::string::npos);
    EXPECT_NE(log.find("Found a "), std::string::npos);
    set_options("");
}

TEST(WaveOut, OpenAndCloseManyTimes)
{
    set_options("");
    const std::string before = log_text();
    std::vector<uint8_t> data(2000, 200);
    for (int i = 0; i < 20; i++) {
        audio_device* d = truv_audio_open(nullptr);
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(truv_audio_open(nullptr), nullptr);  // one at a time
        audio_sample* s = truv_sample_create(d, int(data.size()), data.data(), 0);
        ASSERT_NE(s, nullptr);
        truv_sample_set_loop(s, 1);
        truv_sample_play(s);
        // Only every fourth round lets the thread play for 40 ms; the others free the sample and
        // close at once, so shutdown is also tried right after starting.
        if (i % 4 == 0)
            truv_sleep(0, 40000);
        truv_sample_free(s);
        truv_audio_close(d);
    }
    const std::string log = log_text().substr(before.size());
    // Twenty begins and twenty ends mean that each thread finished and that the refused second
    // open started none.
    EXPECT_EQ(audio_test_count(log, "Audio thread begin\n"), 20u);
    EXPECT_EQ(audio_test_count(log, "Audio thread end\n"), 20u);
    EXPECT_EQ(audio_test_count(log, "Closing audio\n"), 20u);
    EXPECT_EQ(audio_test_count(log, "Audio thread: Write error"), 0u);
}

// Under SDL's disk driver the mixed sound lands in a file: a 441 Hz square
// wave at 22050 Hz repeats every 50 frames.
TEST(WaveOut, ToneReachesTheDiskDriverWithItsPeriod)
{
    set_options("");
    int channels = 0;
    const std::string raw = audio_test_record_disk("wavedisk", [&] {
        audio_device* d = truv_audio_open(nullptr);
        ASSERT_NE(d, nullptr);
        channels = as_wave(d)->mix.stereo ? 2 : 1;
        const std::vector<uint8_t> wave = audio_test_square(50, 228, 28);
        audio_sample* s = truv_sample_create(d, 50, wave.data(), 0);
        ASSERT_NE(s, nullptr);
        truv_sample_set_loop(s, 1);
        truv_sample_play(s);
        truv_sleep(0, 600000);
        truv_sample_free(s);
        truv_audio_close(d);
    });
    // A failed open inside the lambda returns only from the lambda, leaving channels at 0; this
    // check then ends the test.
    ASSERT_NE(channels, 0);
    ASSERT_GT(raw.size(), size_t(22050 / 10 * channels));
    std::vector<size_t> falls;
    // Integer division makes 99 * 15 / 32 equal 46, so the wave swings between 174 and 82 around
    // the silent level 128.
    const uint8_t high = 128 + 99 * 15 / 32, low = 128 - 99 * 15 / 32;
    // Starts one frame in, so that each byte has an earlier one of the same channel to compare
    // with.
    for (size_t i = channels; i < raw.size(); i += size_t(channels)) {
        uint8_t prev = uint8_t(raw[i - size_t(channels)]), cur = uint8_t(raw[i]);
        ASSERT_TRUE(cur == 128 || cur == high || cur == low) << i << " " << int(cur);
        if (prev == high && cur == low)
            falls.push_back(i / size_t(channels));
        if (channels == 2) {
            EXPECT_EQ(raw[i], raw[i + 1]);  // centred
        }
    }
    ASSERT_GE(falls.size(), 20u);
    // One lost or repeated frame anywhere between two falls would make a gap differ from 50.
    for (size_t i = 1; i < falls.size(); i++)
        ASSERT_EQ(falls[i] - falls[i - 1], 50u) << i;
}

}  // namespace
