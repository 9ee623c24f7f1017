// Engine sound: the ".braap" and sound-table readers, and the synthesis heard
// through the readback driver (mixed in memory, no sound card).
#include "game/engine_sound.h"

#include "bike/rider.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/game_frame.h"
#include "platform/truv_audio.h"
#include "platform/truv_mixer.h"

#include "qv_test.h"
#include "tests/core/generated_data.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string folder()
{
    // The static is filled on the first call only, so the directory is made once and every path()
    // in this program names a file in the same place.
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
    std::string bytes;
    for (int16_t s : v) {
        // The low byte goes first. The cast to uint16_t comes before the shift so that a negative
        // value gives its plain upper byte: -16384 is 0xC000 and is written as 00 C0.
        bytes.push_back(char(uint16_t(s) & 0xff));
        bytes.push_back(char(uint16_t(s) >> 8));
    }
    qv_test_write_file(path(name), bytes);
}

// Joins the ring's lines in array order, not from the oldest message on. A search is dependable
// for text within one line, and only after msg_clear_all() does a match prove that the message is
// new.
std::string messages()
{
    std::string all;
    for (int i = 0; i < MSG_RING_LINES; i++)
        all += msg_ring.lines[i];
    return all;
}

// Writes the text to a file and reads it over a copy of `start`, which stays as it was, so a
// result can be the start of the next read and show what a second file keeps. If the file can't be
// opened, the expectation fails and the copy comes back unchanged.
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
    // The extension is cut at the last ".", which leaves "..-x"; dropping "-x" then leaves "..",
    // and with ".braap" added that makes the three dots of the second try.
    EXPECT_STREQ(names[0], "@tex/..-x.braap");
    EXPECT_STREQ(names[1], "@tex/...braap");
    n = engine_sound_braap_names("a\\b-c.png", names, 16);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(names[1], "a\\b.braap");
}

TEST(EngineSoundBraap, OnlyMinRpmKeepsTheRestAndSilencesThePipe)
{
    // The rest of the line after "#" is ignored. Table, torques, bias and scale come through from
    // the start profile, but the pipe does not: a text with no pipe line ends with each tap gain
    // at zero.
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
    // An offset is 32768 less the delay in samples of a sound going down the pipe and back. For 3
    // ft that is 2 * 3 * 44100 / 1140.63 = 231.98, cut to 231, so the offset is 32537.
    EXPECT_EQ(p.tap_offset[0], 32768 - int(2 * 3.0 * 44100 / 1140.63));
    // The last tap sits 0.918 ft nearer: 2 * 2.0818 * 44100 / 1140.63 = 160.98, cut to 160, offset
    // 32608. The delays shrink from tap to tap, which is why the offsets below may not fall.
    EXPECT_EQ(p.tap_offset[15], 32768 - int(std::trunc(2 * (3.0 - 0.9182072) * 44100 / 1140.63)));
    for (int i = 0; i < ENGINE_PIPE_TAPS; i++) {
        // The total gain of -0.85 is shared out equally over sixteen taps, about -0.053 each.
        EXPECT_FLOAT_EQ(p.tap_gain[i], -0.85f / 16);
        if (i) {
            EXPECT_GE(p.tap_offset[i], p.tap_offset[i - 1]);
        }
    }
    // Only tap 4 is given a gain here. Its delay is that of 5 ft: 2 * 5 * 44100 / 1140.63 = 386.6,
    // cut to 386. Its neighbours keep the zero gain of the reset pipe.
    p = read_braap("pipe 5 1 -1 4 4\n", four_stroke());
    EXPECT_EQ(p.tap_offset[4], 32768 - 386);
    EXPECT_EQ(p.tap_gain[4], -1.0f);
    EXPECT_EQ(p.tap_offset[0], 32768 - 77);  // the reset pipe: 1 ft at the first tap
    EXPECT_EQ(p.tap_gain[3], 0.0f);
    EXPECT_EQ(p.tap_gain[5], 0.0f);
}

TEST(EngineSoundBraap, EmptyListsAndEqualTorquesKeepWhatWasThere)
{
    // The nan is left out of the list rather than stored, so the scale ends with one entry.
    engine_profile p = read_braap("bias 10 -20 30\nscale 1.5 nan\n", four_stroke());
    ASSERT_EQ(p.bias_count, 3);
    EXPECT_EQ(p.bias[1], -20.0f);
    ASSERT_EQ(p.scale_count, 1);
    EXPECT_EQ(p.scale[0], 1.5f);
    // This read starts from the result of the one before, so the counts of 3 and 1 show that a
    // bare "bias" or "scale" does not empty a list. Low and high torque are checked as a pair: 1
    // and 1 leave no span between them, and both go back to what they were before the file.
    p = read_braap("bias\nscale   # none\nlowtorque 1\nhightorque 1\n", p);
    EXPECT_EQ(p.bias_count, 3);
    EXPECT_EQ(p.scale_count, 1);
    EXPECT_EQ(p.low_torque, -2.5f);
    EXPECT_EQ(p.high_torque, 2.5f);
    // Values that are not finite are dropped one by one: -7 is taken although the hightorque
    // beside it is refused, and the pair becomes -7 and 2.5.
    p = read_braap("lowtorque -7\nhightorque inf\nminrpm nan\n", four_stroke());
    EXPECT_EQ(p.low_torque, -7.0f);
    EXPECT_EQ(p.high_torque, 2.5f);
    EXPECT_EQ(p.min_rpm, 1000.0f);
}

TEST(EngineSoundTable, ReadsRemapsAndReusesTheCachedTable)
{
    write_samples("a.raw", {0, 16384, -16384, 32767});
    // After the header come the row values, then the column values, then one entry a cell: a remap
    // list ended by -1, the number of firings and the sample file. The first cell's list is 3 1
    // for two firings; the 3 is out of range and is read back as 1. The second cell's list is
    // empty, which leaves its remap null.
    qv_test_write_file(path("remap.tbl"),
                       "SOUNDTABLE 1 2\n 3000\n 0 1\n 3 1 -1 2 " + path("a.raw") + "\n -1 1 " + path("a.raw") + "\n");
    std::string name = path("remap.tbl");
    // The spaces before and after the name are not part of it: the lookup by the bare name at the
    // end finds this same table.
    engine_profile p = read_braap("soundtable   " + name + "  \n", four_stroke());
    ASSERT_NE(p.table, four_stroke().table);
    const sound_table* t = p.table;
    EXPECT_EQ(t->rows, 1);
    EXPECT_EQ(t->columns, 2);
    const sound_cell& c = t->cells[0];
    ASSERT_EQ(c.remap_count, 2);
    EXPECT_EQ(c.remap[0], 1u);
    EXPECT_EQ(c.remap[1], 1u);
    EXPECT_EQ(c.firings, 2);
    EXPECT_EQ(c.sample_count, 4);
    // Samples are scaled by 32768, so 16384 becomes exactly 0.5.
    EXPECT_EQ(c.samples[1], 0.5f);
    EXPECT_EQ(c.row_value, 3000.0f);
    EXPECT_EQ(t->cells[1].column_value, 1.0f);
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
    // The order matters: the index of a case becomes part of its file name, and the checks after
    // the loop open bad7.tbl (bad remap) and bad8.tbl (missing sample) by number. Add new cases at
    // the end. The huge table asks for 10,000,000,000 cells, more than a 32-bit count holds.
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
    // Must be written before the loop, so that this case fails for a file with no samples and not
    // for a file that isn't there. Nothing writes missing.raw.
    qv_test_write_file(path("empty.raw"), "");
    engine_profile before = four_stroke();
    for (size_t i = 0; i < cases.size(); i++) {
        std::string name = path("bad" + std::to_string(i) + ".tbl");
        qv_test_write_file(name, cases[i].first);
        // Cleared for each case, so an error left by an earlier table can't satisfy the search.
        msg_clear_all();
        engine_profile p = read_braap("soundtable " + name + "\n", before);
        EXPECT_EQ(p.table, before.table) << cases[i].second;
        EXPECT_NE(messages().find("Error reading '" + name + "'\n"), std::string::npos) << cases[i].second;
    }
    msg_clear_all();
    // Reading a refused table again reports its error again. The (0, 0) in the message names the
    // cell, the only one in these 1 by 1 tables.
    read_braap("soundtable " + path("bad7.tbl") + "\n", before);
    EXPECT_NE(messages().find("(0, 0) Bad remap entry\n"), std::string::npos);
    read_braap("soundtable " + path("bad8.tbl") + "\n", before);
    EXPECT_NE(messages().find("(0, 0) Error reading '" + path("missing.raw") + "'\n"), std::string::npos);
}

TEST(EngineSoundTable, SampleLongerThanThePhaseReachIsRefused)
{
    // One sample over the limit, two bytes each. The same bytes cut to exactly the limit must then
    // load, which pins the bound from both sides. These tables stand on one line: the reader needs
    // no line breaks between the fields.
    std::string big(size_t(SOUND_SAMPLE_MAX + 1) * 2, '\0');
    qv_test_write_file(path("big.raw"), big);
    std::string name = path("big.tbl");
    qv_test_write_file(name, "SOUNDTABLE 1 1 0 0 -1 1 " + path("big.raw") + "\n");
    EXPECT_EQ(engine_sound_table(name.c_str()), nullptr);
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
        // The body belongs to this world, so destroying the world in the destructor frees it too.
        // Nothing here steps the world: position and velocity hold just what at() and moving()
        // set.
        world = dWorldCreate();
        r->body[RIDER_BODY_FRAME] = dBodyCreate(world);
        r->bike.bike_class = cls;
        // Flat curves, so the torque limits are -2 and 2 at any engine speed and a change of rpm
        // alone does not move them.
        for (int i = 0; i < BIKE_TORQUE_POINTS; i++) {
            r->bike.closed_throttle_torque[i] = -2.0f;
            r->bike.full_throttle_torque[i] = 2.0f;
        }
    }
    ~sound_rider() { dWorldDestroy(world); }
    // Engine speed is held in radians a second; 9.5493 is 60 / (2 * pi), so 6000 rpm is stored as
    // about 628.3.
    void rpm(double v) { r->engine_speed = float(v / 9.549296585513721); }
    void at(double x, double y, double z) { dBodySetPosition(r->body[RIDER_BODY_FRAME], x, y, z); }
    void moving(double x, double y, double z) { dBodySetLinearVel(r->body[RIDER_BODY_FRAME], x, y, z); }
};

const int FRAME = 735;  // samples of a 60 Hz frame

// The readback driver at 44100 Hz, one frame a block, as the game's audio.
struct readback {
    readback()
    {
        // Sets the global driver, so a readback has to be constructed before engine_sound_load()
        // is called. The listener is put at the origin, unturned and at rest: a bike's position is
        // then its offset from the ear, and any Doppler shift comes from the bike alone.
        game_audio = truv_audio_open_readback(nullptr, 44100, FRAME);
        EXPECT_NE(game_audio, nullptr);
        const float eye[3] = {0, 0, 0};
        const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        engine_sound_set_listener(eye, axes);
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
            // Read even when the caller wants no samples, because reading is what mixes the block
            // and keeps the driver in step with the synthesis.
            const uint8_t* block = truv_audio_read_block(game_audio);
            for (int i = 0; i < FRAME && left; i++) {
                // A block holds unsigned bytes, left and right in turn, with silence at 128. The
                // right channel is collected only when the left is asked for as well.
                left->push_back(block[2 * i] - 128);
                if (right)
                    right->push_back(block[2 * i + 1] - 128);
            }
        }
    }
};

// The tests look through the stream handle at the mixer's own voice, to check the rate, volume and
// pan that the synthesis has set.
voice* as_voice(engine_sound* es)
{
    return reinterpret_cast<voice*>(es->stream);
}

// The strength of a single frequency from sample `from` on. Summing against both cosine and sine
// makes it independent of phase. It is not scaled by length, so compare only results taken over
// the same stretch.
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
    bike.rpm(6000);
    static engine_sound es;
    // No .braap file is ever written for this name, so the profile is the default of the bike's
    // class.
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    ASSERT_NE(es.stream, nullptr);
    EXPECT_EQ(es.profile.firings_per_rev, 0.5f);
    std::vector<int> out;
    audio.run(&es, bike.r.get(), 120, 1.0f, &out);
    // 6000 rpm is 100 turns a second, and half a firing a turn makes 50 Hz.
    EXPECT_FLOAT_EQ(es.firing_frequency, 50.0f);
    // The first half second of the two is left out, so the start of the sound does not blur the
    // spectrum.
    size_t from = 44100 / 2;
    double harmonics = 0, between = 0;
    for (int h = 1; h <= 4; h++) {
        harmonics += power_at(out, from, 50.0 * h);
        // Measured halfway between harmonics and a quarter of the way above each, where a steady
        // 50 Hz firing has little power.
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
    // The engine stands still but is heard at min_rpm: 1000 * 0.5 / 60 = 8.33 Hz. At 100 rpm the
    // same sum gives 0.83 Hz, which the floor lifts to 5. The profile may be changed after
    // loading, as here, and the next frames follow it.
    EXPECT_NEAR(es.firing_frequency, 1000 * 0.5 / 60, 1e-4);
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
    // Well off the table's single row at 5000. With no neighbouring cell to blend with, the whole
    // weight still has to land on one oscillator.
    bike.rpm(9000);
    static engine_sound es;
    engine_sound_load(&es, bike.r.get(), path("none.png").c_str());
    es.profile.table = engine_sound_table(name.c_str());
    ASSERT_NE(es.profile.table, nullptr);
    audio.run(&es, bike.r.get(), 20, 1.0f, nullptr);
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
    // The bike is exactly at the ear, where there is no direction and no distance; it must still
    // give the plain rate, full volume and a centred pan.
    EXPECT_EQ(as_voice(&es)->frequency, 44100);
    EXPECT_EQ(as_voice(&es)->volume, 32767);
    EXPECT_EQ(as_voice(&es)->pan, 0);

    bike.at(0, 0, 49);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    EXPECT_EQ(as_voice(&es)->volume, 32767 / 2);

    bike.at(0, 0, 100);
    bike.moving(0, 0, -100);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    // Coming straight at the listener at 100 ft/s: 44100 / (1 - 0.08767) is about 48337.8, cut to
    // 48337. The speed of sound goes through float here so that the rounding matches the value it
    // is compared with.
    EXPECT_EQ(as_voice(&es)->frequency, int(44100.0 / (1.0 - 100.0 / double(1140.63f))));

    bike.moving(0, 0, 0);
    // Lower than any pan, so the first stop passes; from then on each stop further right must pan
    // strictly further right.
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
    EXPECT_EQ(as_voice(&es)->pan, -32767);

    int before = es.write_position;
    // Zero volume silences the voice but does not stop the synthesis: the ring goes on being
    // written. Either a zero argument or a zero volume_factor is enough to mute.
    audio.run(&es, bike.r.get(), 1, 0.0f, nullptr);
    EXPECT_EQ(as_voice(&es)->volume, 0);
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
    bike.rpm(NAN);
    audio.run(&es, bike.r.get(), 10, 1.0f, nullptr);
    // The first tap reads the sample about to be overwritten: the bad value
    // would go round the ring for ever.
    es.ring[(es.write_position + 5) % ENGINE_RING] = NAN;
    es.profile.tap_gain[0] = 1.0f;
    es.profile.tap_offset[0] = 1;
    bike.rpm(7000);
    audio.run(&es, bike.r.get(), 1, 1.0f, nullptr);
    // The write position has moved on with the frame, so this slot lies just ahead of the new
    // samples. It reads zero because the ring was cleared as a whole, not only where the bad value
    // was met.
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
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    std::string data;
    for (size_t i = 0; i < left.size(); i++) {
        // Puts back the 128 that run() took off.
        data.push_back(char(left[i] + 128));
        data.push_back(char(right[i] + 128));
    }
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data header make the 36. A frame is 2 bytes, hence 88200 bytes a second.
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
    // Four seconds at 80 ft/s from x = -160: the bike is level with the listener, 20 ft off, at t
    // = 2. The position is set by hand each frame to agree with the velocity, which the Doppler
    // shift uses.
    for (int f = 0; f < 240; f++) {
        double t = f / 60.0;
        bike.at(-160 + speed * t, 0, -20);
        bike.rpm(7000 + 2000 * std::sin(t * 3));
        bike.r->throttle = float(0.5 + 0.5 * std::sin(t * 3));
        audio.run(&es, bike.r.get(), 1, 1.0f, &left, &right);
    }
    const std::string dir = std::string(QV_BIN_DIR) + "/../pictures";
    mkdir(dir.c_str(), 0755);
    write_wav(dir + "/passby.wav", left, right);
    // Heard on the left first, on the right at the end.
    double early_l = 0, early_r = 0, late_l = 0, late_r = 0;
    // The second second, with the bike between x = -80 and 0, against the last one, from 80 on.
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
        // The tries from this name find no file, and that is no error: the message ring must stay
        // empty while the class default is taken.
        engine_sound_load(&es, bike.r.get(), "@no-such-bike.png");
        EXPECT_EQ(messages(), "") << c.cls;
        ASSERT_NE(es.profile.table, nullptr);
        EXPECT_STREQ(es.profile.table->name, c.table) << c.cls;
        EXPECT_EQ(es.profile.firings_per_rev, c.firings_per_rev) << c.cls;
        bike.rpm(6000);
        bike.r->throttle = 1.0f;
        std::vector<int> out;
        audio.run(&es, bike.r.get(), 20, 1.0f, &out);
        int peak = 0;
        for (size_t i = out.size() / 2; i < out.size(); i++)
            peak = std::max(peak, std::abs(out[i]));
        EXPECT_GT(peak, 8) << c.cls;
        // The static es is used again for the next class, so its stream is released and the
        // pointer cleared before the next load.
        truv_sample_free(es.stream);
        es.stream = nullptr;
    }
}

TEST(EngineSoundSlots, FreeAndPlaying)
{
    readback audio;
    sound_rider bike("50");
    // With no texture name there is nothing to try, and the class default is loaded. The slot
    // counts as playing from the load on, before any frame is synthesized.
    engine_sound_load(&engine_sound_slots[3], bike.r.get(), nullptr);
    EXPECT_EQ(engine_sound_slots[3].profile.high_torque, 1.5f);
    EXPECT_EQ(engine_sound_playing(3), 1);
    EXPECT_EQ(engine_sound_playing(4), 0);
    engine_sound_free(3);
    EXPECT_EQ(engine_sound_playing(3), 0);
    // Tables are handed out as pointers into the cache, so this comes after the slot is freed; a
    // profile still holding a cached table must not be used afterwards.
    engine_sound_free_cache();
}

}  // namespace
