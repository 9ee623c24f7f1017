/*
 * Tests the DirectSound driver from its decibel arithmetic up to the sound it puts out. Most tests
 * open a device, create samples through the public calls, then look behind them at the driver's
 * dsound_sample to compare the kept data with the sound buffer. The kept data matters because a
 * lost buffer is refilled from it. Options must be set before the device is opened, and the device
 * closed before the next test, since a second open fails while one is active.
 */
#include "platform/host/host_test.h"
#include "platform/truv_audio.h"
#include "platform/truv_clock.h"
#include "platform/truv_dsound.h"
#include "platform/truv_options.h"
#include "qv_test.h"
#include "test_audio_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes = std::vector<uint8_t>;

void set_options(const std::string& text)
{
    audio_test_options(text);
}

// Valid only while truv_dsound_driver is the current driver; the tests assert that after opening
// and before using this.
dsound_sample* as_ds(audio_sample* s)
{
    return reinterpret_cast<dsound_sample*>(s);
}

// What the sound buffer itself holds.
bytes buffer_bytes(audio_sample* s)
{
    // Locking the entire buffer from offset 0 gives one run, so the second pointer and length
    // matter only for the unlock. The bytes are copied before unlocking, as the pointers are not
    // valid afterwards. A failed lock gives an empty vector, which cannot equal the expected data.
    void *p1, *p2;
    uint32_t n1, n2;
    host_ds_buffer* b = as_ds(s)->buffer;
    if (host_dsb_lock(b, 0, 0, &p1, &n1, &p2, &n2, HOST_DSBLOCK_ENTIREBUFFER) != HOST_DS_OK)
        return {};
    bytes out(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1);
    host_dsb_unlock(b, p1, n1, p2, n2);
    return out;
}

// Copies the driver's own memory of the sound, which duplicates share and which survives a buffer
// loss.
bytes kept_bytes(audio_sample* s)
{
    audio_data* d = as_ds(s)->data;
    return bytes(d->bytes(), d->bytes() + d->length);
}

// A result of 0 means neither playing, looping nor lost.
uint32_t status(audio_sample* s)
{
    uint32_t st = 0;
    host_dsb_get_status(as_ds(s)->buffer, &st);
    return st;
}

struct open_dsound : ::testing::Test {
    audio_device* device = nullptr;
    void SetUp() override
    {
        set_options("");
        device = truv_audio_open(nullptr);
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(truv_audio_current_driver(), &truv_dsound_driver);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so the device may still be null.
        if (device)
            truv_audio_close(device);
    }
};

TEST(DirectSoundTable, EntriesAndInterpolation)
{
    // Entries are hundredths of a decibel, 2000 * log10(index / 1024) cut towards zero: index 512
    // gives -602.06, stored as -602. Index 0 has no logarithm and holds the floor of -10000.
    const int16_t* t = truv_dsound_db_table();
    struct {
        int index, entry;
    } entries[] = {{0, -10000}, {1, -6020}, {511, -603}, {512, -602}, {1023, 0}, {1024, 0}, {256, -1204}};
    for (auto& e : entries)
        EXPECT_EQ(t[e.index], e.entry) << e.index;
    // A larger index must never be quieter, or raising a volume could lower the sound.
    for (int i = 1; i < DSOUND_DB_ENTRIES; i++)
        ASSERT_GE(t[i], t[i - 1]) << i;

    // The level's upper bits pick an entry and its low five bits interpolate to the next. For 31
    // that is entry 0 plus 3980 * 31 / 32, so -10000 + 3855 = -6145. Levels outside 0 to 32767 are
    // clamped to the ends.
    struct {
        int x, db;
    } db[] = {{32767, 0},
              {16383, -603},
              {16384, -602},
              {0, -10000},
              {-1, -10000},
              {40000, 0},
              {31, -10000 + (3980 * 31 >> 5)}};
    for (auto& d : db)
        EXPECT_EQ(truv_dsound_db(d.x), d.db) << d.x;
}

TEST(DirectSoundTable, VolumeAndPanPairs)
{
    // Volume carries the louder side and pan how far the other lies below it. Centred, each side
    // gets half: 16384 * 32767 / 32768 = 16383, which is -603. At pan 16384 the right side's share
    // is 8192 + 16384 = 24576, and the left is lowered by the level of 32767 - 16384 = 16383.
    struct {
        int volume, pan, db_volume, db_pan;
    } cases[] = {
        {32767, 0, -603, 0},
        {32767, 32767, 0, 10000},  // hard right: full volume, left silent
        {32767, -32767, 0, -10000},
        {0, 0, -10000, 0},
        {16384, 0, truv_dsound_db(8192), 0},
        {32767, 16384, truv_dsound_db((8192 + 16384) * 32767 / 32768), -truv_dsound_db(16383)},
        {100000, 0, truv_dsound_db(int(int64_t(16384) * 100000 / 32768)), 0},  // 0 dB, no overflow
        {-5, 0, -10000, 0},
    };
    for (auto& c : cases) {
        int v, p;
        truv_dsound_levels(c.volume, c.pan, &v, &p);
        EXPECT_EQ(v, c.db_volume) << c.volume << " " << c.pan;
        EXPECT_EQ(p, c.db_pan) << c.volume << " " << c.pan;
    }
}

TEST_F(open_dsound, VolumeAndPanReachTheBuffer)
{
    bytes data(1000, 128);
    audio_sample* s = truv_sample_create(device, 1000, data.data(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(truv_sample_set_volume(s, 32767), 1);
    // Starts at 1, which neither check expects, so a getter that writes nothing is noticed.
    int32_t vol = 1, pan = 1;
    host_dsb_get_volume(as_ds(s)->buffer, &vol);
    host_dsb_get_pan(as_ds(s)->buffer, &pan);
    EXPECT_EQ(vol, -603);
    EXPECT_EQ(pan, 0);

    // Pan is clamped to a symmetric range, so -32768 is stored as -32767.
    EXPECT_EQ(truv_sample_set_pan(s, -32768), 1);
    EXPECT_EQ(as_ds(s)->pan, -32767);
    host_dsb_get_pan(as_ds(s)->buffer, &pan);
    EXPECT_EQ(pan, -10000);
    truv_sample_set_pan(s, 99999);
    EXPECT_EQ(as_ds(s)->pan, 32767);

    // A duplicate shares the sound data by reference count, but its volume and pan start at 0
    // instead of following the source.
    audio_sample* twin = truv_sample_duplicate(s);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(as_ds(twin)->data, as_ds(s)->data);
    EXPECT_EQ(as_ds(s)->data->refs, 2);
    EXPECT_EQ(as_ds(twin)->volume, 0);
    EXPECT_EQ(as_ds(twin)->pan, 0);
    // Freeing the source drops one reference only; the data must live on for the twin.
    truv_sample_free(s);
    EXPECT_EQ(as_ds(twin)->data->refs, 1);
    truv_sample_free(twin);
}

TEST_F(open_dsound, FrequencyLimits)
{
    bytes data(2000, 128);
    // A nonzero rate at creation fixes the frequency: later changes return 0 and leave the buffer
    // as it was.
    audio_sample* fixed = truv_sample_create(device, 2000, data.data(), 11025);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(truv_sample_set_frequency(fixed, 22050), 0);
    uint32_t hz = 0;
    host_dsb_get_frequency(as_ds(fixed)->buffer, &hz);
    EXPECT_EQ(hz, 11025u);

    // Rate 0 means 22050 Hz, adjustable from 100 to 100000 inclusive.
    audio_sample* s = truv_sample_create(device, 2000, data.data(), 0);
    ASSERT_NE(s, nullptr);
    host_dsb_get_frequency(as_ds(s)->buffer, &hz);
    EXPECT_EQ(hz, 22050u);
    struct {
        int hz, ok;
    } cases[] = {{30000, 1}, {100, 1}, {100000, 1}, {99, 0}, {100001, 0}, {1000000, 0}, {-22050, 0}};
    for (auto& c : cases)
        EXPECT_EQ(truv_sample_set_frequency(s, c.hz), c.ok) << c.hz;
    // The refused values come after 100000 in the table, so reading 100000 here shows that they
    // changed nothing.
    host_dsb_get_frequency(as_ds(s)->buffer, &hz);
    EXPECT_EQ(hz, 100000u);

    EXPECT_EQ(truv_sample_create(device, 0, data.data(), 0), nullptr);
    EXPECT_EQ(truv_sample_create(device, 100, data.data(), 50), nullptr);  // below the device's rates
    truv_sample_free(fixed);
    truv_sample_free(s);
}

TEST_F(open_dsound, WritesWrapInDataAndBuffer)
{
    bytes data(32768, 128);
    audio_sample* s = truv_sample_create(device, 32768, data.data(), 0);
    ASSERT_NE(s, nullptr);
    bytes src(100);
    for (int i = 0; i < 100; i++)
        src[size_t(i)] = uint8_t(i + 1);
    // From 32700 only 68 bytes fit before the end at 32768; the other 32 continue at offset 0.
    EXPECT_EQ(truv_sample_write(s, 100, src.data(), 32700), 1);
    bytes want = data;
    for (int i = 0; i < 68; i++)
        want[size_t(32700 + i)] = src[size_t(i)];
    for (int i = 0; i < 32; i++)
        want[size_t(i)] = src[size_t(68 + i)];
    EXPECT_EQ(kept_bytes(s), want);
    EXPECT_EQ(buffer_bytes(s), want);

    // Longer than the sound: the last bytes, start moved on and wrapped.
    bytes big(40000);
    // The pattern repeats only every 256 bytes, so a copy shifted by a few bytes shows up.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = uint8_t(i * 13);
    // The first 40000 - 32768 = 7232 bytes would be overwritten anyway and are skipped. The start
    // moves on equally, to 100 + 7232 = 7332, where big[7232] must land.
    EXPECT_EQ(truv_sample_write(s, 40000, big.data(), 100), 1);
    EXPECT_EQ(buffer_bytes(s), kept_bytes(s));
    EXPECT_EQ(kept_bytes(s)[7332], big[7232]);
    truv_sample_free(s);
}

TEST_F(open_dsound, PlayAdvancesTheCursorAndStopHoldsIt)
{
    // Four seconds at 22050 Hz, so the sound cannot reach its end during the sleeps below.
    bytes data(22050 * 4, 200);
    audio_sample* s = truv_sample_create(device, int(data.size()), data.data(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(truv_sample_position(s), 0);
    EXPECT_EQ(truv_sample_play(s), 1);
    truv_sleep(0, 300000);
    const int moving = truv_sample_position(s);
    // Asks for a tenth of a second after sleeping three tenths, leaving room for mixing delay.
    EXPECT_GT(moving, 22050 / 10);
    EXPECT_EQ(truv_sample_stop(s), 1);
    const int stopped = truv_sample_position(s);
    truv_sleep(0, 100000);
    EXPECT_EQ(truv_sample_position(s), stopped);
    EXPECT_EQ(status(s) & HOST_DSBSTATUS_PLAYING, 0u);
    truv_sample_free(s);
}

TEST_F(open_dsound, LostBuffersAreRestoredRefilledAndLoopsRestarted)
{
    bytes data(4000);
    // 251 is not a divisor of the length or of usual block sizes, so misplaced refills are
    // visible.
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i % 251);
    // One loss hits all three samples, and each recovers by another route: a write while looping,
    // a write while stopped, and a play.
    audio_sample* loop = truv_sample_create(device, 4000, data.data(), 0);
    audio_sample* quiet = truv_sample_create(device, 4000, data.data(), 0);
    audio_sample* shot = truv_sample_create(device, 4000, data.data(), 0);
    ASSERT_TRUE(loop && quiet && shot);
    truv_sample_set_loop(loop, 1);
    ASSERT_EQ(truv_sample_play(loop), 1);
    ASSERT_EQ(status(loop), HOST_DSBSTATUS_PLAYING | HOST_DSBSTATUS_LOOPING);

    // The streaming write notices the loss.
    host_dsound_test_lose_buffers();
    EXPECT_NE(status(loop) & HOST_DSBSTATUS_BUFFERLOST, 0u);
    EXPECT_EQ(truv_sample_position(loop), 0);
    const uint8_t fresh[] = {7, 7, 7};
    // The write restores the buffer, refills all of it from the kept data with the new bytes
    // included, and starts the loop again.
    EXPECT_EQ(truv_sample_write(loop, 3, fresh, 10), 1);
    EXPECT_EQ(status(loop), HOST_DSBSTATUS_PLAYING | HOST_DSBSTATUS_LOOPING);
    bytes want = data;
    want[10] = want[11] = want[12] = 7;
    EXPECT_EQ(buffer_bytes(loop), want);

    // A stopped sound is refilled but stays stopped.
    EXPECT_EQ(truv_sample_write(quiet, 3, fresh, 0), 1);
    EXPECT_EQ(status(quiet), 0u);
    bytes quiet_want = data;
    quiet_want[0] = quiet_want[1] = quiet_want[2] = 7;
    EXPECT_EQ(buffer_bytes(quiet), quiet_want);

    // Play on a lost buffer restores, refills and plays.
    EXPECT_NE(status(shot) & HOST_DSBSTATUS_BUFFERLOST, 0u);
    EXPECT_EQ(truv_sample_play(shot), 1);
    EXPECT_EQ(status(shot), HOST_DSBSTATUS_PLAYING);
    EXPECT_EQ(buffer_bytes(shot), data);

    // After stop a loop is no longer restarted.
    truv_sample_stop(loop);
    host_dsound_test_lose_buffers();
    // The stop was remembered across the loss, so this write refills the buffer but leaves it
    // silent.
    EXPECT_EQ(truv_sample_write(loop, 3, fresh, 10), 1);
    EXPECT_EQ(status(loop), 0u);
    EXPECT_EQ(buffer_bytes(loop), want);

    truv_sample_free(loop);
    truv_sample_free(quiet);
    truv_sample_free(shot);
}

TEST(DirectSoundChoice, SwitchesChooseTheDriver)
{
    set_options("[dsnd:off]");
    audio_device* d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_NE(truv_audio_current_driver(), &truv_dsound_driver);
    truv_audio_close(d);

    // The options text is replaced and the device reopened, because the driver is chosen at open.
    set_options("");
    d = truv_audio_open(nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(truv_audio_current_driver(), &truv_dsound_driver);
    // Only one device can be open. Both kinds of open fail here and leave the running driver in
    // place.
    EXPECT_EQ(truv_audio_open(nullptr), nullptr);
    EXPECT_EQ(truv_audio_open_readback(nullptr, 88320, 690), nullptr);
    EXPECT_EQ(truv_audio_current_driver(), &truv_dsound_driver);
    EXPECT_EQ(truv_audio_update(d), 1);
    // This driver has no blocks to read back, so null is the expected answer.
    EXPECT_EQ(truv_audio_read_block(d), nullptr);
    truv_audio_close(d);
    EXPECT_EQ(truv_audio_current_driver(), nullptr);
}

// Our mixer for the buffers, heard through SDL's disk driver: a 441 Hz square
// wave made at 22050 Hz comes out at 44100 Hz with a period of 100 frames,
// hard left.
TEST(DirectSoundDisk, ToneReachesTheFileWithItsPeriod)
{
    set_options("");
    const std::string raw = audio_test_record_disk("dsdisk", [] {
        audio_device* d = truv_audio_open(nullptr);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(truv_audio_current_driver(), &truv_dsound_driver);
        // 50 one-byte samples at 22050 Hz make one period of 441 Hz.
        const bytes wave = audio_test_square(50, 228, 28);
        audio_sample* s = truv_sample_create(d, 50, wave.data(), 0);
        ASSERT_NE(s, nullptr);
        truv_sample_set_loop(s, 1);
        truv_sample_set_volume(s, 32767);
        truv_sample_set_pan(s, -32768);
        truv_sample_play(s);
        truv_sleep(0, 500000);
        truv_sample_free(s);
        truv_audio_close(d);
    });
    // A frame is two 16-bit samples, 4 bytes, so this asks for at least a tenth of a second.
    ASSERT_GT(raw.size(), size_t(44100 / 10 * 4));
    std::vector<int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    std::vector<size_t> falls;
    // Starts at frame 1 because each frame is compared with the one before.
    for (size_t f = 1; f < pcm.size() / 2; f++) {
        const int16_t left = pcm[2 * f], right = pcm[2 * f + 1];
        ASSERT_EQ(right, 0) << f;
        // Counts direct steps from positive to negative, once per period; leading silence adds
        // none.
        if (pcm[2 * (f - 1)] > 0 && left < 0)
            falls.push_back(f);
    }
    // Without a minimum count, a silent file would pass the spacing loop below.
    ASSERT_GE(falls.size(), 20u);
    for (size_t i = 1; i < falls.size(); i++)
        ASSERT_EQ(falls[i] - falls[i - 1], 100u) << i;
}

}  // namespace
