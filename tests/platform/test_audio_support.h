// Helpers shared by the audio tests.
#pragma once
#include "platform/truv_audio.h"
#include "platform/truv_clock.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// TRUV_OPTIONS for the next open (message boxes always off).
inline void audio_test_options(const std::string& text)
{
    setenv("TRUV_OPTIONS", ("[msgbox:no]" + text).c_str(), 1);
    truv_options_reset_for_tests();
}

inline std::string audio_test_log()
{
    return qv_test_read_file(qv_test_dir() + "/log.txt");
}

inline size_t audio_test_count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// One period of a square wave: the first half high, the second low.
inline std::vector<uint8_t> audio_test_square(int period, uint8_t high, uint8_t low)
{
    std::vector<uint8_t> wave(size_t(period), low);
    for (int i = 0; i < period / 2; i++)
        wave[size_t(i)] = high;
    return wave;
}

// Runs `play` with SDL's disk driver writing into the test folder and returns
// what the device wrote.
inline std::string audio_test_record_disk(const std::string& name, const std::function<void()>& play)
{
    const std::string file = qv_test_make_dir(name) + "/out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    play();
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return qv_test_read_file(file);
}

// The game thread's sound calls for `ms` milliseconds against whatever mixes
// on the driver's own thread: streaming writes behind the play position,
// frequency, volume and pan changes, and a duplicate made and freed each
// round (`each_round` may add to a round). The four streaming sounds are left
// in `sounds` for the caller to look at and free.
inline void audio_test_stress(audio_device* d, int rate, int ms,
                              const std::function<void(int, audio_sample*)>& each_round,
                              std::vector<audio_sample*>* out)
{
    std::vector<uint8_t> data(32768);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(128 + ((i / 37) % 2 ? 80 : -80));
    std::vector<audio_sample*>& sounds = *out;
    for (int i = 0; i < 4; i++) {
        audio_sample* s = truv_sample_create(d, int(data.size()), data.data(), i % 2 ? rate : 0);
        ASSERT_NE(s, nullptr);
        truv_sample_set_loop(s, 1);
        truv_sample_play(s);
        sounds.push_back(s);
    }
    const int64_t end = truv_clock_ms() + ms;
    for (int round = 0; truv_clock_ms() < end; round++) {
        for (size_t i = 0; i < sounds.size(); i++) {
            audio_sample* s = sounds[i];
            int at = truv_sample_position(s);
            ASSERT_GE(at, 0);
            ASSERT_LT(at, 65536);
            truv_sample_write(s, 1024, data.data() + 100, at + 256);
            truv_sample_set_frequency(s, 11025 + 1000 * ((round + int(i)) % 30));
            truv_sample_set_volume(s, (round * 700) % 32768);
            truv_sample_set_pan(s, (round * 2500) % 65536 - 32768);
        }
        audio_sample* twin = truv_sample_duplicate(sounds[size_t(round) % sounds.size()]);
        ASSERT_NE(twin, nullptr);
        truv_sample_play(twin);
        each_round(round, twin);
        truv_sleep(0, 2000);
        truv_sample_free(twin);
    }
}
