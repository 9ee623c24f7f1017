// Engine sound: the ".braap" and sound-table readers, and the synthesis heard
// through the readback driver (mixed in memory, no sound card).
#include "bike/rider.h"
#include "bike/rider_engine.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/race/engine_sound.h"
#include "platform/truv_audio.h"
#include "platform/truv_mixer.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"

#include <gtest/gtest.h>
#include <ode/ode.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The function-local static makes the folder once, on the first call, and the tests then share it.
// File names must therefore differ between tests. A table name used again with other text could
// still give the first table, since tables are cached by name.
std::string folder()
{
    static std::string dir = qv_test_make_dir("engine_sound");
    return dir;
}

std::string path(const std::string& name)
{
    return folder() + "/" + name;
}

// A raw sample file of the values (signed 16-bit little-endian).
void write_samples(const std::string& name, const std::vector<int16_t>& v)
{
    // The value goes through uint16_t so that the shift is done on a plain bit pattern: -16384 is
    // 0xC000 and is stored as the bytes 00 C0.
    std::string bytes;
    for (int16_t s : v) {
        bytes.push_back(char(uint16_t(s) & 0xff));
        bytes.push_back(char(uint16_t(s) >> 8));
    }
    qv_test_write_file(path(name), bytes);
}

// Joins the ring's lines in slot order, not by age, so a test calls msg_clear_all() first if it
// wants to see only its own messages.
std::string messages()
{
    std::string all;
    for (int i = 0; i < MSG_RING_LINES; i++)
        all += msg_ring.lines[i];
    return all;
}

// Reads the text over a copy of start, so a setting the text leaves out shows what the reader does
// with the old value. Each call overwrites the same t.braap. A failed open is recorded with
// EXPECT, because ASSERT cannot be used in a function that returns a value, and start then comes
// back unchanged.
engine_profile read_braap(const std::string& text, const engine_profile& start)
{
    qv_test_write_file(path("t.braap"), text);
    engine_profile p = start;
    stream* s = fs_open(path("t.braap").c_str(), "rb");
    EXPECT_NE(s, nullptr);
    if (s) {
        engine_sound_read_braap(&p, s);
        fs_close(s);
    }
    return p;
}

const engine_profile& four_stroke()
{
    return *engine_sound_builtin(ENGINE_FOUR_STROKE);
}

TEST(EngineSoundNames, TriesFollowTheTextureNameInsideItsFolder)
{
    char names[16][1024];
    // The extension goes first, then one dash part at a time from the right, so the most specific
    // name is tried first. The dot in the folder "v1.2" must not be taken for the extension.
    int n = engine_sound_braap_names("bikes/v1.2/bike-red-blue.png", names, 16);
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(names[0], "bikes/v1.2/bike-red-blue.braap");
    EXPECT_STREQ(names[1], "bikes/v1.2/bike-red.braap");
    EXPECT_STREQ(names[2], "bikes/v1.2/bike.braap");
    // No "." in the last component: only the class default is left.
    EXPECT_EQ(engine_sound_braap_names("bikes.d/plain", names, 16), 0);
    // Whatever the component holds, the tries keep the folder and add none.
    n = engine_sound_braap_names("@tex/..-x.png", names, 16);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(names[0], "@tex/..-x.braap");
    // The stem cut at its dash is "..", and adding ".braap" gives "...braap", which is an ordinary
    // file name and not a step up to the parent folder.
    EXPECT_STREQ(names[1], "@tex/...braap");
    n = engine_sound_braap_names("a\\b-c.png", names, 16);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(names[1], "a\\b.braap");
}

TEST(EngineSoundBraap, OnlyMinRpmKeepsTheRestAndSilencesThePipe)
{
    engine_profile p = read_braap("minrpm 1500   # idle\n", four_stroke());
    EXPECT_EQ(p.min_rpm, 1500.0f);
    EXPECT_EQ(p.table, four_stroke().table);
    EXPECT_EQ(p.low_torque, -2.5f);
    EXPECT_EQ(p.high_torque, 2.5f);
    EXPECT_EQ(p.bias_count, 1);
    EXPECT_EQ(p.scale_count, 1);
    EXPECT_EQ(p.scale[0], 1.0f);
    for (int i = 0; i < ENGINE_PIPE_TAPS; i++)
        EXPECT_EQ(p.tap_gain[i], 0.0f);
}

TEST(EngineSoundBraap, PipeLines)
{
    engine_profile p = read_braap("pipe 3\n", four_stroke());
    // The delay is the way down the pipe and back: 2 × 3 ft at 1140.63 ft/s is 231.98 samples, cut
    // to 231. The offset is the ring length less the delay, here 32537.
    EXPECT_EQ(p.tap_offset[0], 32768 - int(2 * 3.0 * 44100 / 1140.63));
    // The last tap sits 0.9182072 ft nearer: a delay of 160 samples, so offset 32608. A larger
    // offset means a shorter delay, which is why the offsets rise from tap to tap.
    EXPECT_EQ(p.tap_offset[15], 32768 - int(std::trunc(2 * (3.0 - 0.9182072) * 44100 / 1140.63)));
    for (int i = 0; i < ENGINE_PIPE_TAPS; i++) {
        // The total gain of -0.85 is shared evenly by the 16 taps.
        EXPECT_FLOAT_EQ(p.tap_gain[i], -0.85f / 16);
        if (i) {
            EXPECT_GE(p.tap_offset[i], p.tap_offset[i - 1]);
        }
    }
    // The closing "4 4" is the range of taps the line sets, so only tap 4 gets the 5 ft delay of
    // 386 samples and the gain of -1. Its neighbours keep the zero gain of the reset pipe.
    p = read_braap("pipe 5 1 -1 4 4\n", four_stroke());
    EXPECT_EQ(p.tap_offset[4], 32768 - 386);
    EXPECT_EQ(p.tap_gain[4], -1.0f);
    EXPECT_EQ(p.tap_offset[0], 32768 - 77);  // the reset pipe: 1 ft at the first tap
    EXPECT_EQ(p.tap_gain[3], 0.0f);
    EXPECT_EQ(p.tap_gain[5], 0.0f);
}

TEST(EngineSoundBraap, EmptyListsAndEqualTorquesKeepWhatWasThere)
{
    // The nan in the scale list is dropped, not stored, so one entry remains.
    engine_profile p = read_braap("bias 10 -20 30\nscale 1.5 nan\n", four_stroke());
    ASSERT_EQ(p.bias_count, 3);
    EXPECT_EQ(p.bias[1], -20.0f);
    ASSERT_EQ(p.scale_count, 1);
    EXPECT_EQ(p.scale[0], 1.5f);
    // This read starts from the profile just made, so the counts of 3 and 1 can only survive if an
    // empty list is ignored. Equal torques are refused as a pair: the synthesis divides by their
    // difference.
    p = read_braap("bias\nscale   # none\nlowtorque 1\nhightorque 1\n", p);
    EXPECT_EQ(p.bias_count, 3);
    EXPECT_EQ(p.scale_count, 1);
    EXPECT_EQ(p.low_torque, -2.5f);
    EXPECT_EQ(p.high_torque, 2.5f);
    // Each value is judged by itself: -7 is taken, while the inf and the nan beside it leave 2.5
    // and 1000 in place.
    p = read_braap("lowtorque -7\nhightorque inf\nminrpm nan\n", four_stroke());
    EXPECT_EQ(p.low_torque, -7.0f);
    EXPECT_EQ(p.high_torque, 2.5f);
    EXPECT_EQ(p.min_rpm, 1000.0f);
}

TEST(EngineSoundTable, ReadsRemapsAndReusesTheCachedTable)
{
    write_samples("a.raw", {0, 16384, -16384, 32767});
    // After the header come the row values, the column values and then the cells. A cell is a
    // remap list ended by -1, its number of firings and its sample file, so "3 1 -1 2" means remap
    // entries 3 and 1 with two firings.
    qv_test_write_file(path("remap.tbl"),
                       "SOUNDTABLE 1 2\n 3000\n 0 1\n 3 1 -1 2 " + path("a.raw") + "\n -1 1 " + path("a.raw") + "\n");
    std::string name = path("remap.tbl");
    // The extra blanks before and after the name must not become part of it, or the file would not
    // be found.
    engine_profile p = read_braap("soundtable   " + name + "  \n", four_stroke());
    // A refused table would leave the built-in pointer in place, so this has to hold before the
    // cells are looked at.
    ASSERT_NE(p.table, four_stroke().table);
    const sound_table* t = p.table;
    EXPECT_EQ(t->rows, 1);
    EXPECT_EQ(t->columns, 2);
    const sound_cell& c = t->cells[0];
    ASSERT_EQ(c.remap_count, 2);
    // The file says 3, but the cell has two firings, and 3 modulo 2 is 1.
    EXPECT_EQ(c.remap[0], 1u);
    EXPECT_EQ(c.remap[1], 1u);
    EXPECT_EQ(c.firings, 2);
    EXPECT_EQ(c.sample_count, 4);
    // Samples are scaled by 1/32768, so 16384 becomes exactly 0.5.
    EXPECT_EQ(c.samples[1], 0.5f);
    EXPECT_EQ(c.row_value, 3000.0f);
    EXPECT_EQ(t->cells[1].column_value, 1.0f);
    // A list holding nothing but its -1 gives a null remap, which the synthesis takes as firings
    // in their plain order.
    EXPECT_EQ(t->cells[1].remap, nullptr);
    // Both cells named one sample file: it was read once.
    EXPECT_EQ(t->cells[1].samples, c.samples);
    // Gone from disk, the table still comes from the cache.
    std::remove(name.c_str());
    EXPECT_EQ(engine_sound_table(name.c_str()), t);
}

TEST(EngineSoundTable, RefusedTablesKeepThePreviousOne)
{
    write_samples("b.raw", {1000, 2000});
    const std::string raw = path("b.raw");
    // Each text breaks one rule and is otherwise close to a good table. In the huge one the cell
    // count, 10000000000, does not fit in 32 bits, so the size has to be checked without
    // overflowing.
    std::vector<std::pair<std::string, std::string>> cases = {
        {"SOUNDTABLE -1 1\n0\n0\n-1 1 " + raw + "\n", "negative rows"},
        {"SOUNDTABLE 1 0\n0\n-1 1 " + raw + "\n", "zero columns"},
        {"SOUNDTABLE 100000 100000\n", "huge table"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 0.5 " + raw + "\n", "firings below one"},
        {"SOUNDTABLE 2 1\n3000 3000\n0\n-1 1 " + raw + "\n-1 1 " + raw + "\n", "rows not rising"},
        {"SOUNDTABLE 1 2\n0\n1 0\n-1 1 " + raw + "\n-1 1 " + raw + "\n", "columns falling"},
        {"SOUNDTABLE 1 1\nnan\n0\n-1 1 " + raw + "\n", "row not finite"},
        {"SOUNDTABLE 1 1\n0\n0\n2 x -1 1 " + raw + "\n", "bad remap"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 " + path("missing.raw") + "\n", "missing sample"},
        {"SOUNDTABLE 1 1\n0\n0\n-1 1 " + path("empty.raw") + "\n", "empty sample"},
        {"SOUNDTABLE 1\n", "short header"},
    };
    qv_test_write_file(path("empty.raw"), "");
    engine_profile before = four_stroke();
    for (size_t i = 0; i < cases.size(); i++) {
        std::string name = path("bad" + std::to_string(i) + ".tbl");
        qv_test_write_file(name, cases[i].first);
        msg_clear_all();
        // Starting from a profile with a known table shows that a refusal leaves the pointer as it
        // was, neither null nor half read.
        engine_profile p = read_braap("soundtable " + name + "\n", before);
        EXPECT_EQ(p.table, before.table) << cases[i].second;
        EXPECT_NE(messages().find("Error reading '" + name + "'\n"), std::string::npos) << cases[i].second;
    }
    msg_clear_all();
    // The number in the name is the place in the list above: 7 is the bad remap and 8 the missing
    // sample. A case added before them shifts both names. The message is expected again because a
    // refused table is read anew.
    read_braap("soundtable " + path("bad7.tbl") + "\n", before);
    EXPECT_NE(messages().find("(0, 0) Bad remap entry\n"), std::string::npos);
    read_braap("soundtable " + path("bad8.tbl") + "\n", before);
    EXPECT_NE(messages().find("(0, 0) Error reading '" + path("missing.raw") + "'\n"), std::string::npos);
}

TEST(EngineSoundTable, SampleLongerThanThePhaseReachIsRefused)
{
    // One sample over the limit, at two bytes a sample. An oscillator phase is 32 bits wide and
    // counts 1/1024 samples, so it can point at no more than 4194304 places.
    std::string big(size_t(SOUND_SAMPLE_MAX + 1) * 2, '\0');
    qv_test_write_file(path("big.raw"), big);
    std::string name = path("big.tbl");
    qv_test_write_file(name, "SOUNDTABLE 1 1 0 0 -1 1 " + path("big.raw") + "\n");
    EXPECT_EQ(engine_sound_table(name.c_str()), nullptr);
    // Exactly the limit must still load, which fixes the edge from the other side.
    big.resize(size_t(SOUND_SAMPLE_MAX) * 2);
    qv_test_write_file(path("most.raw"), big);
    name = path("most.tbl");
    qv_test_write_file(name, "SOUNDTABLE 1 1 0 0 -1 1 " + path("most.raw") + "\n");
    const sound_table* t = engine_sound_table(name.c_str());
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->cells[0].sample_count, SOUND_SAMPLE_MAX);
}

// A rider record with only what the sound reads: a frame body, the engine
// speed, the class and the torque curves.
struct sound_rider {
    dWorldID world = nullptr;
    std::unique_ptr<rider> r{new rider()};
    explicit sound_rider(const char* cls)
    {
        dInitODE2(0);
        world = dWorldCreate();
        r->body[RIDER_BODY_FRAME] = dBodyCreate(world);
        r->bike.bike_class = cls;
        for (int i = 0; i < BIKE_TORQUE_POINTS; i++) {
            // Every point of a curve has the same value, so looking it up at another engine speed
            // gives the same torque.
            r->bike.closed_throttle_torque[i] = -2.0f;
            r->bike.full_throttle_torque[i] = 2.0f;
        }
    }
    // Destroying the world also destroys the frame body made in it.
    ~sound_rider() { dWorldDestroy(world); }
    // The record keeps the speed in radians a second, and the divisor is 60 / 2π: 6000 rpm is
    // stored as about 628.3.
    void rpm(double v) { r->engine_speed = float(v / 9.549296585513721); }
    void at(double x, double y, double z) { dBodySetPosition(r->body[RIDER_BODY_FRAME], x, y, z); }
    void moving(double x, double y, double z) { dBodySetLinearVel(r->body[RIDER_BODY_FRAME], x, y, z); }
};

const int FRAME = 735;  // samples of a 60 Hz frame

// The readback driver at 44100 Hz, one frame a block, as the game's audio.
struct readback {
    readback()
    {
        // The driver goes into the global game_audio, which run() reads its blocks from. A test
        // therefore needs its readback before it loads an engine sound, and only one should exist
        // at a time.
        game_audio = truv_audio_open_readback(nullptr, 44100, FRAME);
        EXPECT_NE(game_audio, nullptr);
        const float eye[3] = {0, 0, 0};
        const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        engine_sound_set_listener(eye, axes);
        // The listener's velocity is a global too and takes part in the Doppler shift, so a value
        // left by another test would change the pitch.
        std::memset(listener_velocity, 0, sizeof listener_velocity);
    }
    ~readback()
    {
        truv_audio_close(game_audio);
        game_audio = nullptr;
    }
    // Frames of synthesis, each then mixed; the left and right channels.
    void run(engine_sound* es, rider* r, int frames, float volume, std::vector<int>* left,
             std::vector<int>* right = nullptr)
    {
        for (int f = 0; f < frames; f++) {
            engine_sound_synthesize(r, es, 0, volume);
            // Reading a block is what moves the play position on by 735 samples and so makes room
            // in the stream for the next call. It is done even when nobody wants the output.
            const uint8_t* block = truv_audio_read_block(game_audio);
            // The block holds unsigned bytes, left and right in turn, with silence at 128. With no
            // left vector the samples are dropped, and right is then ignored as well.
            for (int i = 0; i < FRAME && left; i++) {
                left->push_back(block[2 * i] - 128);
                if (right)
                    right->push_back(block[2 * i + 1] - 128);
            }
        }
    }
};

// The stream handle is the mixer's voice record underneath. The cast lets the tests read the
// pitch, volume and pan that the synthesis set.
voice* as_voice(engine_sound* es)
{
    return reinterpret_cast<voice*>(es->stream);
}

// The strength of a single frequency, as one bin of a Fourier sum. It is not divided by the
// length, so only results taken over the same samples can be compared.
double power_at(const std::vector<int>& x, size_t from, double hz)
{
    double re = 0, im = 0;
    for (size_t i = from; i < x.size(); i++) {
        double a = 2 * M_PI * hz * double(i) / 44100.0;
        re += x[i] * std::cos(a);
        im += x[i] * std::sin(a);
    }
    return re * re + im * im;
}

TEST(EngineSoundSynthesis, SixThousandRpmFourStrokeFiresAtFiftyHertz)
{
    readback audio;
    sound_rider bike("450f");
    // A four-stroke cylinder fires every second turn: 6000 / 60 × 0.5 is 50 firings a second.
    bike.rpm(6000);
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    ASSERT_NE(es.stream, nullptr);
    EXPECT_EQ(es.profile.firings_per_rev, 0.5f);
    std::vector<int> out;
    audio.run(&es, bike.r.get(), 120, 1.0f, &out);
    EXPECT_FLOAT_EQ(es.firing_frequency, 50.0f);
    // The first half second is left out, while the ring fills and the firing rate settles. That
    // leaves 1.5 of the 2 seconds made.
    size_t from = 44100 / 2;
    double harmonics = 0, between = 0;
    // The first four harmonics, 50 to 200 Hz, are weighed against points halfway and a quarter of
    // the way between them, where a steady 50 Hz firing has next to nothing.
    for (int h = 1; h <= 4; h++) {
        harmonics += power_at(out, from, 50.0 * h);
        between += power_at(out, from, 50.0 * h - 25.0) + power_at(out, from, 50.0 * h + 12.5);
    }
    EXPECT_GT(harmonics, 20 * between);
    EXPECT_GT(harmonics, 0.0);
}

TEST(EngineSoundSynthesis, IdleFiresAtMinimumRpmAndNeverBelowFiveHertz)
{
    readback audio;
    sound_rider bike("250f");
    bike.rpm(0);
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    audio.run(&es, bike.r.get(), 30, 1.0f, nullptr);
    // An engine standing still is lifted to the profile's 1000 rpm, which is 8.33 firings a
    // second.
    EXPECT_NEAR(es.firing_frequency, 1000 * 0.5 / 60, 1e-4);
    // At 100 rpm the rate would be 0.83 Hz, so the floor of 5 Hz takes over. The new minimum
    // counts from the next firing on, and 30 frames at 8.33 Hz hold about four firings.
    es.profile.min_rpm = 100;
    audio.run(&es, bike.r.get(), 30, 1.0f, nullptr);
    EXPECT_EQ(es.firing_frequency, 5.0f);
}

TEST(EngineSoundSynthesis, OneCellTableWeighsOscillatorThree)
{
    write_samples("one.raw", std::vector<int16_t>(400, 8000));
    std::string name = path("one.tbl");
    qv_test_write_file(name, "SOUNDTABLE 1 1 5000 0.5 -1 2 " + path("one.raw") + "\n");
    readback audio;
    sound_rider bike("125");
    bike.rpm(9000);
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    es.profile.table = engine_sound_table(name.c_str());
    ASSERT_NE(es.profile.table, nullptr);
    audio.run(&es, bike.r.get(), 20, 1.0f, nullptr);
    // With one row and one column the lower and upper neighbours are the same cell. Both blend
    // factors then stay at 1, which puts the whole weight on the last oscillator.
    EXPECT_EQ(es.oscillator[3].weight, 1.0f);
    EXPECT_EQ(es.oscillator[0].weight + es.oscillator[1].weight + es.oscillator[2].weight, 0.0f);
    EXPECT_EQ(es.oscillator[3].samples, es.profile.table->cells[0].samples);
    // Two firings of 200 samples at 150 Hz: 200 × 150 / 44100 a sample.
    EXPECT_EQ(es.oscillator[3].step, uint32_t(std::trunc(1024.0 * 200 * (150.0 / 44100))));
}

TEST(EngineSoundSynthesis, DistanceDopplerAndPan)
{
    readback audio;
    sound_rider bike("250");
    bike.rpm(5000);
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    EXPECT_EQ(as_voice(&es)->frequency, 44100);
    EXPECT_EQ(as_voice(&es)->volume, 32767);
    EXPECT_EQ(as_voice(&es)->pan, 0);

    bike.at(0, 0, 49);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    EXPECT_EQ(as_voice(&es)->volume, 32767 / 2);

    bike.at(0, 0, 100);
    bike.moving(0, 0, -100);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    // The bike is 100 ft away and coming straight at the listener at 100 ft/s, so the pitch rises
    // to 48337. The speed of sound is written as a float widened to double so that both sides
    // round alike.
    EXPECT_EQ(as_voice(&es)->frequency, int(44100.0 / (1.0 - 100.0 / double(1140.63f))));

    bike.moving(0, 0, 0);
    // Starts below the lowest pan, so the first position passes and each later one must lie
    // further right than the last.
    int last_pan = -40000;
    for (int x = -100; x <= 100; x += 20) {
        bike.at(x, 0, -30);
        audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
        EXPECT_GT(as_voice(&es)->pan, last_pan) << x;
        last_pan = as_voice(&es)->pan;
    }
    EXPECT_LT(last_pan, 32768);
    bike.at(-50, 0, 0);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    // Straight to the left there is no forward part, and the pan reaches its full value.
    EXPECT_EQ(as_voice(&es)->pan, -32767);

    int before = es.write_position;
    audio.run(&es, bike.r.get(), 1, 0.0f, nullptr);
    EXPECT_EQ(as_voice(&es)->volume, 0);
    // A bike at volume 0 must still be synthesized, or its ring would fall behind the play
    // position and be stale when it is heard again.
    EXPECT_NE(es.write_position, before);
    es.volume_factor = 0.0f;
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    EXPECT_EQ(as_voice(&es)->volume, 0);
}

TEST(EngineSoundSynthesis, NonFiniteRingIsClearedAndLaterFramesSound)
{
    readback audio;
    sound_rider bike("450f");
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    // A speed that is not a number must not reach the ring through the firing rate. Each firing
    // falls back to the minimum rpm.
    bike.rpm(NAN);
    audio.run(&es, bike.r.get(), 10, 1.0f, nullptr);
    // The first tap reads the sample about to be overwritten: the bad value
    // would go round the ring for ever.
    es.ring[(es.write_position + 5) % ENGINE_RING] = NAN;
    es.profile.tap_gain[0] = 1.0f;
    // Offset 1 reads one place past the write position, so the NaN planted five places on is
    // picked up by the fifth sample of the next call.
    es.profile.tap_offset[0] = 1;
    bike.rpm(7000);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    // The write position has moved on by now, and the place looked at lies beyond what the call
    // wrote. It is zero because the whole ring was cleared, not just the bad sample.
    EXPECT_EQ(es.ring[(es.write_position + 5) % ENGINE_RING], 0.0f);
    audio.run(&es, bike.r.get(), 5, 1.0f, nullptr);
    bool finite = true, sound = false;
    for (float v : es.ring) {
        finite = finite && std::isfinite(v);
        sound = sound || v != 0.0f;
    }
    EXPECT_TRUE(finite);
    EXPECT_TRUE(sound);
}

// Writes a mono little-endian WAV file of 8-bit stereo frames.
void write_wav(const std::string& file, const std::vector<int>& left, const std::vector<int>& right)
{
    // Writes the bytes one by one, lowest first, whatever the order of the host. The braces build
    // the string from a list of characters, so zero bytes stay in it.
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (size_t i = 0; i < left.size(); i++) {
        data.push_back(char(left[i] + 128));
        data.push_back(char(right[i] + 128));
    }
    // The 36 is what follows the size field before the samples: 4 bytes of "WAVE", 24 of the
    // format chunk and 8 of the data chunk's head. A frame is 2 bytes, which gives 88200 bytes a
    // second.
    std::string wav = "RIFF" + u32(uint32_t(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(2) + u32(44100) +
                      u32(88200) + u16(2) + u16(8) + "data" + u32(uint32_t(data.size())) + data;
    qv_test_write_file(file, wav);
}

TEST(EngineSoundSynthesis, PassByIsSavedForListening)
{
    readback audio;
    sound_rider bike("250");
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    std::vector<int> left, right;
    const double speed = 80;  // ft/s
    bike.moving(speed, 0, 0);
    for (int f = 0; f < 240; f++) {
        double t = f / 60.0;
        // The world is not stepped here, so the position is set by hand each frame. The velocity
        // set above only feeds the Doppler shift. The bike runs from -160 to about +159 ft and
        // passes the listener at 2 s.
        bike.at(-160 + speed * t, 0, -20);
        bike.rpm(7000 + 2000 * std::sin(t * 3));
        bike.r->throttle = float(0.5 + 0.5 * std::sin(t * 3));
        audio.run(&es, bike.r.get(), 1, 1.0f, &left, &right);
    }
    const std::string dir = qv_test_pictures_dir();
    write_wav(dir + "/passby.wav", left, right);
    // Heard on the left first, on the right at the end.
    double early_l = 0, early_r = 0, late_l = 0, late_r = 0;
    // The second from 1 s to 2 s, when the bike goes from -80 ft to the middle. The last second
    // covers +80 to +160 ft.
    for (size_t i = 44100; i < 2 * 44100; i++) {
        early_l += left[i] * left[i];
        early_r += right[i] * right[i];
    }
    for (size_t i = left.size() - 44100; i < left.size(); i++) {
        late_l += left[i] * left[i];
        late_r += right[i] * right[i];
    }
    EXPECT_GT(early_l, early_r);
    EXPECT_GT(late_r, late_l);
}

// The synthesis as first written, one sample at a time, kept here to hold
// the faster one to it: the same ring, state and stream bytes, call by call.
namespace one_at_a_time {

// The remainder of a negative number is negative in C++, so it is lifted back into the ring: -100
// becomes ENGINE_RING - 100.
int ring_index(long long i)
{
    long long m = i % ENGINE_RING;
    return int(m < 0 ? m + ENGINE_RING : m);
}

// One firing period is 2^24 phase units, so 50 Hz gives 19022 units a sample.
int32_t phase_step(double hz)
{
    return int32_t(std::lround(hz / 44100.0 * 16777216.0));
}

// The first place whose value is greater than x, or n when there is none. In rows 2000, 5000 and
// 9000, both 5000 and 6000 give 2. A NaN compares false with everything and gives n, so the caller
// ends up on the last entry.
template <typename Value>
int first_above(int n, double x, Value value)
{
    int i = 0;
    while (i < n && !(value(i) > x))
        i++;
    return i;
}

// Starts the next firing: works out its engine speed, finds the table cells around that speed and
// torque, and sets the four oscillators back to the start of that firing in their cells.
void fire(engine_sound* es, int k, int count, double rpm, double torque_position)
{
    engine_profile* p = &es->profile;
    const sound_table* t = p->table;
    uint32_t q = es->firing_counter;
    double bias = p->bias_count > 0 ? p->bias[q % uint32_t(p->bias_count)] : 0.0;
    double scale = p->scale_count > 0 ? p->scale[q % uint32_t(p->scale_count)] : 1.0;
    double prev = es->previous_rpm;
    // The speed slides from the last call's value to this one's over the call, so firings within
    // it do not jump: from 6000 to 7000, sample 200 of 800 gets 6250. The bias is added before
    // scaling.
    double d = (prev + (rpm - prev) * k / count + bias) * scale;
    // The comparison is negated so that a NaN gets in here too and becomes the minimum rpm.
    if (!(d >= p->min_rpm))
        d = std::isnan(d) ? p->min_rpm : std::max<double>(p->min_rpm, d);
    float firing_rpm = float(d);
    int columns = t->columns;
    int i = first_above(t->rows, firing_rpm, [&](int r) { return t->cells[r * columns].row_value; });
    // Both neighbours are clamped, so a speed outside the table uses its edge row twice and
    // nothing is extrapolated.
    int F = std::clamp(i - 1, 0, t->rows - 1), G = std::clamp(i, 0, t->rows - 1);
    int j = first_above(columns, torque_position, [&](int c) { return t->cells[c].column_value; });
    int I = std::clamp(j - 1, 0, columns - 1), J = std::clamp(j, 0, columns - 1);
    es->firing_counter = q + 1;
    // The top of 44100 is one firing a sample, the most the phase loop can handle. std::clamp
    // hands a NaN straight back, hence the separate test after it.
    double hz = std::clamp(double(firing_rpm) * p->firings_per_rev / 60.0, 5.0, 44100.0);
    if (std::isnan(hz))
        hz = 5.0;
    es->firing_frequency = float(hz);
    // The rate is read back from the float field, so the steps below carry its rounding. Using the
    // double instead could change the last bit.
    double K = es->firing_frequency;
    double u = 1.0, tt = 1.0;
    // With one and the same row on both sides the division would be 0 / 0. The factor stays at 1,
    // so all the weight goes to the upper neighbour.
    if (F != G) {
        double lo = t->cells[F * columns].row_value, hi = t->cells[G * columns].row_value;
        u = std::clamp((firing_rpm - lo) / (hi - lo), 0.0, 1.0);
    }
    if (I != J) {
        double lo = t->cells[I].column_value, hi = t->cells[J].column_value;
        tt = std::clamp((torque_position - lo) / (hi - lo), 0.0, 1.0);
    }
    const int cell_of[ENGINE_OSCILLATORS] = {F * columns + I, G * columns + I, F * columns + J, G * columns + J};
    // The weights add up to 1. At 6000 rpm between rows 5000 and 9000 and at 0.2 between columns 0
    // and 0.4, u is 0.25 and tt 0.5, giving 0.375, 0.125, 0.375 and 0.125.
    const double weight[ENGINE_OSCILLATORS] = {(1 - u) * (1 - tt), u * (1 - tt), (1 - u) * tt, u * tt};
    for (int o = 0; o < ENGINE_OSCILLATORS; o++) {
        const sound_cell* c = &t->cells[cell_of[o]];
        engine_oscillator* osc = &es->oscillator[o];
        uint32_t m = q + 1;
        if (c->remap && c->remap_count > 0)
            m = c->remap[m % uint32_t(c->remap_count)];
        uint32_t firings = uint32_t(std::max(c->firings, 1));
        m %= firings;
        double n = c->sample_count;
        osc->samples = c->samples;
        osc->sample_count = c->sample_count;
        osc->weight = float(weight[o]);
        // The firing starts on a whole sample: with 400 samples and two firings, firing 1 begins
        // at sample 200, phase 204800.
        osc->phase = uint32_t(std::trunc(m * n / firings)) * 1024u;
        double step = std::trunc(1024.0 * (n / firings) * (K / 44100.0));
        // Clamped before the conversion, because converting a double that does not fit in uint32_t
        // is undefined.
        osc->step = uint32_t(std::clamp(step, 0.0, 4294967295.0));
    }
}

// One call at the play position pos; the bytes written go into `bytes`.
void synthesize(const rider* r, engine_sound* es, int pos, uint8_t bytes[ENGINE_RING])
{
    float rpm = rider_get_rpm(r);
    // Makes enough to stay 4410 samples, a tenth of a second, ahead of the play position: 4410
    // when both positions are 0, then 735 after each block mixed. At most 8820 are made in one
    // call.
    int count = std::min(ring_index((long long)pos + 4410 - es->write_position), 8820);
    if (count == 0)
        return;
    const engine_profile* p = &es->profile;
    double b = (double(rider_engine_torque(r)) - p->low_torque) / (double(p->high_torque) - p->low_torque);
    b = std::isnan(b) ? 0.0 : std::clamp(b, 0.0, 1.0);
    int32_t step = phase_step(es->firing_frequency);
    bool finite = true;
    for (int k = 0; k < count; k++) {
        int w = es->write_position;
        double s = 0.0;
        for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++)
            s += double(p->tap_gain[tap]) * es->ring[(p->tap_offset[tap] + w) & (ENGINE_RING - 1)];
        for (engine_oscillator& o : es->oscillator) {
            if (o.samples && o.sample_count > 0) {
                // An oscillator that runs past the end of its sample before the next firing holds
                // the last value and does not loop.
                uint32_t at = std::min<uint32_t>(o.phase / 1024u, uint32_t(o.sample_count - 1));
                s += double(o.weight) * o.samples[at];
            }
            o.phase += o.step;
        }
        // Checked before the clamp, which would turn an infinity into ±16 but let a NaN through.
        // Only a NaN therefore leads to the ring being cleared.
        if (std::isnan(s))
            finite = false;
        es->ring[w] = float(std::clamp(s, -16.0, 16.0));
        es->firing_phase += step;
        if (es->firing_phase > 16777215) {
            // The firing comes after this sample was made, so the new oscillators are first heard
            // in the next one.
            fire(es, k, count, rpm, b);
            step = phase_step(es->firing_frequency);
            // What is left over carries into the next period and keeps the average rate right. One
            // subtraction is enough, since a step is at most 2^24.
            es->firing_phase -= 16777216;
        }
        es->write_position = (w + 1) & (ENGINE_RING - 1);
    }
    // The clearing comes before the bytes are made, so a call that met a NaN writes 127
    // throughout, the byte for zero.
    if (!finite)
        std::fill(es->ring, es->ring + ENGINE_RING, 0.0f);
    es->previous_rpm = rpm;
    int start = ring_index((long long)es->write_position - count);
    for (int i = 0; i < count; i++) {
        // Maps -1 to 0, 0 to 127 and 1 to 254; louder values are cut to the range of a byte.
        // nearbyint rounds halves to even in the default mode.
        double v = std::nearbyint(127.0 * es->ring[(start + i) & (ENGINE_RING - 1)] + 127.0);
        bytes[(start + i) & (ENGINE_RING - 1)] = (unsigned char)std::clamp(v, 0.0, 255.0);
    }
}

}  // namespace one_at_a_time

// Where two records' synthesis differs, or "" when it does not.
std::string synthesis_difference(const engine_sound& a, const engine_sound& b)
{
    if (std::memcmp(a.ring, b.ring, sizeof a.ring) != 0)
        return "ring";
    if (a.write_position != b.write_position || a.firing_phase != b.firing_phase ||
        a.firing_counter != b.firing_counter)
        return "write position or firing";
    // Compared by their bits, since the rpm may be NaN after one call of the odd table's case, and
    // a NaN is not equal to itself.
    if (std::memcmp(&a.firing_frequency, &b.firing_frequency, sizeof(float)) != 0 ||
        std::memcmp(&a.previous_rpm, &b.previous_rpm, sizeof(float)) != 0)
        return "firing frequency or previous rpm";
    for (int o = 0; o < ENGINE_OSCILLATORS; o++) {
        const engine_oscillator &x = a.oscillator[o], &y = b.oscillator[o];
        if (x.samples != y.samples || std::memcmp(&x.weight, &y.weight, sizeof(float)) != 0 || x.phase != y.phase ||
            x.step != y.step)
            return "oscillator " + std::to_string(o);
    }
    return "";
}

TEST(EngineSoundSynthesis, MakesTheSamplesOneAtATimeWould)
{
    install_generated_data();
    write_samples("c0.raw", {0, 12000, -20000, 30000, -32768, 5000, 700});
    write_samples("c1.raw", std::vector<int16_t>(333, -9000));
    std::vector<int16_t> ramp;
    for (int i = 0; i < 2000; i++)
        ramp.push_back(int16_t((i * 37) % 20000 - 10000));
    write_samples("c2.raw", ramp);
    std::string cells;
    // The cells run row by row, three to a row, so c % 3 is the column. The first column has a
    // remap list and one firing, the others no list and two or three firings, each column with its
    // own sample file.
    for (int c = 0; c < 9; c++)
        cells += (c % 3 == 0 ? std::string(" 4 1 -1 ") : std::string(" -1 ")) + std::to_string(1 + c % 3) + " " +
                 path("c" + std::to_string(c % 3) + ".raw");
    const std::string odd_table = path("odd.tbl");
    qv_test_write_file(odd_table, "SOUNDTABLE 3 3 2000 5000 9000 0 0.4 1" + cells + "\n");

    enum { BUILT_IN, GENERATED, ODD, NAN_IN_THE_RING };
    const struct {
        const char* what;
        const char* cls;
        int source;
        int builtin;
        int last_tap_delay;  // 0: as loaded
    } cases[] = {
        {"built-in four-stroke", "450f", BUILT_IN, ENGINE_FOUR_STROKE, 0},
        {"built-in two-stroke", "250", BUILT_IN, ENGINE_TWO_STROKE, 0},
        {"built-in 50 cc", "50", BUILT_IN, ENGINE_50CC, 0},
        {"generated 50 cc (shortest pipe, bias and scale lists)", "50", GENERATED, 0, 0},
        {"generated 250f", "250f", GENERATED, 0, 0},
        {"generated 450f", "450f", GENERATED, 0, 0},
        {"generated 250f, a tap reaching back 15 samples", "250f", GENERATED, 0, 15},
        {"generated 250f, a tap reaching back 16 samples", "250f", GENERATED, 0, 16},
        {"three by three table, remaps, taps reading 0, 1 and 32767 back", "125", ODD, 0, 0},
        {"generated 250f, taps reading 0 and 32767 back, a NaN in the ring", "250f", NAN_IN_THE_RING, 0, 0},
    };
    // The mixer's blocks read between calls: the first calls make the most a
    // call can, later ones a frame or a few, or none.
    const int mixed[] = {1, 1, 1, 1, 2, 12, 0, 1, 3, 1, 1, 5, 1, 0, 2, 1, 1, 12, 1, 1};
    readback audio;
    for (const auto& c : cases) {
        sound_rider bike(c.cls);
        std::unique_ptr<engine_sound> es(new engine_sound()), ref(new engine_sound());
        engine_sound_load(es.get(), bike.r.get(),
                          c.source == BUILT_IN ? path("none.png").c_str() : "@no-such-bike.png");
        ASSERT_NE(es->stream, nullptr) << c.what;
        if (c.source == BUILT_IN) {
            // Whatever class defaults the file layer finds: the engine of a
            // bike without any sound description.
            es->profile = *engine_sound_builtin(c.builtin);
        } else if (c.source == GENERATED || c.source == NAN_IN_THE_RING) {
            // A table that could not be read would leave a built-in one here, and the case would
            // then pass without testing the generated data.
            ASSERT_NE(es->profile.table, engine_sound_builtin(ENGINE_FOUR_STROKE)->table) << c.what;
            ASSERT_NE(es->profile.table, engine_sound_builtin(ENGINE_TWO_STROKE)->table) << c.what;
            if (c.last_tap_delay) {
                // The offset makes a sample depend on the one made that many samples before it,
                // which limits how many can be worked out side by side.
                es->profile.tap_offset[15] = ENGINE_RING - c.last_tap_delay;
                es->profile.tap_gain[15] = 0.3f;
            }
            if (c.source == NAN_IN_THE_RING) {
                // Such taps still let samples be made side by side, and the
                // NaN reaches only the two samples that read it, 40 samples
                // into the first call, long before its first firing: no
                // sample made alone sees it, so the block must say so itself.
                for (int tap = 0; tap < ENGINE_PIPE_TAPS; tap++)
                    es->profile.tap_offset[tap] = tap % 2 ? 1 : ENGINE_RING;
                es->ring[es->write_position + 40] = NAN;
            }
        } else {
            es->profile.table = engine_sound_table(odd_table.c_str());
            ASSERT_NE(es->profile.table, nullptr) << c.what;
            es->profile.bias_count = 3;
            es->profile.bias[1] = 250.0f;
            es->profile.bias[2] = -400.0f;
            es->profile.tap_offset[2] = ENGINE_RING;      // the sample about to be overwritten
            es->profile.tap_offset[5] = ENGINE_RING - 1;  // the one just made
            es->profile.tap_offset[9] = 1;                // the oldest the ring holds
            es->profile.tap_gain[5] = 0.4f;
        }
        *ref = *es;
        // Starts at 128 like a silent stream, because the whole buffer is compared, including the
        // parts no call has written yet.
        std::vector<uint8_t> bytes(ENGINE_RING, 128);
        const uint8_t* heard = as_voice(es.get())->data->bytes();
        for (int f = 0; f < 120; f++) {
            double t = f / 60.0;
            bike.rpm(f == 50 && c.source == ODD ? NAN : 6000 + 5500 * std::sin(t * 2.1));
            bike.r->throttle = float(0.5 + 0.5 * std::sin(t * 3.7));
            // Taken once before both versions run. No block is mixed between them, so they see the
            // same play position and make the same number of samples.
            int pos = truv_sample_position(es->stream);
            one_at_a_time::synthesize(bike.r.get(), ref.get(), pos, bytes.data());
            engine_sound_synthesize(bike.r.get(), es.get(), 0, 1.0f);
            ASSERT_EQ(synthesis_difference(*es, *ref), "") << c.what << ", call " << f;
            ASSERT_EQ(std::memcmp(heard, bytes.data(), bytes.size()), 0) << c.what << ", call " << f;
            for (int b = 0; b < mixed[f % (sizeof mixed / sizeof mixed[0])]; b++)
                truv_audio_read_block(game_audio);
        }
        // Guards against a case that agrees only because hardly anything fired.
        EXPECT_GT(es->firing_counter, 100u) << c.what;
        truv_sample_free(es->stream);
    }
    engine_sound_free_cache();
}

TEST(EngineSoundData, EveryClassDefaultReadsItsGeneratedTable)
{
    install_generated_data();
    readback audio;
    const struct {
        const char* cls;
        const char* table;
        float firings_per_rev;
    } cases[] = {{"50", "@engine2t.tbl", 1.0f},
                 {"125", "@engine2t.tbl", 1.0f},
                 {"250", "@engine2t.tbl", 1.0f},
                 {"250f", "@engine4t.tbl", 0.5f},
                 {"450f", "@engine4t_big.tbl", 0.5f}};
    for (const auto& c : cases) {
        sound_rider bike(c.cls);
        static engine_sound es;
        msg_clear_all();
        engine_sound_load(&es, bike.r.get(), "@no-such-bike.png");
        EXPECT_EQ(messages(), "") << c.cls;
        ASSERT_NE(es.profile.table, nullptr);
        EXPECT_STREQ(es.profile.table->name, c.table) << c.cls;
        EXPECT_EQ(es.profile.firings_per_rev, c.firings_per_rev) << c.cls;
        bike.rpm(6000);
        bike.r->throttle = 1.0f;
        std::vector<int> out;
        // Only the second half of these 20 frames is searched for a peak, so the start-up does not
        // count.
        audio.run(&es, bike.r.get(), 20, 1.0f, &out);
        int peak = 0;
        for (size_t i = out.size() / 2; i < out.size(); i++)
            peak = std::max(peak, std::abs(out[i]));
        EXPECT_GT(peak, 8) << c.cls;
        truv_sample_free(es.stream);
        // The record is static and is loaded again for the next class, so it must not keep a
        // pointer to the freed stream.
        es.stream = nullptr;
    }
}

TEST(EngineSoundSlots, FreeAndPlaying)
{
    readback audio;
    sound_rider bike("50");
    // Without a texture name there are no names to try and the class default is used. The 1.5
    // checked next belongs to the 50 cc class.
    engine_sound_load(&engine_sound_slots[3], bike.r.get(), nullptr);
    EXPECT_EQ(engine_sound_slots[3].profile.high_torque, 1.5f);
    EXPECT_EQ(engine_sound_playing(3), 1);
    EXPECT_EQ(engine_sound_playing(4), 0);
    engine_sound_free(3);
    EXPECT_EQ(engine_sound_playing(3), 0);
    engine_sound_free_cache();
}

}  // namespace
