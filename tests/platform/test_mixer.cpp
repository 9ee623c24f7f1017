/*
 * Checks the mixer's output byte by byte, along two paths: through the audio front end with a
 * readback driver that hands back 8-bit stereo blocks, and on a hand-made mix record for mono,
 * 16-bit output and voice limits. A test creates a sample or voice, plays it, renders blocks and
 * compares bytes and positions. Silence is 128, and levels 1 to 31 scale the distance from it. New
 * volumes, pans and stops wait for the wave to cross zero, so they show up inside a block or in a
 * later one. Samples are freed while their device is still open.
 */
#include "platform/truv_audio.h"
#include "platform/truv_audio_readback.h"
#include "platform/truv_mixer.h"
#include "platform/truv_options.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

// A mix record of our own, for cases the stereo readback cannot show.
struct test_record {
    mix_record mix{};
    std::vector<int> left, right;
    bytes out;
    test_record(int rate, int frames, bool stereo, int limit)
        : left(size_t(frames)), right(size_t(frames)), out(size_t(frames) * (stereo ? 2 : 1))
    {
        // The record keeps bare pointers into this object's own vectors. They must not be resized
        // while it is in use, and a copy of the object would still render into the original's
        // buffers.
        mix.output = out.data();
        mix.left = left.data();
        // A mono record has no right side; its voices put their whole level on the left.
        mix.right = stereo ? right.data() : nullptr;
        mix.voice_limit = limit;
        mix.stereo = stereo;
        mix.rate = rate;
        mix.samples_per_block = frames;
    }
    // The reference is to the one output buffer, so the next render overwrites what it shows.
    const bytes& render()
    {
        truv_mixer_render(&mix);
        return out;
    }
};

// The readback driver opened through the front end for one test.
struct readback {
    audio_device* device;
    int frames;
    // A refused open leaves the device null, so tests check it before creating samples.
    readback(int rate, int frames) : frames(frames) { device = truv_audio_open_readback(nullptr, rate, frames); }
    // Closes the device even when an ASSERT leaves the test early; a driver left open would still
    // be the current one for later tests.
    ~readback()
    {
        if (device)
            truv_audio_close(device);
    }
    bytes block() const
    {
        const uint8_t* p = truv_audio_read_block(device);
        // Copies the block, two bytes per frame, so it stays valid after the next read. A failed
        // read gives an empty vector, which matches no expected block.
        return p ? bytes(p, p + 2 * frames) : bytes();
    }
};

// Puts two sides into the order of a block: left, right, left, right. Both must have the same
// length.
bytes stereo(const bytes& left, const bytes& right)
{
    bytes out;
    for (size_t i = 0; i < left.size(); i++) {
        out.push_back(left[i]);
        out.push_back(right[i]);
    }
    return out;
}

// An entry is the distance from 128 less one, times the level, divided by 32 and cut towards zero,
// with the sign kept. Sample 200 is 72 away, so level 15 gives 71 * 15 / 32 = 33, and 56 gives
// -33. Levels outside 1 to 31 give 0.
TEST(MixerTable, EntriesAndLevels)
{
    struct {
        int level;
        int sample;
        int entry;
    } cases[] = {
        {31, 128, 0},
        {31, 129, 0},
        {31, 127, 0},  // +-1 vanish
        {31, 0, -(127 * 31 / 32)},
        {1, 0, -3},  // -128
        {31, 255, 126 * 31 / 32},
        {15, 200, 33},  // 71 * 15 / 32
        {15, 56, -33},
        {31, 56, -68},
        {16, 130, 0},  // (2 - 1) * 16 / 32
        {32, 255, 0},
        {0, 255, 0},  // no such rows
    };
    for (auto& c : cases)
        EXPECT_EQ(truv_mixer_table(c.level, uint8_t(c.sample)), c.entry) << c.level << " " << c.sample;

    // Levels are cut, not rounded. Full volume in the centre gives 15 on both sides, and at hard
    // left a volume of 1025 just reaches level 1 while 1024 stays at 0.
    struct {
        int volume, pan, left, right;
    } levels[] = {
        {32767, 0, 15, 15},     {32767, -32768, 31, 0}, {32767, 32767, 0, 31}, {0, 0, 0, 0},
        {20481, -32768, 20, 0}, {1025, -32768, 1, 0},   {1024, -32768, 0, 0},
    };
    for (auto& c : levels) {
        int l, r;
        truv_mixer_levels(c.volume, c.pan, &l, &r);
        EXPECT_EQ(l, c.left) << c.volume << " " << c.pan;
        EXPECT_EQ(r, c.right) << c.volume << " " << c.pan;
    }
}

// Square wave 200, 200, 56, 56 at full volume, centred: level 15 gives +-33.
TEST(MixerReadback, LoopingSquareWaveOverTwoBlocksThenPanAtZeroCrossing)
{
    readback rb(8000, 6);
    ASSERT_NE(rb.device, nullptr);
    const uint8_t square[] = {200, 200, 56, 56};
    // A rate of 0 stands for the device's own, so the bytes are played as they are.
    audio_sample* s = truv_sample_create(rb.device, 4, square, 0);
    ASSERT_NE(s, nullptr);
    truv_sample_set_loop(s, 1);
    EXPECT_EQ(truv_sample_play(s), 1);
    EXPECT_EQ(truv_sample_position(s), 0);

    const uint8_t H = 161, L = 95;
    EXPECT_EQ(rb.block(), stereo({H, H, L, L, H, H}, {H, H, L, L, H, H}));
    // Six frames over a loop of four bytes end at 2, so the next block begins with the low half of
    // the wave.
    EXPECT_EQ(truv_sample_position(s), 2);
    EXPECT_EQ(rb.block(), stereo({L, L, H, H, L, L}, {L, L, H, H, L, L}));
    EXPECT_EQ(truv_sample_position(s), 0);

    // Hard left: the left side rises to level 31 (-68 for 56, +66 for 200) and
    // the right goes quiet, both only once the wave crosses zero.
    truv_sample_set_pan(s, -32768);
    // The block starts on the second 200 pair's old level of 161. From the first 56 on, the left
    // plays at level 31: 71 * 31 / 32 = 68, so 128 - 68 = 60 and 128 + 68 = 196.
    EXPECT_EQ(rb.block(), stereo({H, H, 60, 60, 196, 196}, {H, H, 128, 128, 128, 128}));

    // Stop: the old loudness runs to the next crossing, then silence, and the
    // voice is gone at the end of the block.
    truv_sample_stop(s);
    EXPECT_EQ(rb.block(), stereo({60, 60, 128, 128, 128, 128}, bytes(6, 128)));
    EXPECT_EQ(truv_sample_position(s), 0);
    EXPECT_EQ(rb.block(), stereo(bytes(6, 128), bytes(6, 128)));
    truv_sample_free(s);
}

TEST(MixerReadback, VolumeEdgesAndRestart)
{
    readback rb(8000, 4);
    ASSERT_NE(rb.device, nullptr);
    const uint8_t loud[] = {255, 255, 255, 255, 0, 0, 0, 0};
    audio_sample* s = truv_sample_create(rb.device, 8, loud, 0);
    ASSERT_NE(s, nullptr);
    truv_sample_set_loop(s, 1);
    truv_sample_set_volume(s, 99999);  // clamps to 32767: level 15 each side
    truv_sample_play(s);
    // 126 * 15 / 32 and 127 * 15 / 32 both come to 59, so the two values are 187 and 69.
    const uint8_t top = uint8_t(128 + 126 * 15 / 32);
    const uint8_t bottom = uint8_t(128 - 127 * 15 / 32);
    EXPECT_EQ(rb.block(), stereo(bytes(4, top), bytes(4, top)));

    // Volume 0 (or below) waits for the crossing (here the end of the data)
    // and then is silent, while the position keeps moving.
    truv_sample_set_volume(s, -5);
    EXPECT_EQ(rb.block(), stereo(bytes(4, bottom), bytes(4, bottom)));
    EXPECT_EQ(truv_sample_position(s), 0);
    EXPECT_EQ(rb.block(), stereo(bytes(4, 128), bytes(4, 128)));
    EXPECT_EQ(truv_sample_position(s), 4);

    // Play again while playing: back to the start at the next block.
    truv_sample_set_volume(s, 32767);
    truv_sample_play(s);
    EXPECT_EQ(truv_sample_position(s), 0);
    EXPECT_EQ(rb.block(), stereo(bytes(4, top), bytes(4, top)));
    EXPECT_EQ(rb.block(), stereo(bytes(4, bottom), bytes(4, bottom)));
    truv_sample_free(s);
}

// The sample has 1000 bytes and a block 690 frames, so the second block carries the last 310, at
// frames 0 to 309. Indexes are doubled because left and right bytes alternate.
TEST(MixerReadback, OneShotFinishesInSecondBlockAndIsUnlinked)
{
    readback rb(22050, 690);
    ASSERT_NE(rb.device, nullptr);
    bytes data(1000, 140);
    audio_sample* s = truv_sample_create(rb.device, 1000, data.data(), 0);
    ASSERT_NE(s, nullptr);
    truv_sample_play(s);
    bytes b1 = rb.block();
    EXPECT_EQ(truv_sample_position(s), 690);
    bytes b2 = rb.block();
    // 140 is 12 away from silence: 11 * 15 / 32 = 5, so 133.
    const uint8_t on = uint8_t(128 + 11 * 15 / 32);
    EXPECT_EQ(b1[2 * 689], on);
    EXPECT_EQ(b2[2 * 309], on);
    EXPECT_EQ(b2[2 * 310], 128);
    EXPECT_EQ(b2[2 * 310 + 1], 128);
    EXPECT_EQ(truv_sample_position(s), 0);
    EXPECT_EQ(rb.block(), bytes(2 * 690, 128));
    truv_sample_free(s);
}

TEST(Mixer, VoiceLimitHearsTheLoudestOthersKeepMoving)
{
    test_record rec(1000, 10, false, 1);
    bytes data(100, 228);
    voice* loud = truv_voice_create(&rec.mix, 100, data.data(), 0);
    voice* quiet = truv_voice_create(&rec.mix, 100, data.data(), 0);
    ASSERT_TRUE(loud && quiet);
    truv_voice_set_volume(quiet, 20481);
    EXPECT_EQ(loud->left.level, 31);
    EXPECT_EQ(quiet->left.level, 20);
    // The quiet voice starts first, so that being heard depends on loudness and not on the order
    // of playing.
    truv_voice_play(quiet);
    truv_voice_play(loud);
    const bytes& out = rec.render();
    // Just the loud voice: 99 * 31 / 32 = 95, so 223. The quiet one is left out of the sum but
    // still moves on by ten frames.
    EXPECT_EQ(out, bytes(10, uint8_t(128 + 99 * 31 / 32)));
    EXPECT_EQ(truv_voice_position(loud), 10);
    EXPECT_EQ(truv_voice_position(quiet), 10);
    truv_voice_free(loud);
    truv_voice_free(quiet);
}

TEST(Mixer, SixteenBitRecordClampsAndScales)
{
    test_record rec(1000, 4, false, 16);
    std::vector<int16_t> out16(4);
    // Points the record at 16-bit storage before rendering, as its own buffer has one byte per
    // frame.
    rec.mix.output = reinterpret_cast<uint8_t*>(out16.data());
    rec.mix.bits16 = 1;
    const uint8_t loud[] = {255, 0, 255, 0};
    std::vector<voice*> voices;
    for (int i = 0; i < 2; i++) {  // two at level 31 add past the 8-bit range
        voices.push_back(truv_voice_create(&rec.mix, 4, loud, 0));
        truv_voice_set_loop(voices.back(), 1);
        truv_voice_play(voices.back());
    }
    truv_mixer_render(&rec.mix);
    // Two voices at 122 sum to 244 and two at -123 to -246. The sum is held to 127 either way and
    // then multiplied by 256.
    EXPECT_EQ(out16, (std::vector<int16_t>{127 * 256, -127 * 256, 127 * 256, -127 * 256}));
    truv_voice_set_volume(voices[0], 0);
    truv_voice_stop(voices[1]);
    truv_mixer_render(&rec.mix);                                   // both fade at the first crossing
    EXPECT_EQ(out16, (std::vector<int16_t>{127 * 256, 0, 0, 0}));  // 2 x 122, clamped
    for (voice* v : voices)
        truv_voice_free(v);
}

// The data is converted to the record's rate at creation: 5 bytes at 11025 become 10 at 22050,
// each one doubled. A length that comes to 0 is refused, such as 1 byte at 44100, which would be
// half a frame.
TEST(Mixer, CreationResamplesAndRefusesEmpty)
{
    test_record rec(22050, 16, true, 16);
    const uint8_t src[] = {1, 2, 3, 4, 5};
    voice* v = truv_voice_create(&rec.mix, 5, src, 11025);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->data->length, 10);
    EXPECT_EQ(bytes(v->data->bytes(), v->data->bytes() + 10), (bytes{1, 1, 2, 2, 3, 3, 4, 4, 5, 5}));
    truv_voice_free(v);

    // 3 -> 2 bytes: every 1.5 source bytes, nearest below.
    voice* down = truv_voice_create(&rec.mix, 3, src, 33075);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(bytes(down->data->bytes(), down->data->bytes() + 2), (bytes{1, 2}));
    truv_voice_free(down);

    EXPECT_EQ(truv_voice_create(&rec.mix, 0, src, 0), nullptr);
    EXPECT_EQ(truv_voice_create(&rec.mix, -4, src, 0), nullptr);
    EXPECT_EQ(truv_voice_create(&rec.mix, 1, src, 44100), nullptr);  // shorter than a frame
    EXPECT_EQ(truv_voice_create(&rec.mix, 5, nullptr, 0), nullptr);

    // length x rate beyond 32 bits.
    bytes big(100000, 128);
    voice* up = truv_voice_create(&rec.mix, 100000, big.data(), 2756);
    ASSERT_NE(up, nullptr);
    // The product is 2205000000, more than a signed 32-bit value holds, so it is formed in 64
    // bits; the length comes to 800072.
    EXPECT_EQ(up->data->length, int(int64_t(100000) * 22050 / 2756));
    truv_voice_free(up);
}

TEST(Mixer, InaudibleFastVoiceAdvancesWithoutOverflow)
{
    // A limit of 0 voices makes this one inaudible, so its position is moved on without mixing.
    test_record rec(88320, 690, true, 0);
    bytes data(100000, 128);
    voice* v = truv_voice_create(&rec.mix, 100000, data.data(), 0);
    ASSERT_NE(v, nullptr);
    truv_voice_set_frequency(v, 10000000);
    truv_voice_play(v);
    rec.render();
    // 690 * 10000000 is 6900000000, beyond 32 bits. A second block would reach 156250, past the
    // 100000 bytes, which ends the voice.
    EXPECT_EQ(truv_voice_position(v), 78125);  // 690 * 1e7 / 88320
    rec.render();
    EXPECT_EQ(truv_voice_position(v), 0);  // a one-shot past its end
    EXPECT_FALSE(v->flags & VOICE_PLAYING);

    // A negative speed stands still instead of leaving the data.
    truv_voice_set_loop(v, 1);
    truv_voice_set_frequency(v, -500);
    truv_voice_play(v);
    rec.render();
    EXPECT_EQ(truv_voice_position(v), 0);
    truv_voice_free(v);
}

TEST(Mixer, WritesWrapAndLongWritesKeepTheirTail)
{
    test_record rec(22050, 16, true, 16);
    bytes zero(32768, 0);
    voice* v = truv_voice_create(&rec.mix, 32768, zero.data(), 0);
    ASSERT_NE(v, nullptr);
    // The duplicate shares the data and counts a reference, so writes through one voice are seen
    // through the other.
    voice* twin = truv_voice_duplicate(v);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(v->data->refs, 2);

    bytes src(40000);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = uint8_t(i * 7 + 1);
    truv_voice_write(v, 40000, src.data(), 100);
    const uint8_t* d = twin->data->bytes();  // shared
    // A write longer than the data keeps its last 32768 bytes. The first 40000 - 32768 = 7232 are
    // dropped, yet they still count for the position, so the rest begins at 7332 and wraps.
    const int start = 100 + 7232;
    for (int i = 0; i < 32768; i++)
        ASSERT_EQ(d[(start + i) % 32768], src[7232 + size_t(i)]) << i;

    const uint8_t small[] = {9, 8, 7, 6};
    truv_voice_write(v, 4, small, 32766);
    EXPECT_EQ(d[32766], 9);
    EXPECT_EQ(d[32767], 8);
    EXPECT_EQ(d[0], 7);
    EXPECT_EQ(d[1], 6);
    // An offset of -1 wraps round to the last byte.
    truv_voice_write(v, 1, small, -1);
    EXPECT_EQ(d[32767], 9);

    // The data has to outlive the voice it was created with, as long as the twin still refers to
    // it.
    truv_voice_free(v);
    EXPECT_EQ(twin->data->refs, 1);
    truv_voice_free(twin);
}

TEST(MixerReadback, OpenLogsAndRejectsBadBlocks)
{
    EXPECT_EQ(truv_audio_open_readback(nullptr, 88320, 0), nullptr);
    EXPECT_EQ(truv_audio_open_readback(nullptr, 0, 690), nullptr);
    // The refused opens must not leave their driver behind as the current one.
    EXPECT_EQ(truv_audio_current_driver(), nullptr);
    readback rb(88320, 690);
    ASSERT_NE(rb.device, nullptr);
    EXPECT_EQ(truv_audio_current_driver(), &truv_readback_driver);
    EXPECT_EQ(truv_audio_update(rb.device), 1);
    EXPECT_EQ(rb.block(), bytes(2 * 690, 128));
}

}  // namespace
