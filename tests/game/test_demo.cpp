// Demos on the generated starter track: headers read or refused, a robot
// race recorded and played back, old version-4 demos played and sought by
// their own frame size, skipping back past a gate, and skipping ahead by
// running the race without dirt spray.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <ode/ode.h>

#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_frame.h"
#include "bike/rider_gates.h"
#include "core/font.h"
#include "core/fs_paths.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/config.h"
#include "game/demo.h"
#include "game/engine_sound.h"
#include "game/game_lists.h"
#include "game/game_options.h"
#include "game/race.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "track/terrain.h"
#include "track/track_globals.h"
#include "track/track_loader.h"

namespace {

// Turns a name relative to the first search folder into a full path, and creates the demos folder
// on the way so that a test can write there at once. The parts are simply joined, so the folder
// must end in a separator.
std::string user_file(const std::string& name)
{
    std::filesystem::create_directories(std::string(fs_search_folder(0)) + "demos");
    return std::string(fs_search_folder(0)) + name;
}

// Null when nobody rides in the slot, so callers check it before use.
const rider* slot(int s)
{
    return g_race.rider_table[s].r;
}

float frame_x(const rider* r)
{
    return float(dBodyGetPosition(rider_get_frame_body(r))[0]);
}

struct gate_record {
    std::vector<int32_t> order;  // slots, leader first
    // Indexed by slot, not by place: one tick for each gate the rider has passed, and an empty
    // list for an empty slot.
    std::vector<std::vector<int32_t>> ticks;
    std::vector<int32_t> laps;
};

// Copies the running order, gate ticks and laps out of the race, so that a recorded race can still
// be compared after race_start has replaced it by its playback. An empty slot gets -1 laps, which
// no rider has.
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

class Demo : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Without a GL window nothing is prepared here, and REQUIRE_GL in SetUp deals with the
        // tests themselves.
        if (!gl_test_window())
            return;
        install_generated_data();
        font_load_all();
        physics_world_create();
        game_list_tracks();
        race_fill_bike_hooks();
        // Fixes 128 steps to the second; the tick counts below rest on it, such as 128 ticks for
        // demo_skip(1.0).
        g_settings.step_length = 1.0 / 128;
        // The track can be chosen by name only after game_list_tracks has filled the list.
        ui_choice_set_by_name(&cfg_track, "Starter Loop");
    }
    void SetUp() override
    {
        REQUIRE_GL();
        demo_file_name = nullptr;
        accurate_skip = 0;
    }
    void TearDown() override
    {
        // Both files are closed while the riders still exist; the riders are freed after that.
        demo_close_read();
        demo_close_write();
        demo_file_name = nullptr;
        accurate_skip = 0;
        for (int s = 0; s < RIDER_SLOTS; s++) {
            engine_sound_free(s);
            rider_free(g_race.rider_table[s].r);
            // Clears the pointer just freed, so that the next race does not find a dead rider in
            // the slot.
            g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
        }
        // The running order names riders by slot, so it must not outlive them.
        g_race.running_order_count = 0;
    }
    static void TearDownTestSuite()
    {
        track_free();
        track_set_folder(nullptr);
    }

    // Plays the demo file (an "@" name) on an all-empty line-up.
    static void play(const char* name)
    {
        demo_file_name = name;
        // The line-up is empty, so the riders come from the demo alone, which is what demo_skip
        // requires. The 1 after it asks for playback; the recording test passes 0 and then 1
        // instead.
        ASSERT_EQ(race_start(all_empty, 1, 0, 0, 10, 1), 1);
        ASSERT_TRUE(demo_reading()) << name;
    }
};

TEST_F(Demo, HeadersAreReadOrRefusedNeverTrusted)
{
    // Writes each header to the same file and opens it. A header that opens is checked field by
    // field, and one that is refused must leave the race's own numbers alone.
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
             // The fields of a rider line are bike, gear, bike graphics, wheels and helmet, with
             // the plate on the next line. An empty field gives null, as the graphics do here.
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
             // The default is 14 seconds of 128 ticks, which makes 1792.
             EXPECT_EQ(g_race.start_tick, 1792);
             EXPECT_EQ(g_race.laps, 0);
             // The header is counted in bytes with its line ends: 10 for the first line and 8 for
             // the track, so the frames would start at 18.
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
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.what);
        qv_test_write_file(user_file("demos/header.qvdemo"), c.text);
        demo_file_name = "@demos/header.qvdemo";
        // Three values that no header here carries, so a refused header that had touched the race
        // would show.
        g_race.duration_ticks = 11, g_race.laps = 22, g_race.start_tick = 33;
        ASSERT_EQ(demo_open_read(), c.opens);
        EXPECT_EQ(demo_reading(), c.opens);
        // The refused cases have no check, and calling an empty std::function would throw.
        if (c.opens && c.check)
            c.check();
        if (!c.opens) {
            EXPECT_EQ(demo_rider_count, 0);
            EXPECT_EQ(demo_track_folder, nullptr);
            EXPECT_EQ(g_race.duration_ticks, 11) << "the race is left as it was";
            EXPECT_EQ(g_race.laps, 22);
            EXPECT_EQ(g_race.start_tick, 33);
        }
        demo_close_read();
    }
    demo_file_name = "@demos/none.qvdemo";
    EXPECT_EQ(demo_open_read(), 0) << "a demo that does not exist";
}

TEST_F(Demo, ARobotRaceRecordedPlaysBackTheSameRace)
{
    std::filesystem::remove(user_file("demos/default.qvdemo"));
    std::snprintf(demo_save_name, sizeof demo_save_name, "%s", "robots.qvdemo");
    // A save name already taken is not used, so a file left from an earlier run would make the
    // recording stay as default.qvdemo.
    std::filesystem::remove(user_file("demos/robots.qvdemo"));
    int32_t lineup[LINEUP_SLOTS] = {LINEUP_ROBOT, LINEUP_ROBOT};
    ASSERT_EQ(race_start(lineup, 0, 1, 0, 1, 1), 1);
    ASSERT_TRUE(demo_writing());
    const int32_t start_tick = g_race.start_tick;
    // Until the leader is a few gates in, and one second more.
    int t = 0;
    // Ends when the leader has three gates, or after 7680 steps, so robots that never get going
    // fail the check below instead of hanging the test.
    while (t < 128 * 60 && (g_race.running_order_count == 0 || g_race.running_order[0].gates < 3))
        race_step(), t++;
    // These steps count into t as well, since t must end as the number of steps recorded: playback
    // runs the same number and the file size follows from it.
    for (int k = 0; k < 64; k++)
        race_step(), t++;
    const gate_record recorded = gates_now(2);
    ASSERT_GE(recorded.ticks[recorded.order[0]].size(), 3u) << "the robots got going";
    const float x0 = frame_x(slot(0));

    // The file must be complete and under its final name before its size is taken.
    demo_close_write();
    EXPECT_TRUE(std::filesystem::exists(user_file("demos/robots.qvdemo"))) << "the save name";
    EXPECT_EQ(demo_save_name[0], 0);
    const int64_t size = int64_t(std::filesystem::file_size(user_file("demos/robots.qvdemo")));

    play("@demos/robots.qvdemo");
    EXPECT_EQ(demo_rider_count, 2);
    // Row 0 holds the start and each step adds one, so t steps make t + 1 rows, each with one
    // frame for both riders. The length of the header is known only now that playback has read it.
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
    // Shifts the recorded ticks by that one tick, so that the lists can be compared for equality.
    for (auto& rider_ticks : late)
        for (int32_t& tick : rider_ticks)
            tick++;
    EXPECT_EQ(played.ticks, late);
    EXPECT_NEAR(frame_x(slot(0)), x0, 0.01f);
    EXPECT_EQ(engine_sound_slots[0].volume_factor, 1.0f);

    // Step t played the last row, so this one finds none left.
    race_step();
    EXPECT_EQ(engine_sound_slots[0].volume_factor, 0.0f) << "past the last row the riders fall silent";
    EXPECT_NEAR(frame_x(slot(0)), x0, 0.01f) << "and stay where they were";

    // Back one second past the leader's last gate: the gate goes and the
    // results open again.
    int leader = recorded.order[0];
    int32_t last_gate = recorded.ticks[leader].back();
    // A skip back stops at tick 2, so a shorter race would not go back the full 128 ticks and the
    // count below would be wrong.
    ASSERT_GT(g_race.tick - 128, 2);
    ASSERT_GT(last_gate, g_race.tick - 128) << "the last second holds a gate";
    // Set by hand, so that the skip has something to clear.
    g_race.results_final = 1;
    int32_t before = g_race.tick;
    demo_skip(-1.0);
    EXPECT_EQ(g_race.tick, before - 128);
    EXPECT_EQ(g_race.results_final, 0);
    const rider* r = slot(leader);
    ASSERT_GT(r->gates_passed, 0);
    EXPECT_LE(rider_gate_tick(r, r->gates_passed - 1), g_race.tick);
    EXPECT_LT(size_t(r->gates_passed), recorded.ticks[leader].size());
    // The running order has to be worked out again after the gate is taken away, or the leader
    // would still be listed with the old count.
    EXPECT_EQ(g_race.running_order[0].gates, std::max(slot(0)->gates_passed, slot(1)->gates_passed));
    // Riding on through the same second passes the gate again (a row
    // later still: a skip leaves the rider on the row before the tick).
    while (g_race.tick < before)
        race_step();
    EXPECT_EQ(size_t(r->gates_passed), recorded.ticks[leader].size());
    // Playback times the gate one tick late and the skip may add another, hence the 2.
    EXPECT_NEAR(rider_gate_tick(r, r->gates_passed - 1), last_gate, 2);
}

// An old demo: one rider whose frame body moves 1000 position units along x
// per row, in 26-byte frames.
std::string version_4_demo(int rows, uint32_t* base_x)
{
    int32_t lineup[LINEUP_SLOTS] = {LINEUP_ROBOT};
    // The race is started only to get a rider in a valid starting pose, whose packed frame serves
    // as the pattern for the rows.
    race_start(lineup, 0, 0, 0, 1, 1);
    uint8_t v5[FRAME_BYTES];
    frame_pack(g_race.rider_table[0].r, v5);
    *base_x = uint32_t(v5[0]) | uint32_t(v5[1]) << 8 | uint32_t(v5[2]) << 16;
    std::string text = "QV04 1 0 1 0\nstarter\nkx125||||\n44\n";
    for (int r = 0; r < rows; r++) {
        uint8_t v4[FRAME_BYTES_V4];
        // Both formats share their first 20 bytes. The 14 bytes from 20 to 33 of the newer frame
        // shrink to the single byte 20, and bytes 34 to 38 move down to 21 to 25, which makes 26.
        std::memcpy(v4, v5, 20);
        uint32_t x = *base_x + uint32_t(r) * 1000;
        // Position is a 24-bit number with its low byte first. The largest test adds 599 times
        // 1000 to base_x, and the sum has to stay below 16777216 or it would wrap.
        v4[0] = uint8_t(x), v4[1] = uint8_t(x >> 8), v4[2] = uint8_t(x >> 16);
        v4[20] = 128;
        v4[21] = v5[34], v4[22] = v5[35], v4[23] = v5[36], v4[24] = v5[37], v4[25] = v5[38];
        // The length is passed because a frame may hold zero bytes, which would end a C string.
        text.append(reinterpret_cast<const char*>(v4), sizeof v4);
    }
    return text;
}

// The x expected after a row is played: the 24-bit number scaled so that 16777215 is the full
// width of the terrain.
float row_x(uint32_t base_x, int row)
{
    double S = track_terrain->world_size;
    return float(S * double(base_x + uint32_t(row) * 1000) / 16777215.0);
}

TEST_F(Demo, AVersion4DemoPlaysAndSeeksBy26ByteFrames)
{
    uint32_t base = 0;
    qv_test_write_file(user_file("demos/old.qvdemo"), version_4_demo(600, &base));
    play("@demos/old.qvdemo");
    EXPECT_EQ(demo_version, 4);
    ASSERT_TRUE(slot(0));
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 0), 0.01f);
    for (int k = 0; k < 10; k++)
        race_step();
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 10), 0.01f);

    // Tick 10 plus 128 gives 138, so rows 136 and 137 are played and the rider stands on row 137.
    demo_skip(1.0);
    EXPECT_EQ(g_race.tick, 10 + 128);
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 10 + 127), 0.01f) << "rows k and k + 1 played, k = tick + 128 - 2";
    demo_skip(-1.0);
    EXPECT_EQ(g_race.tick, 10);
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 9), 0.01f);
    // Five seconds back from tick 10 would be far below zero. The skip stops at tick 2, the lowest
    // at which there are two rows to play, 0 and 1.
    demo_skip(-5.0);
    EXPECT_EQ(g_race.tick, 2) << "never before row 0";
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 1), 0.01f);

    // The demo has 600 rows and this asks for one more than 7000 further on, so no row is played
    // and the rider keeps its place.
    demo_skip(60.0);
    EXPECT_EQ(engine_sound_slots[0].volume_factor, 0.0f) << "past the end the rider falls silent";
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 1), 0.01f) << "where it was";
}

TEST_F(Demo, SkippingIsForPurePlaybackOnly)
{
    uint32_t base = 0;
    qv_test_write_file(user_file("demos/old.qvdemo"), version_4_demo(300, &base));
    demo_file_name = "@demos/old.qvdemo";
    // A human in the line-up makes this a race beside the demo. play() can't be used, as it starts
    // with an empty line-up.
    int32_t lineup[LINEUP_SLOTS] = {LINEUP_HUMAN};
    ASSERT_EQ(race_start(lineup, 1, 0, 0, 10, 1), 1);
    ASSERT_TRUE(demo_reading());
    int32_t before = g_race.tick;
    // The demo holds 300 rows, so a skip of 128 ticks is refused because of the human and not for
    // want of rows.
    demo_skip(1.0);
    EXPECT_EQ(g_race.tick, before) << "riding beside the demo";
}

// Global because the hook is a lambda without captures; it keeps the highest dirt spray setting
// seen while the race steps.
int32_t spray_during_steps = -1;

TEST_F(Demo, AccurateSkipRunsTheRaceAheadWithoutDirtSpray)
{
    uint32_t base = 0;
    qv_test_write_file(user_file("demos/old.qvdemo"), version_4_demo(600, &base));
    play("@demos/old.qvdemo");
    accurate_skip = 1;
    // Differs from the 1000 set at the end, so getting 700 back shows that the old value was kept
    // and not a fixed one put in.
    g_settings.roost_frequency = 700;
    // Starting from -1 tells a hook that never ran from one that saw 0, and the maximum would keep
    // 700 if even one step ran with spray.
    spray_during_steps = -1;
    race_phase_done = [](int) { spray_during_steps = std::max(spray_during_steps, g_settings.roost_frequency); };
    demo_skip(1.0);
    race_phase_done = nullptr;
    EXPECT_EQ(g_race.tick, 128);
    EXPECT_EQ(spray_during_steps, 0) << "the race ran without dirt spray";
    EXPECT_EQ(g_settings.roost_frequency, 700) << "and has it back";
    // Running the race plays each row in turn and ends on row 128, while a seek to the same tick
    // would end on row 127.
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 128), 0.01f);

    demo_skip(-0.5);
    EXPECT_EQ(g_race.tick, 64) << "skipping back always seeks";
    EXPECT_NEAR(frame_x(slot(0)), row_x(base, 63), 0.01f);
    // TearDown does not cover this setting, so it is set for the tests that follow.
    g_settings.roost_frequency = 1000;
}

TEST_F(Demo, ASaveNameThatCannotBeUsedLeavesTheDemoAsDefault)
{
    struct name_case {
        const char* what;
        const char* name;
        bool take_it_first;
    };
    const std::vector<name_case> cases = {
        {"a name already taken", "taken.qvdemo", true},
        {"a name leading out of the demos folder", "../escaped.qvdemo", false},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so that the file found below must come from this race.
        std::filesystem::remove(user_file("demos/default.qvdemo"));
        if (c.take_it_first)
            qv_test_write_file(user_file(std::string("demos/") + c.name), "old");
        int32_t lineup[LINEUP_SLOTS] = {LINEUP_ROBOT};
        ASSERT_EQ(race_start(lineup, 0, 1, 0, 1, 1), 1);
        std::snprintf(demo_save_name, sizeof demo_save_name, "%s", c.name);
        demo_close_write();
        EXPECT_TRUE(std::filesystem::exists(user_file("demos/default.qvdemo")));
        // From the demos folder the name with ../ would lead here, one folder up.
        EXPECT_FALSE(std::filesystem::exists(user_file("escaped.qvdemo")));
        if (c.take_it_first)
            EXPECT_EQ(qv_test_read_file(user_file(std::string("demos/") + c.name)), "old") << "never replaced";
        // next is the place for the coming message, so the newest stands one before it. Adding the
        // ring's length first keeps the index from going negative when next is 0.
        std::string newest = msg_ring.lines[(msg_ring.next + MSG_RING_LINES - 1) % MSG_RING_LINES];
        EXPECT_NE(newest.find("default.qvdemo"), std::string::npos) << newest;
        // The name is cleared even though it was not used, so the next recording does not try it
        // again.
        EXPECT_EQ(demo_save_name[0], 0);
    }
}

}  // namespace

namespace {

TEST_F(Demo, ATimeTrialRecordsTheLastLapAndPlaysTheFastLap)
{
    std::filesystem::remove(user_file("starter/lastlap.qvdemo"));
    std::filesystem::remove(user_file("starter/fastlap.qvdemo"));
    // Without a line-up the race is a time trial, which the next line confirms; its demos lie in
    // the track's folder under fixed names.
    ASSERT_EQ(race_start(nullptr, 0, 0, 0, 1000, 1), 1);
    ASSERT_EQ(g_race.time_trial, 1);
    EXPECT_EQ(demo_open_read(), 0) << "no fast lap yet: no ghost";
    demo_open_write();
    ASSERT_TRUE(demo_writing());
    for (int k = 0; k < 8; k++)
        race_step();
    demo_close_write();
    std::string last = qv_test_read_file(user_file("starter/lastlap.qvdemo"));
    // One rider, no time limit and 1000 laps. The start tick that follows is left out of the
    // comparison.
    EXPECT_EQ(last.rfind("QV05 1 0 1000 ", 0), 0u) << last.substr(0, 40);
    // Copies the last lap over as the fast lap, which is all it takes for the next demo_open_read
    // to find a ghost.
    qv_test_write_file(user_file("starter/fastlap.qvdemo"), last);
    ASSERT_EQ(demo_open_read(), 1) << "the fast lap is the ghost";
    EXPECT_EQ(demo_rider_count, 1);
    demo_rider_description d = {};
    ASSERT_TRUE(demo_rider(0, &d));
    // Compared with the rider on the track, so the bike and plate must have survived both writing
    // and reading.
    EXPECT_STREQ(d.bike, slot(0)->bike.name);
    EXPECT_STREQ(d.plate, slot(0)->plate_text);
}

}  // namespace
