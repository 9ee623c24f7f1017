// Demos on the generated starter track: headers read or refused, old
// version-4 demos played and sought by their own frame size, skipping back
// past a gate, the save name, the time trial's lap files, and whole races:
// a robot race recorded and played back, and skipping ahead by running the
// race without dirt spray.
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_frame.h"
#include "bike/rider_gates.h"
#include "core/font.h"
#include "core/fs_index.h"
#include "core/fs_paths.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/race/race_test.h"
#include "game/race/time_trial.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/settings/option_values.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/terrain.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_loader.h"

#include <gtest/gtest.h>
#include <ode/ode.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string user_file(const std::string& name)
{
    std::filesystem::create_directories(std::string(fs_search_folder(0)) + "demos");
    return std::string(fs_search_folder(0)) + name;
}

const rider* slot(int s)
{
    return g_race.rider_table[s].r;
}

float frame_x(const rider* r)
{
    return float(dBodyGetPosition(rider_get_frame_body(r))[0]);
}

// The starter track loaded, and riders put into slots by hand, as a race
// start leaves them.
class Demo : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        // Both suites set up here; the fonts and the world are made once,
        // or the first ones are lost.
        static bool made = false;
        if (!made) {
            install_generated_data();
            font_load_all();
            physics_world_create();
            game_list_tracks();
            made = true;
        }
        g_settings.step_length = 1.0 / 128;
        track_set_folder("starter");
        track_load();
    }
    void SetUp() override
    {
        REQUIRE_GL();
        ASSERT_TRUE(track_terrain && track_terrain->world_size > 0);
        demo_file_name = nullptr;
        accurate_skip = 0;
        time_trial = 0;
        g_race.tick = 0;
    }
    void TearDown() override
    {
        demo_close_read();
        demo_close_write();
        demo_file_name = nullptr;
        time_trial = 0;
        for (int s = 0; s < RIDER_SLOTS; s++) {
            engine_sound_free(s);
            rider_free(g_race.rider_table[s].r);
            g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
        }
    }
    static void TearDownTestSuite()
    {
        track_free();
        track_set_folder(nullptr);
    }

    // A rider of the kind in the slot, standing in the middle of the track.
    static rider* place(int s, rider_kind kind, const char* plate = "44")
    {
        rider* r = rider_create("kx125", s, plate, nullptr, nullptr, nullptr, nullptr);
        float x = track_terrain->world_size * 0.5f + 10.0f * float(s);
        float z = track_terrain->world_size * 0.5f;
        rider_translate(r, x, terrain_height_at(track_terrain, x, z) + 2.0f, z);
        g_race.rider_table[s] = {r, kind};
        return r;
    }
};

TEST_F(Demo, HeadersAreReadOrRefusedNeverTrusted)
{
    struct header_case {
        const char* what;
        std::string text;
        int opens;
        std::function<void()> check;  // after a successful open
    };
    const std::vector<header_case> cases = {
        {"a version 5 header with its riders",
         "QV05 2 7680 3 1700\nstarter\nkx125||||\n12\ncrf250(2008)|@rider_body-alt1.png||@wheels-alt2.png|@rider_head-alt3.png\n7\n",
         1,
         [] {
             EXPECT_EQ(demo_rider_count, 2);
             EXPECT_EQ(demo_version, 5);
             EXPECT_EQ(g_race.duration_ticks, 7680);
             EXPECT_EQ(g_race.laps, 3);
             EXPECT_EQ(g_race.start_tick, 1700);
             EXPECT_STREQ(demo_track_folder, "starter");
             demo_rider_description d = {};
             ASSERT_TRUE(demo_rider(1, &d));
             EXPECT_STREQ(d.bike, "crf250(2008)");
             EXPECT_STREQ(d.plate, "7");
             EXPECT_STREQ(d.gear, "@rider_body-alt1.png");
             EXPECT_STREQ(d.wheels, "@wheels-alt2.png");
             EXPECT_STREQ(d.helmet, "@rider_head-alt3.png");
             EXPECT_EQ(d.bike_graphics, nullptr);
             EXPECT_FALSE(demo_rider(2, &d)) << "no third rider";
         }},
        {"three numbers: the start tick is 14 s and no laps",
         "QV4 0 100\nstarter\n", 1,
         [] {
             EXPECT_EQ(demo_version, 4);
             EXPECT_EQ(g_race.start_tick, 1792);
             EXPECT_EQ(g_race.laps, 0);
             EXPECT_EQ(demo_header_length, 18);
         }},
        {"foreign names are the bike's defaults, a long plate keeps three characters",
         "QV05 1 0 1 0\nstarter\nnobike|../../../etc/passwd|@kx125-alt1.png|/tmp/wheels-alt1.png|@rider_head-alt1.png|x\n"
         "12345\n",
         1,
         [] {
             demo_rider_description d = {};
             ASSERT_TRUE(demo_rider(0, &d));
             EXPECT_EQ(d.bike, nullptr);
             EXPECT_EQ(d.gear, nullptr);
             EXPECT_EQ(d.bike_graphics, nullptr) << "no graphics without a known bike";
             EXPECT_EQ(d.wheels, nullptr);
             EXPECT_STREQ(d.helmet, "@rider_head-alt1.png") << "the fifth field ends at a further bar";
             EXPECT_STREQ(d.plate, "123");
         }},
        {"a bike's own graphics variant", "QV05 1 0 1 0\nstarter\nkx125||@kx125-alt2.png||\n5\n", 1,
         [] {
             demo_rider_description d = {};
             ASSERT_TRUE(demo_rider(0, &d));
             EXPECT_STREQ(d.bike, "kx125");
             EXPECT_STREQ(d.bike_graphics, "@kx125-alt2.png");
         }},
        {"a zero byte in the first line ends its numbers, not the length rows are sought by",
         std::string("QV05 1 0 1 0\0 99\nstarter\n|||\n1\n", 31), 1,
         [] {
             EXPECT_EQ(demo_rider_count, 1);
             EXPECT_EQ(demo_header_length, 31);
         }},
        {"two numbers", "QV05 1\nstarter\n|||\n1\n", 0, nullptr},
        {"no QV", "XX05 0 0 0 0\nstarter\n", 0, nullptr},
        {"an unknown version", "QV06 0 0 0 0\nstarter\n", 0, nullptr},
        {"too many riders", "QV05 161 0 0 0\nstarter\n", 0, nullptr},
        {"negative riders", "QV05 -1 0 0 0\nstarter\n", 0, nullptr},
        {"a negative duration", "QV05 0 -5 0 0\nstarter\n", 0, nullptr},
        {"negative laps", "QV05 0 0 -1 0\nstarter\n", 0, nullptr},
        {"a negative start tick", "QV05 0 0 1 -1\nstarter\n", 0, nullptr},
        {"a number past 32 bits", "QV05 0 99999999999 0 0\nstarter\n", 0, nullptr},
        {"a track line without its end", "QV05 0 0 0 0\nstarter", 0, nullptr},
        {"a plate line without its end", "QV05 1 0 0 0\nstarter\nkx125||||\n12", 0, nullptr},
        {"fewer riders than the count", "QV05 3 0 0 0\nstarter\nkx125||||\n12\n", 0, nullptr},
        {"a track line longer than the buffer", "QV05 0 0 0 0\n" + std::string(1100, 's') + "\n", 0, nullptr},
        {"a track that is not installed", "QV05 0 0 0 0\nnowhere\n", 0, nullptr},
        {"a track outside the track folders", "QV05 0 0 0 0\n../starter\n", 0, nullptr},
        {"an empty file", "", 0, nullptr},
    };
    // The variants a header may name, as the file layer lists them.
    const char* const variants[] = {"rider_body-alt1.png", "rider_head-alt1.png", "rider_head-alt3.png",
                                    "wheels-alt2.png", "kx125-alt2.png"};
    for (const char* v : variants)
        qv_test_write_file(user_file(v), "listed");
    fs_index_free();
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        qv_test_write_file(user_file("demos/header.qvdemo"), c.text);
        demo_file_name = "@demos/header.qvdemo";
        g_race.duration_ticks = 11, g_race.laps = 22, g_race.start_tick = 33;
        int mark = msg_ring.next;
        ASSERT_EQ(demo_open_read(), c.opens);
        EXPECT_EQ(demo_reading(), c.opens);
        if (c.opens && c.check)
            c.check();
        if (!c.opens) {
            EXPECT_EQ(demo_rider_count, 0);
            EXPECT_EQ(demo_track_folder, nullptr);
            EXPECT_EQ(g_race.duration_ticks, 11) << "the race is left as it was";
            EXPECT_EQ(g_race.laps, 22);
            EXPECT_EQ(g_race.start_tick, 33);
            // The refusal ends with the demo's name and the copy read.
            ASSERT_NE(msg_ring.next, mark);
            EXPECT_STREQ(msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 2) % MSG_RING_LINES],
                         "Can't play the demo '@demos/header.qvdemo'\n");
            std::string copy = msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES];
            EXPECT_EQ(copy.rfind("File \"demos/header.qvdemo\" in the user folder", 0), 0u) << copy;
        }
        demo_close_read();
    }
    demo_file_name = "@demos/none.qvdemo";
    EXPECT_EQ(demo_open_read(), 0) << "a demo that does not exist";
    for (const char* v : variants)
        std::filesystem::remove(user_file(v));
    fs_index_free();
}

// An old demo: one rider whose frame body moves 1000 position units along x
// per row, in 26-byte frames, the rest of each frame packed from the rider.
std::string version_4_demo(rider* r, int rows, uint32_t* base_x)
{
    uint8_t v5[FRAME_BYTES];
    frame_pack(r, v5);
    *base_x = uint32_t(v5[0]) | uint32_t(v5[1]) << 8 | uint32_t(v5[2]) << 16;
    std::string text = "QV04 1 0 1 0\nstarter\nkx125||||\n44\n";
    for (int row = 0; row < rows; row++) {
        uint8_t v4[FRAME_BYTES_V4];
        std::memcpy(v4, v5, 20);
        uint32_t x = *base_x + uint32_t(row) * 1000;
        v4[0] = uint8_t(x), v4[1] = uint8_t(x >> 8), v4[2] = uint8_t(x >> 16);
        v4[20] = 128;
        v4[21] = v5[34], v4[22] = v5[35], v4[23] = v5[36], v4[24] = v5[37], v4[25] = v5[38];
        text.append(reinterpret_cast<const char*>(v4), sizeof v4);
    }
    return text;
}

float row_x(uint32_t base_x, int row)
{
    double S = track_terrain->world_size;
    return float(S * double(base_x + uint32_t(row) * 1000) / 16777215.0);
}

// As the race plays a demo: row 0 at the start, then a row per tick.
void play_ticks(int n)
{
    for (int k = 0; k < n; k++) {
        g_race.tick++;
        demo_play_row();
    }
}

TEST_F(Demo, AVersion4DemoPlaysAndSeeksBy26ByteFrames)
{
    rider* r = place(0, RIDER_REMOTE);
    uint32_t base = 0;
    qv_test_write_file(user_file("demos/old.qvdemo"), version_4_demo(r, 600, &base));
    demo_file_name = "@demos/old.qvdemo";
    ASSERT_EQ(demo_open_read(), 1);
    EXPECT_EQ(demo_version, 4);
    demo_play_row();
    EXPECT_NEAR(frame_x(r), row_x(base, 0), 0.01f);
    play_ticks(10);
    EXPECT_NEAR(frame_x(r), row_x(base, 10), 0.01f);
    EXPECT_EQ(engine_sound_slots[0].volume_factor, 1.0f);

    demo_skip(1.0);
    EXPECT_EQ(g_race.tick, 10 + 128);
    EXPECT_NEAR(frame_x(r), row_x(base, 10 + 127), 0.01f) << "rows k and k + 1 played, k = tick + 128 - 2";
    g_race.running_order_count = 0;
    demo_skip(-1.0);
    EXPECT_EQ(g_race.tick, 10);
    EXPECT_NEAR(frame_x(r), row_x(base, 9), 0.01f);
    EXPECT_EQ(g_race.running_order_count, 1) << "going back recomputes the results";
    demo_skip(-5.0);
    EXPECT_EQ(g_race.tick, 2) << "never before row 0";
    EXPECT_NEAR(frame_x(r), row_x(base, 1), 0.01f);

    demo_skip(60.0);
    EXPECT_EQ(engine_sound_slots[0].volume_factor, 0.0f) << "past the end the rider falls silent";
    EXPECT_NEAR(frame_x(r), row_x(base, 1), 0.01f) << "where it was";
}

TEST_F(Demo, RowsFeedDemoRidersInSlotOrderAndReadPastTheRest)
{
    // Two demo riders, one remote slot: the second rider's frames are read
    // past, so the one slot sees every row of the first.
    rider* r = place(3, RIDER_REMOTE);
    place(0, RIDER_LOCAL);
    uint32_t base = 0;
    std::string one = version_4_demo(r, 40, &base);
    std::string header = "QV04 2 0 1 0\nstarter\nkx125||||\n44\nkx125||||\n45\n";
    std::string rows = one.substr(one.size() - 40 * FRAME_BYTES_V4);
    std::string text = header;
    for (int row = 0; row < 40; row++) {
        text += rows.substr(size_t(row) * FRAME_BYTES_V4, FRAME_BYTES_V4);
        text += std::string(FRAME_BYTES_V4, '\xff');
    }
    text += rows.substr(0, 10);  // a row cut short
    qv_test_write_file(user_file("demos/two.qvdemo"), text);
    demo_file_name = "@demos/two.qvdemo";
    ASSERT_EQ(demo_open_read(), 1);
    demo_play_row();
    play_ticks(39);
    EXPECT_NEAR(frame_x(r), row_x(base, 39), 0.01f);
    EXPECT_EQ(engine_sound_slots[3].volume_factor, 1.0f);
    play_ticks(1);
    EXPECT_EQ(engine_sound_slots[3].volume_factor, 0.0f) << "a short row silences the rider";
    EXPECT_NEAR(frame_x(r), row_x(base, 39), 0.01f) << "and leaves it in place";

    int32_t before = g_race.tick;
    demo_skip(-0.1);
    EXPECT_EQ(g_race.tick, before) << "no skipping while riding beside the demo";
}

TEST_F(Demo, SkippingBackPastAGateRemovesItAndReopensTheResults)
{
    rider* r = place(0, RIDER_REMOTE);
    uint32_t base = 0;
    qv_test_write_file(user_file("demos/old.qvdemo"), version_4_demo(r, 300, &base));
    demo_file_name = "@demos/old.qvdemo";
    ASSERT_EQ(demo_open_read(), 1);
    demo_play_row();
    play_ticks(150);
    rider_set_gate_tick(r, 0, 50);
    rider_set_gate_tick(r, 1, 120);
    r->gates_passed = 2;
    g_race.results_final = 1;
    g_race.running_order_count = 0;
    demo_skip(-0.5);  // to tick 86
    EXPECT_EQ(g_race.tick, 86);
    EXPECT_EQ(r->gates_passed, 1) << "the gate at 120 is gone";
    EXPECT_EQ(rider_gate_tick(r, 0), 50) << "the one at 50 stays";
    EXPECT_EQ(g_race.results_final, 0);
    ASSERT_EQ(g_race.running_order_count, 1) << "the results recomputed";
    EXPECT_EQ(g_race.running_order[0].gates, 1);

    g_race.results_final = 1;
    demo_skip(-0.1);
    EXPECT_EQ(r->gates_passed, 1) << "no gate after the new tick: nothing to remove";
    EXPECT_EQ(g_race.results_final, 1);
}

TEST_F(Demo, ASaveNameThatCannotBeUsedLeavesTheDemoAsDefault)
{
    struct name_case {
        const char* what;
        const char* name;
        bool take_it_first;
        bool renamed;
    };
    const std::vector<name_case> cases = {
        {"a free name", "mine.qvdemo", false, true},
        {"a name already taken", "taken.qvdemo", true, false},
        {"a name leading out of the demos folder", "../escaped.qvdemo", false, false},
    };
    place(0, RIDER_ROBOT);
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(user_file("demos/default.qvdemo"));
        std::filesystem::remove(user_file(std::string("demos/") + c.name));
        if (c.take_it_first)
            qv_test_write_file(user_file(std::string("demos/") + c.name), "old");
        msg_print("before\n");
        demo_open_write();
        ASSERT_TRUE(demo_writing());
        std::snprintf(demo_save_name, sizeof demo_save_name, "%s", c.name);
        demo_close_write();
        EXPECT_FALSE(demo_writing());
        EXPECT_EQ(demo_save_name[0], 0);
        EXPECT_FALSE(std::filesystem::exists(user_file("escaped.qvdemo")));
        std::string newest = msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES];
        if (c.renamed) {
            EXPECT_TRUE(std::filesystem::exists(user_file(std::string("demos/") + c.name)));
            EXPECT_FALSE(std::filesystem::exists(user_file("demos/default.qvdemo")));
            EXPECT_EQ(newest.rfind("before", 0), 0u) << newest;
            continue;
        }
        EXPECT_TRUE(std::filesystem::exists(user_file("demos/default.qvdemo")));
        if (c.take_it_first)
            EXPECT_EQ(qv_test_read_file(user_file(std::string("demos/") + c.name)), "old") << "never replaced";
        EXPECT_NE(newest.find("default.qvdemo"), std::string::npos) << newest;
    }
}

// A recording that runs out of room part way (a full disk) is reported at
// its close, naming the file; the demo recorded before stays whole under
// its name, a pending save name is not applied to it, and nothing of the
// broken recording is left in the folder.
TEST_F(Demo, ARecordingOntoAFullDiskKeepsThePreviousDemo)
{
    std::filesystem::remove_all(user_file("demos"));
    std::string previous = "QV05 0 0 3 0\nstarter\n" + std::string(3000, 'p');
    qv_test_write_file(user_file("demos/default.qvdemo"), previous);
    place(0, RIDER_ROBOT);
    demo_open_write();
    ASSERT_TRUE(demo_writing());
    int mark = msg_ring.next;
    testing::internal::CaptureStderr();
    {
        file_size_limit full(2000);
        std::snprintf(demo_save_name, sizeof demo_save_name, "%s", "kept.qvdemo");
        uint8_t frame[FRAME_BYTES] = {};
        for (int step = 0; step < 400; step++) {
            demo_write_bytes(frame, FRAME_BYTES);
            demo_flush();
        }
        demo_close_write();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(demo_writing());
    const std::string said = "Can't write \"demos/default.qvdemo\" in the user folder (" +
                             std::string(fs_search_folder(0)) + "): File too large";
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{said.substr(0, MSG_LINE_BYTES - 1), "Can't write the demo\n"}));
    EXPECT_NE(err.find(said), std::string::npos) << err;
    EXPECT_EQ(qv_test_read_file(user_file("demos/default.qvdemo")), previous) << "byte for byte";
    EXPECT_EQ(fs_files_below(user_file("demos")), std::vector<std::string>{"default.qvdemo"});
    EXPECT_EQ(demo_save_name[0], 0);

    // With room again the next recording replaces it.
    demo_open_write();
    demo_close_write();
    EXPECT_EQ(qv_test_read_file(user_file("demos/default.qvdemo")).rfind("QV05 1 ", 0), 0u);
}

TEST_F(Demo, TheHeaderNamesTheRecordedRidersInSlotOrder)
{
    place(0, RIDER_REMOTE, "1");
    place(2, RIDER_ROBOT, "22");
    place(5, RIDER_LOCAL, "5");
    g_race.duration_ticks = 7680, g_race.laps = 3, g_race.start_tick = 1800;
    demo_open_write();
    uint8_t frame[FRAME_BYTES] = {};
    demo_write_bytes(frame, FRAME_BYTES);
    demo_flush();
    demo_close_write();
    std::string text = qv_test_read_file(user_file("demos/default.qvdemo"));
    std::string head = "QV05 2 7680 3 1800\nstarter\n";
    ASSERT_EQ(text.substr(0, head.size()), head);
    std::string riders = text.substr(head.size(), text.size() - head.size() - FRAME_BYTES);
    EXPECT_EQ(std::count(riders.begin(), riders.end(), '\n'), 4) << riders;
    EXPECT_EQ(riders.find("kx125|"), 0u) << riders;
    EXPECT_NE(riders.find("\n22\n"), std::string::npos) << "the robot first, in slot order";
    EXPECT_GT(riders.find("\n5\n"), riders.find("\n22\n"));
    EXPECT_EQ(riders.find("\n1\n"), std::string::npos) << "a demo rider is not recorded";

    demo_file_name = "@demos/default.qvdemo";
    ASSERT_EQ(demo_open_read(), 1) << "the demo reads back";
    demo_rider_description d = {};
    ASSERT_TRUE(demo_rider(1, &d));
    EXPECT_STREQ(d.bike, "kx125");
    EXPECT_STREQ(d.plate, "5");
}

TEST_F(Demo, TheCommandLineDemoStandsInForThePlaybackChoice)
{
    qv_test_write_file(user_file("demos/cli.qvdemo"), "QV05 0 0 7 0\nstarter\n");
    qv_test_write_file(user_file("demos/menu.qvdemo"), "QV05 0 0 8 0\nstarter\n");
    const char* saved = file_argument;
    file_argument = "@demos/cli.qvdemo";
    EXPECT_EQ(demo_open_read(), 1);
    EXPECT_EQ(g_race.laps, 7) << "the file argument";
    demo_file_name = "@demos/menu.qvdemo";
    EXPECT_EQ(demo_open_read(), 1);
    EXPECT_EQ(g_race.laps, 8) << "the Playback screen's choice first";
    file_argument = saved;
}

TEST_F(Demo, ATimeTrialRecordsTheLastLapAndPlaysTheFastLap)
{
    std::filesystem::remove(user_file("starter/lastlap.qvdemo"));
    std::filesystem::remove(user_file("starter/fastlap.qvdemo"));
    place(0, RIDER_LOCAL, "9");
    time_trial = 1;
    g_race.duration_ticks = 0, g_race.laps = 1000, g_race.start_tick = 1700;
    EXPECT_EQ(demo_open_read(), 0) << "no fast lap yet: no ghost";
    demo_open_write();
    ASSERT_TRUE(demo_writing());
    demo_close_write();
    std::string last = qv_test_read_file(user_file("starter/lastlap.qvdemo"));
    EXPECT_EQ(last.rfind("QV05 1 0 1000 1700\nstarter\n", 0), 0u) << last.substr(0, 40);
    qv_test_write_file(user_file("starter/fastlap.qvdemo"), last);
    ASSERT_EQ(demo_open_read(), 1) << "the fast lap is the ghost";
    EXPECT_EQ(demo_rider_count, 1);
    demo_rider_description d = {};
    ASSERT_TRUE(demo_rider(0, &d));
    EXPECT_STREQ(d.plate, "9");
}

// A lap that beat the ghost becomes the fast lap, but only a lap that was
// recorded: when its recording fails (a full disk), the last-lap file still
// holds an older lap, and copying that would replace the player's best lap
// with a slower one.
TEST_F(Demo, ALapThatCouldNotBeRecordedKeepsTheFastLap)
{
    ASSERT_GT(lap_first_count, 0);
    ASSERT_GT(lap_normal_count, 0);
    const std::string best = "QV05 0 0 1000 1700\nstarter\n" + std::string(100, 'b');
    const std::string older = "QV05 0 0 1000 1700\nstarter\n" + std::string(100, 'o');
    fs_put(user_file("starter/fastlap.qvdemo"), best);
    fs_put(user_file("starter/lastlap.qvdemo"), older);
    rider* r = place(0, RIDER_LOCAL, "9");
    time_trial = 1;
    // The player closes a lap with every gate passed, and no ghost rides.
    auto ride_a_lap = [r] {
        const int32_t gates = lap_first_count + lap_normal_count;
        for (int32_t k = 0; k < gates; k++)
            rider_set_gate_tick(r, k, 100 + 50 * k);
        r->gates_passed = gates;
        time_trial_step({1, 0});
    };
    const uint8_t frame[FRAME_BYTES] = {};

    demo_open_write();
    ASSERT_TRUE(demo_writing());
    testing::internal::CaptureStderr();
    {
        file_size_limit full(1000);
        for (int step = 0; step < 100; step++)
            demo_write_bytes(frame, FRAME_BYTES);
        ride_a_lap();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(qv_test_read_file(user_file("starter/fastlap.qvdemo")), best);
    EXPECT_EQ(qv_test_read_file(user_file("starter/lastlap.qvdemo")), older);
    EXPECT_TRUE(demo_writing()) << "the next lap is recorded";

    // A lap recorded whole takes the fast lap's place.
    demo_write_bytes(frame, FRAME_BYTES);
    ride_a_lap();
    const std::string last = qv_test_read_file(user_file("starter/lastlap.qvdemo"));
    EXPECT_EQ(last.rfind("QV05 1 ", 0), 0u) << last.substr(0, 40);
    EXPECT_EQ(qv_test_read_file(user_file("starter/fastlap.qvdemo")), last);
}

// Whole races through the race's own start and step.
class DemoRace : public Demo {
protected:
    void SetUp() override
    {
        Demo::SetUp();
        race_fill_bike_hooks();
        ui_choice_set_by_name(&cfg_track, "Starter Loop");
    }
};

struct gate_record {
    std::vector<int32_t> order;  // slots, leader first
    std::vector<std::vector<int32_t>> ticks;
    std::vector<int32_t> laps;
};

gate_record gates_now(int riders)
{
    gate_record g;
    for (int i = 0; i < g_race.running_order_count; i++)
        g.order.push_back(g_race.running_order[i].slot);
    for (int s = 0; s < riders; s++) {
        const rider* r = slot(s);
        std::vector<int32_t> t;
        for (int i = 0; r && i < r->gates_passed; i++)
            t.push_back(rider_gate_tick(r, i));
        g.ticks.push_back(t);
        g.laps.push_back(r ? rider_get_laps_completed(r) : -1);
    }
    return g;
}

int32_t all_empty[LINEUP_SLOTS] = {};

TEST_F(DemoRace, ARobotRaceRecordedPlaysBackTheSameRace)
{
    std::filesystem::remove(user_file("demos/default.qvdemo"));
    std::filesystem::remove(user_file("demos/robots.qvdemo"));
    int32_t lineup[LINEUP_SLOTS] = {LINEUP_ROBOT, LINEUP_ROBOT};
    ASSERT_EQ(race_start(lineup, 0, 1, 0, 1, 1), 1);
    ASSERT_TRUE(demo_writing());
    std::snprintf(demo_save_name, sizeof demo_save_name, "%s", "robots.qvdemo");
    const int32_t start_tick = g_race.start_tick;
    // Until the leader is a few gates in, and half a second more.
    int t = 0;
    while (t < 128 * 60 && (g_race.running_order_count == 0 || g_race.running_order[0].gates < 3))
        race_step(), t++;
    for (int k = 0; k < 64; k++)
        race_step(), t++;
    const gate_record recorded = gates_now(2);
    ASSERT_GE(recorded.ticks[recorded.order[0]].size(), 3u) << "the robots got going";
    const float x0 = frame_x(slot(0));

    demo_close_write();
    EXPECT_TRUE(std::filesystem::exists(user_file("demos/robots.qvdemo"))) << "the save name";
    const int64_t size = int64_t(std::filesystem::file_size(user_file("demos/robots.qvdemo")));

    demo_file_name = "@demos/robots.qvdemo";
    ASSERT_EQ(race_start(all_empty, 1, 0, 0, 10, 1), 1);
    ASSERT_TRUE(demo_reading());
    EXPECT_EQ(demo_rider_count, 2);
    EXPECT_EQ(size, demo_header_length + int64_t(t + 1) * 2 * FRAME_BYTES) << "a row per step from row 0";
    EXPECT_EQ(g_race.start_tick, start_tick);
    ASSERT_TRUE(slot(0) && slot(1));
    EXPECT_EQ(g_race.rider_table[0].kind, RIDER_REMOTE);
    for (int k = 0; k < t; k++)
        race_step();
    const gate_record played = gates_now(2);
    EXPECT_EQ(played.order, recorded.order);
    EXPECT_EQ(played.laps, recorded.laps);
    // A demo rider's gates are timed before its row of the step is played,
    // so playback sees each passage one tick late.
    std::vector<std::vector<int32_t>> late = recorded.ticks;
    for (auto& rider_ticks : late)
        for (int32_t& tick : rider_ticks)
            tick++;
    EXPECT_EQ(played.ticks, late);
    EXPECT_NEAR(frame_x(slot(0)), x0, 0.01f);

    race_step();
    EXPECT_EQ(engine_sound_slots[0].volume_factor, 0.0f) << "past the last row the riders fall silent";
    EXPECT_NEAR(frame_x(slot(0)), x0, 0.01f) << "and stay where they were";

    // Back one second past the leader's last gate: the gate goes and the
    // results open again.
    int leader = recorded.order[0];
    int32_t last_gate = recorded.ticks[leader].back();
    ASSERT_GT(last_gate, g_race.tick - 128) << "the last second holds a gate";
    int32_t before = g_race.tick;
    demo_skip(-1.0);
    EXPECT_EQ(g_race.tick, before - 128);
    const rider* r = slot(leader);
    EXPECT_LT(size_t(r->gates_passed), recorded.ticks[leader].size());
    EXPECT_EQ(g_race.running_order[0].gates, std::max(slot(0)->gates_passed, slot(1)->gates_passed));
    // Riding on through the same second passes the gate again (a tick later
    // still: a skip leaves the rider on the row before the tick).
    while (g_race.tick < before)
        race_step();
    EXPECT_EQ(size_t(r->gates_passed), recorded.ticks[leader].size());
    EXPECT_NEAR(rider_gate_tick(r, r->gates_passed - 1), last_gate, 2);
}

int32_t spray_during_steps = -1;

TEST_F(DemoRace, AccurateSkipRunsTheRaceAheadWithoutDirtSpray)
{
    rider* r = place(0, RIDER_REMOTE);
    uint32_t base = 0;
    qv_test_write_file(user_file("demos/old.qvdemo"), version_4_demo(r, 600, &base));
    demo_file_name = "@demos/old.qvdemo";
    ASSERT_EQ(race_start(all_empty, 1, 0, 0, 10, 1), 1);
    ASSERT_TRUE(demo_reading());
    accurate_skip = 1;
    g_settings.roost_frequency = 700;
    spray_during_steps = -1;
    race_phase_done = [](int) { spray_during_steps = std::max(spray_during_steps, g_settings.roost_frequency); };
    demo_skip(1.0);
    race_phase_done = nullptr;
    EXPECT_EQ(g_race.tick, 128);
    EXPECT_EQ(spray_during_steps, 0) << "the race ran without dirt spray";
    EXPECT_EQ(g_settings.roost_frequency, 700) << "and has it back";
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 128), 0.01f);

    demo_skip(-0.5);
    EXPECT_EQ(g_race.tick, 64) << "skipping back always seeks";
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 63), 0.01f);

    // A step and a half ahead runs one whole step.
    demo_skip(1.5 / 128);
    EXPECT_EQ(g_race.tick, 65);
    g_settings.roost_frequency = 1000;
}

}  // namespace
