// Races on the generated tracks and on courses set up in code: line-up codes
// into riders, the starting grid, the running order, timed races, course
// cutting penalties and "@results.txt", the stalled-rider test, history
// frames, and whole races run headless to their results.
#include "bike/contact_rider.h"
#include "bike/lines.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_gates.h"
#include "bike/robot_drive.h"
#include "core/font.h"
#include "core/fs_paths.h"
#include "core/game_globals.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/race/race_lines.h"
#include "game/race/race_results.h"
#include "game/race/race_roster.h"
#include "game/race/race_test.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "platform/truv_array.h"
#include "qv_test.h"
#include "tests/bike/course_fixture.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/game/race_riders.h"
#include "track/line_store.h"
#include "track/terrain.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string user_file(const char* name)
{
    return std::string(fs_search_folder(0)) + name;
}

void choose_track(const char* long_name)
{
    ui_choice_set_by_name(&cfg_track, long_name);
}

const rider* slot(int s)
{
    return g_race.rider_table[s].r;
}

int riders()
{
    int n = 0;
    for (const rider_slot& s : g_race.rider_table)
        n += s.r != nullptr;
    return n;
}

// Races on the generated data: the starter loop and the gateless paddock.
class RaceTrack : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!gl_test_window())
            return;
        race_test_setup();
    }
    void SetUp() override
    {
        REQUIRE_GL();
        choose_track("Starter Loop");
    }
    void TearDown() override
    {
        race_free_all_riders();
    }
    static void TearDownTestSuite()
    {
        track_free();
        track_set_folder(nullptr);
    }

    int start(const std::vector<int32_t>& codes, int32_t duration = 0, int32_t laps = 1)
    {
        int32_t lineup[LINEUP_SLOTS] = {};
        for (size_t i = 0; i < codes.size() && i < size_t(LINEUP_SLOTS); i++)
            lineup[i] = codes[i];
        return race_start(lineup, 0, 0, duration, laps, 1);
    }
};

TEST_F(RaceTrack, LineUpCodesBecomeRiders)
{
    struct line_up_case {
        const char* what;
        std::vector<int32_t> codes;
        std::function<void()> check;
    };
    const std::vector<line_up_case> cases = {
        {"an all-empty line-up gets one robot in slot 0, viewed as the leader",
         {},
         [] {
             EXPECT_EQ(riders(), 1);
             ASSERT_TRUE(slot(0));
             EXPECT_EQ(g_race.rider_table[0].kind, RIDER_ROBOT);
             EXPECT_EQ(viewed_slot, 0);
         }},
        {"only the first human code counts",
         {LINEUP_EMPTY, LINEUP_HUMAN, LINEUP_ROBOT, LINEUP_HUMAN},
         [] {
             EXPECT_EQ(riders(), 2);
             ASSERT_TRUE(slot(1));
             EXPECT_EQ(g_race.rider_table[1].kind, RIDER_LOCAL);
             EXPECT_EQ(g_race.rider_table[2].kind, RIDER_ROBOT);
             EXPECT_FALSE(slot(3));
             EXPECT_EQ(viewed_slot, 1);
         }},
        {"a series code rides the roster robot of its plate",
         {1045, 1099},
         [] {
             ASSERT_TRUE(slot(0) && slot(1));
             EXPECT_STREQ(slot(0)->plate_text, "45");
             EXPECT_STREQ(slot(0)->bike.name, "kx250f(2008)") << "through the bike alias";
             EXPECT_STREQ(slot(1)->plate_text, "99");
             EXPECT_STREQ(slot(1)->bike.name, "rmz250(2008)");
         }},
        {"a series plate the roster lacks keeps its text on the next robot",
         {1007},
         [] {
             ASSERT_TRUE(slot(0));
             EXPECT_STREQ(slot(0)->plate_text, "7");
             EXPECT_EQ(g_race.rider_table[0].kind, RIDER_ROBOT);
         }},
        {"the series code of plate 0 is a series code too",
         {1000},
         [] {
             ASSERT_TRUE(slot(0));
             EXPECT_STREQ(slot(0)->plate_text, "0");
             EXPECT_EQ(g_race.rider_table[0].kind, RIDER_ROBOT);
         }},
        {"codes no caller makes leave the slot empty",
         {LINEUP_ROBOT, 6, 999, LINEUP_ROBOT},
         [] {
             EXPECT_TRUE(slot(0) && slot(3));
             EXPECT_FALSE(slot(1) || slot(2));
         }},
    };
    for (const line_up_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start(c.codes), 1);
        c.check();
    }
}

TEST_F(RaceTrack, RobotsByStrokeAndASurplusOfRobotCodes)
{
    // 20 of the 80 robots ride a 125: the 21st two-stroke code takes the
    // next robot of the shuffle anyway.
    ASSERT_EQ(start(std::vector<int32_t>(21, LINEUP_ROBOT_2STROKE)), 1);
    for (int s = 0; s < 20; s++) {
        ASSERT_TRUE(slot(s));
        EXPECT_NE(std::strstr(slot(s)->bike.name, "125"), nullptr) << s;
    }
    ASSERT_TRUE(slot(20));
    EXPECT_EQ(std::strstr(slot(20)->bike.name, "125"), nullptr);

    ASSERT_EQ(start({LINEUP_ROBOT_4STROKE, LINEUP_ROBOT_4STROKE}), 1);
    EXPECT_NE(std::strstr(slot(0)->bike.name, "250"), nullptr);
    EXPECT_NE(std::strstr(slot(1)->bike.name, "250"), nullptr);

    // More robot codes than the roster holds: the surplus slots stay empty.
    ASSERT_EQ(start(std::vector<int32_t>(90, LINEUP_ROBOT)), 1);
    EXPECT_EQ(riders(), ROBOT_ROSTER_ROWS);
    EXPECT_TRUE(slot(79));
    EXPECT_FALSE(slot(80));
    std::vector<std::string> plates;
    for (int s = 0; s < 80; s++)
        plates.push_back(slot(s)->plate_text);
    std::sort(plates.begin(), plates.end());
    EXPECT_EQ(std::unique(plates.begin(), plates.end()), plates.end()) << "each robot once";
}

TEST_F(RaceTrack, GridRowsStandTenFeetApartAndClearOfTheGround)
{
    ASSERT_EQ(start({LINEUP_ROBOT}), 1);
    ASSERT_GT(start_gate_count, 0) << "the starter has a starting gate";
    const int G = start_gate_count;
    // Two rows and one more rider, as far as the robots go round.
    const int n = std::min(2 * G + 1, ROBOT_ROSTER_ROWS);
    ASSERT_GT(n, G);
    ASSERT_EQ(start(std::vector<int32_t>(size_t(n), LINEUP_ROBOT)), 1);
    for (int s = 0; s < n - G; s++) {
        const rider* a = slot(s);
        const rider* b = slot(s + G);
        ASSERT_TRUE(a && b);
        const dReal* p = dBodyGetPosition(a->body[RIDER_BODY_FRAME]);
        const dReal* q = dBodyGetPosition(b->body[RIDER_BODY_FRAME]);
        float heading = start_gate[s % G].heading;
        EXPECT_NEAR(q[0] - p[0], 10.0 * std::sin(heading), 1e-3) << s;
        EXPECT_NEAR(q[2] - p[2], 10.0 * std::cos(heading), 1e-3) << s;
    }
    for (int s = 0; s < n; s++) {
        EXPECT_EQ(contact_rider_terrain(g_race.rider_table[s].r), 0) << "placed clear of the ground: " << s;
        dJointGroupEmpty(contact_joint_group);
    }
    EXPECT_EQ(g_race.tick, 0);
    EXPECT_EQ(g_race.starter_tick, 640);
    EXPECT_GE(g_race.start_tick, 13 * 128);
    EXPECT_LT(g_race.start_tick, 15 * 128);
    EXPECT_EQ(g_race.halfway_lap, 1);
    EXPECT_EQ(g_race.finish_lap, 1);
    EXPECT_EQ(g_race.results_final, 0);
    EXPECT_EQ(g_race.running_order_count, n);
}

TEST_F(RaceTrack, ATrackWithoutGatePiecesLinesRidersUpAcrossTheMiddle)
{
    choose_track("paddock");
    ASSERT_EQ(start({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT}, 256, 0), 1);
    EXPECT_EQ(start_gate_count, 0);
    const dReal* p0 = dBodyGetPosition(slot(0)->body[RIDER_BODY_FRAME]);
    for (int s = 1; s < 3; s++) {
        const dReal* p = dBodyGetPosition(slot(s)->body[RIDER_BODY_FRAME]);
        EXPECT_NEAR(p[0] - p0[0], 5.0 * s, 1e-3);
        EXPECT_NEAR(p[2], p0[2], 1e-3);
    }
    EXPECT_EQ(g_race.halfway_lap, RACE_LAP_OPEN) << "a timed race";
    EXPECT_EQ(g_race.finish_lap, RACE_LAP_OPEN);
}

TEST_F(RaceTrack, ATimedRaceWithoutGatesEndsWhenItsTimeRunsOut)
{
    choose_track("paddock");
    std::filesystem::remove(user_file("results.txt"));
    ASSERT_EQ(start({LINEUP_ROBOT, LINEUP_ROBOT}, 256, 0), 1);
    for (int t = 0; t < 255; t++)
        race_step();
    EXPECT_EQ(g_race.results_final, 0);
    race_step();
    EXPECT_EQ(g_race.tick, 256);
    EXPECT_EQ(g_race.results_final, 1);
    EXPECT_EQ(g_race.results_order_count, 2);
    std::string text = qv_test_read_file(user_file("results.txt"));
    EXPECT_EQ(text.rfind("Time=2.00|Laps=0|Track=paddock|Date=", 0), 0u) << text;
}

// Results that run out of room part way keep the last race's results whole,
// say so, and leave no temporary file; the race is over all the same.
TEST_F(RaceTrack, ResultsWrittenOntoAFullDiskKeepTheLastOnes)
{
    choose_track("paddock");
    ASSERT_EQ(start({LINEUP_ROBOT, LINEUP_ROBOT}, 256, 0), 1);
    for (int t = 0; t < 256; t++)
        race_step();
    const std::string last = qv_test_read_file(user_file("results.txt"));
    ASSERT_EQ(last.rfind("Time=2.00|", 0), 0u) << last;

    ASSERT_EQ(start({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT}, 256, 0), 1);
    for (int t = 0; t < 255; t++)
        race_step();
    int mark = msg_ring.next;
    testing::internal::CaptureStderr();
    {
        file_size_limit full(64);
        race_step();
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_race.results_final, 1);
    const std::vector<std::string> said = fs_messages_since(mark);
    EXPECT_NE(std::find(said.begin(), said.end(), "Can't write '@results.txt'\n"), said.end());
    EXPECT_EQ(qv_test_read_file(user_file("results.txt")), last);
    for (const auto& e : std::filesystem::directory_iterator(fs_search_folder(0)))
        EXPECT_EQ(e.path().filename().string().find("results.txt.tmp"), std::string::npos) << e.path();
}

TEST_F(RaceTrack, ATimeTrialStartsLongPastTheDropWithTheRiderBeforeTheLapGate)
{
    ASSERT_EQ(race_start(nullptr, 0, 0, 0, 1000, 0), 1);
    EXPECT_EQ(g_race.time_trial, 1);
    EXPECT_EQ(g_race.tick, 38400);
    EXPECT_EQ(riders(), 1);
    ASSERT_TRUE(slot(0));
    EXPECT_EQ(g_race.rider_table[0].kind, RIDER_LOCAL);
    EXPECT_EQ(slot(0)->gates_passed, std::max(0, lap_first_count - 2));
    // The starting gate never moves in a time trial.
    for (int t = 0; t < 64; t++)
        race_step();
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_EQ(g_race.gate_piece_lift[k], 1.0f) << k;
}

TEST_F(RaceTrack, TheStartingGateFallsInSixteenStepsAfterTheDrop)
{
    ASSERT_EQ(start({LINEUP_ROBOT}), 1);
    g_race.start_tick = 4;
    for (int t = 0; t < 5; t++)
        race_step();
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_EQ(g_race.gate_piece_lift[k], 1.0f) << "up until the drop";
    race_step();
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_FLOAT_EQ(g_race.gate_piece_lift[k], 15.0f / 16.0f);
    for (int t = 0; t < 15; t++)
        race_step();
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_EQ(g_race.gate_piece_lift[k], 0.0f) << k;
}

// A piece that a rider touches waits, but only for the first sixteen steps
// after the drop: touched at every step, it then falls like the others, a
// fall late.
TEST_F(RaceTrack, ATouchedPieceWaitsAtMostSixteenStepsBeforeItFalls)
{
    ASSERT_EQ(start({LINEUP_ROBOT}), 1);
    ASSERT_GT(start_gate_count, 1);
    g_race.start_tick = 4;
    statue* touched = static_cast<statue*>(truv_array_at(&track_statues, start_gate[0].statue_index));
    auto step = [&] {
        race_step();
        touched->contact_tick = g_race.tick;
    };
    touched->contact_tick = g_race.tick;
    for (int t = 0; t < 5 + 16; t++)
        step();
    EXPECT_EQ(g_race.gate_piece_lift[0], 1.0f) << "held while touched";
    EXPECT_EQ(g_race.gate_piece_lift[1], 0.0f) << "the others are down";
    step();
    EXPECT_FLOAT_EQ(g_race.gate_piece_lift[0], 15.0f / 16.0f) << "touched, and falling";
    for (int t = 0; t < 15; t++)
        step();
    EXPECT_EQ(g_race.gate_piece_lift[0], 0.0f);
}

// Online without a place of our own (spectating): every remote rider is
// stepped without contacts and held disabled, and the results follow every
// 512 ticks instead of the gate passages.
TEST_F(RaceTrack, OnlineSpectatingStepsRemoteRidersAndRecomputesResultsEvery512Ticks)
{
    ASSERT_EQ(start({LINEUP_ROBOT, LINEUP_ROBOT}), 1);
    for (int s = 0; s < 2; s++) {
        g_race.rider_table[s].kind = RIDER_REMOTE;
        net_last_tick[s] = 0;
    }
    net_socket = 1000;  // never used: the client step does not run here
    net_own_slot = NET_SLOTS;
    net_own_gate = 3;
    g_race.running_order_count = 0;
    for (int t = 0; t < 510; t++)
        race_step();
    EXPECT_EQ(g_race.running_order_count, 0) << "no gate update online for remote riders";
    race_step();
    EXPECT_EQ(g_race.tick, 511);
    EXPECT_EQ(g_race.running_order_count, 2);
    for (int s = 0; s < 2; s++)
        EXPECT_FALSE(dBodyIsEnabled(slot(s)->body[RIDER_BODY_FRAME])) << s;

    // Warm-up: the gate drops 127 ticks late.
    net_own_gate = 160;
    g_race.start_tick = g_race.tick;
    std::fill(g_race.gate_piece_lift, g_race.gate_piece_lift + RACE_START_GATE_PIECES, 1.0f);
    for (int t = 0; t < 128; t++)
        race_step();
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_EQ(g_race.gate_piece_lift[k], 1.0f) << k;
    race_step();
    for (int k = 0; k < start_gate_count; k++)
        EXPECT_LT(g_race.gate_piece_lift[k], 1.0f) << k;
    net_socket = -1;
    net_own_gate = 160;
}

// Online the race clock comes with the server's first tick, after the race
// start: a race joined before its drop raises its gate at its first step,
// and one joined long after it, which the race step no longer moves, finds
// the gate lying as placed, also after a race on the track that was left
// before its own drop (pieces up).
TEST_F(RaceTrack, AnOnlineRaceRaisesItsGateOnlyWhileItsStepsMoveIt)
{
    struct join_case {
        const char* what;
        int32_t server_tick;
        float tilt;  // of each piece's up axis from its placed pose
    };
    const join_case cases[] = {
        {"joined before the drop", 2 * 128, 0.5890486f},
        {"joined a minute after the drop", 63 * 128, 0.0f},
    };
    for (const join_case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(start({LINEUP_ROBOT}), 1);
        race_step();
        race_free_all_riders();
        net_socket = 1000;  // never used: the client step does not run here
        net_own_slot = 0;
        net_own_gate = 0;
        net_race_params.start_tick = 3 * 128;
        ASSERT_EQ(start({LINEUP_HUMAN}), 1);
        g_race.tick = c.server_tick;  // as the server's first tick sets it
        for (int t = 0; t < 8; t++)
            race_step();
        ASSERT_GT(start_gate_count, 0);
        for (int k = 0; k < start_gate_count; k++) {
            const statue* st = static_cast<const statue*>(truv_array_at(&track_statues, start_gate[k].statue_index));
            float placed[9];
            track_object_orient(placed, st->x, st->z, st->heading);
            float up = placed[1] * st->orientation[1] + placed[4] * st->orientation[4] + placed[7] * st->orientation[7];
            EXPECT_NEAR(std::acos(std::min(up, 1.0f)), c.tilt, 1e-3) << k;
        }
        net_socket = -1;
        net_own_slot = NET_SLOTS;
        net_own_gate = 160;
        net_race_params.start_tick = 0;
        track_terrain->frozen = 0;
        race_free_all_riders();
    }
}

// A 1-lap race of robots from the grid runs to its results.
TEST_F(RaceTrack, ARobotRaceOfOneLapRunsToItsResults)
{
    std::filesystem::remove(user_file("results.txt"));
    ASSERT_EQ(start({LINEUP_ROBOT, LINEUP_ROBOT, LINEUP_ROBOT}, 0, 1), 1);
    const int limit = 128 * 60 * 6;
    int t = 0;
    for (; t < limit && !g_race.results_final; t++)
        race_step();
    ASSERT_EQ(g_race.results_final, 1) << "still racing after " << t << " ticks";
    ASSERT_EQ(g_race.results_order_count, 3);
    std::string text = qv_test_read_file(user_file("results.txt"));
    EXPECT_EQ(text.rfind("Time=0.00|Laps=1|Track=starter|Date=", 0), 0u) << text;
    size_t previous = 0;
    for (int i = 0; i < 3; i++) {
        const rider* r = slot(g_race.results_order[i].slot);
        ASSERT_TRUE(r && r->finished);
        char row[64];
        std::snprintf(row, sizeof row, "%4s | %12s |    1 | ", r->plate_text, r->bike.name);
        size_t at = text.find(row);
        EXPECT_NE(at, std::string::npos) << "every finisher listed, in results order: " << row << "\n" << text;
        EXPECT_GE(at, previous);
        previous = at;
    }
}

// The race step's rider pairs: the broad phase must leave every rider as
// the full pass over every pair of the speed order would, bit for bit, on a
// field bunched behind the gate and on one strung out along the course.
class RacePairs : public RaceTrack {
protected:
    void TearDown() override
    {
        race_pairs_broad_phase(1);
        RaceTrack::TearDown();
    }

    // Stands the rider at (x, z) facing `heading`, half a foot over the
    // ground: it settles on its wheels before the drop.
    static void stand(rider* r, float x, float z, float heading)
    {
        rider_reset(r);
        rider_rotate(r, 0.0f, 1.0f, 0.0f, heading);
        rider_translate(r, x, terrain_height_at(track_terrain, x, z) + 0.5f, z);
    }

    // The roster's robots again, on the grid rows behind the line-up's.
    static void fill_the_grid()
    {
        ASSERT_GT(start_gate_count, 0);
        for (int s = ROBOT_ROSTER_ROWS; s < RIDER_SLOTS; s++) {
            const robot_roster_row& row = robot_roster[s % ROBOT_ROSTER_ROWS];
            rider* r = rider_create(bike_alias(row.bike), s, row.plate, nullptr, nullptr, nullptr, nullptr);
            ASSERT_TRUE(r);
            const start_gate_piece& p = start_gate[s % start_gate_count];
            float back = (float(s / start_gate_count) + 0.0625f) * 10.0f;
            stand(r, p.position[0] + std::sin(p.heading) * back, p.position[2] + std::cos(p.heading) * back, p.heading);
            robot_set_personality(r, row.personality);
            g_race.rider_table[s] = {r, RIDER_ROBOT};
        }
    }

    struct pass_result {
        std::vector<dReal> states;  // every rider's bodies as the physics library holds them
        int met = 0;                // riders who met another rider after the drop
    };

    // The race of `robots` robots that `lay_out` rearranges, run up to race
    // tick `until` with the pass chosen; the drop comes early, so that most
    // of the race is racing.
    pass_result run(int broad, int robots, const std::function<void()>& lay_out, int32_t until)
    {
        race_pairs_broad_phase(broad);
        // race_start seeds the random numbers from the tick it finds.
        g_race.tick = 0;
        pass_result out;
        EXPECT_EQ(start(std::vector<int32_t>(size_t(robots), LINEUP_ROBOT)), 1);
        lay_out();
        g_race.start_tick = 6 * 128;
        while (g_race.tick < until)
            race_step();
        for (const rider_slot& slot : g_race.rider_table) {
            if (!slot.r)
                continue;
            out.met += slot.r->rider_contact_tick > 0;
            for (dBodyID b : slot.r->body)
                for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
                    out.states.insert(out.states.end(), v, v + 3);
            out.states.insert(out.states.end(), dBodyGetQuaternion(slot.r->body[0]),
                              dBodyGetQuaternion(slot.r->body[0]) + 4);
        }
        return out;
    }

    void expect_same_both_ways(int robots, const std::function<void()>& lay_out, int32_t until, int riders_met)
    {
        pass_result every = run(0, robots, lay_out, until);
        pass_result broad = run(1, robots, lay_out, until);
        EXPECT_GE(every.met, riders_met) << "riders must meet for the passes to differ in anything";
        EXPECT_EQ(broad.met, every.met);
        ASSERT_EQ(broad.states.size(), every.states.size());
        ASSERT_FALSE(every.states.empty());
        EXPECT_TRUE(std::all_of(every.states.begin(), every.states.end(), [](dReal v) { return std::isfinite(v); }));
        EXPECT_EQ(std::memcmp(broad.states.data(), every.states.data(), every.states.size() * sizeof(dReal)), 0)
            << "bit for bit";
    }
};

TEST_F(RacePairs, AFullFieldAfterThirtySecondsIsTheSameWithAndWithoutTheBroadPhase)
{
    expect_same_both_ways(
        ROBOT_ROSTER_ROWS, [] { fill_the_grid(); }, 30 * 128, 20);
    EXPECT_EQ(riders(), RIDER_SLOTS);
}

// Nose to tail along z at one x, where a pass that skips only riders apart
// along x has nothing to skip: every rider overlaps the next one's wheels.
TEST_F(RacePairs, AFieldStrungOutAlongZIsTheSameWithAndWithoutTheBroadPhase)
{
    const int robots = 12;
    auto nose_to_tail = [] {
        float x = track_terrain->world_size / 2, z = track_terrain->world_size / 2;
        for (int s = 0; s < robots; s++)
            stand(g_race.rider_table[s].r, x + 0.5f * float(s % 2), z + 3.5f * float(s), 0.0f);
    };
    expect_same_both_ways(robots, nose_to_tail, 6 * 128 + 256, robots);
}

// Results on a course set up in code: F = 3 first-lap gates and N = 3 per
// later lap, gate index 2 + 3 (k - 1) closing lap k.
class RaceResults : public testing::Test {
protected:
    std::vector<rider_ptr> owned;

    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        course_setup(3, {0, 1, 2}, {0, 1, 2});
        for (rider_slot& s : g_race.rider_table)
            s = {nullptr, RIDER_REMOTE};
        g_race.running_order_count = 0;
        g_race.results_final = 0;
        g_race.tick = 0;
        g_race.start_tick = 0;
        g_race.duration_ticks = 0;
        g_race.laps = 3;
        g_race.halfway_lap = 2;
        g_race.finish_lap = 3;
        net_socket = -1;
        std::free(track_folder);
        track_folder = strdup("course");
    }
    void TearDown() override
    {
        for (rider_slot& s : g_race.rider_table)
            s = {nullptr, RIDER_REMOTE};
        owned.clear();
        course_none();
        std::free(track_folder);
        track_folder = nullptr;
    }
    // A robot in the slot with these gate ticks (-1 = missed).
    rider* add(int s, const std::vector<int32_t>& ticks, const char* plate = "1")
    {
        owned.push_back(bare_rider());
        rider* r = owned.back().get();
        std::snprintf(r->plate_text, sizeof r->plate_text, "%s", plate);
        for (size_t i = 0; i < ticks.size(); i++)
            rider_set_gate_tick(r, int32_t(i), ticks[i]);
        r->gates_passed = int32_t(ticks.size());
        g_race.rider_table[s] = {r, RIDER_ROBOT};
        return r;
    }
};

TEST_F(RaceResults, TheRunningOrderByGatesThenTimeThenSlot)
{
    add(0, {100, 200});
    add(1, {100, 190});
    add(2, {100, 190});
    add(3, {100, 200, 300});
    add(4, {});
    add(5, {});
    race_update_results();
    ASSERT_EQ(g_race.running_order_count, 6);
    const int expected[] = {3, 1, 2, 0, 4, 5};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(g_race.running_order[i].slot, expected[i]) << i;
    EXPECT_EQ(g_race.running_order[4].last_tick, 0) << "no gate passed";
    EXPECT_EQ(g_race.results_final, 0);

    struct order_case {
        order_entry a, b;
        int sign;
    };
    const order_case cases[] = {
        {{0, 5, 900}, {1, 4, 100}, -1}, {{0, 4, 100}, {1, 5, 900}, 1}, {{2, 4, 100}, {1, 4, 200}, -1},
        {{2, 4, 100}, {1, 4, 100}, 1},  {{1, 4, 100}, {1, 4, 100}, 0},
    };
    for (const order_case& c : cases) {
        int r = race_compare_order(&c.a, &c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.slot << " " << c.b.slot;
    }
}

TEST_F(RaceResults, TimedRacesLearnTheirHalfwayAndFinishLaps)
{
    struct timed_case {
        const char* what;
        int32_t duration, laps, tick, leader_gates;
        int32_t halfway, finish;
    };
    const int32_t ten_minutes = 10 * 60 * 128;
    const timed_case cases[] = {
        {"before half time", ten_minutes, 2, ten_minutes / 2 - 1, 6, RACE_LAP_OPEN, RACE_LAP_OPEN},
        {"half time with two laps done", ten_minutes, 2, ten_minutes / 2, 6, 3, RACE_LAP_OPEN},
        {"time up with three laps done: 3 + 2 + 1", ten_minutes, 2, ten_minutes, 9, 4, 6},
        {"minutes only", ten_minutes, 0, ten_minutes, 9, 4, 4},
    };
    for (const timed_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (rider_slot& s : g_race.rider_table)
            s = {nullptr, RIDER_REMOTE};
        owned.clear();
        g_race.results_final = 0;
        g_race.duration_ticks = c.duration;
        g_race.laps = c.laps;
        g_race.halfway_lap = g_race.finish_lap = RACE_LAP_OPEN;
        g_race.tick = c.tick;
        std::vector<int32_t> ticks;
        for (int g = 0; g < c.leader_gates; g++)
            ticks.push_back(100 + g);
        add(0, ticks);
        add(1, {});
        race_update_results();
        EXPECT_EQ(g_race.halfway_lap, c.halfway);
        EXPECT_EQ(g_race.finish_lap, c.finish);
        EXPECT_EQ(g_race.results_final, 0) << "a rider is still racing";
    }

    // A race by laps keeps the laps race start gave it.
    g_race.duration_ticks = 0;
    g_race.laps = 3;
    g_race.halfway_lap = 2;
    g_race.finish_lap = 3;
    g_race.tick = 100000;
    race_update_results();
    EXPECT_EQ(g_race.halfway_lap, 2);
    EXPECT_EQ(g_race.finish_lap, 3);

    char text[64];
    struct length_case {
        int32_t duration, laps;
        const char* text;
    };
    const length_case lengths[] = {
        {ten_minutes, 2, "10 minutes + 2 laps"},
        {ten_minutes, 0, "10 minutes"},
        {0, 5, "5 laps"},
        {89 * 128, 0, "1 minutes"},
        {90 * 128, 0, "2 minutes"},
    };
    for (const length_case& l : lengths) {
        g_race.duration_ticks = l.duration;
        g_race.laps = l.laps;
        race_format_length(text, sizeof text);
        EXPECT_STREQ(text, l.text);
    }
}

TEST_F(RaceResults, ACutLongerThanTheBestLapCostsALapAndTheRestInTime)
{
    // Rider B (slot 0) misses gate 7 and rides gates 6 to 8 in 21 s; the
    // field's average there is 60 s, so the cut costs 61 - 21 = 40 s. Its
    // best lap (lap 2) took 35 s: one lap goes and 5 s remain.
    rider* b = add(0, {1000, 2000, 3000, 4000, 5000, 7480, 9792, -1, 12480}, "12");
    // Rider C rode every gate; with B's 27 s over gates 3 to 5 it makes the
    // field's average over two gates of a later lap 60 s.
    rider* c = add(1, {1100, 2100, 3100, 4100, 10000, 15980, 17000, 20000, 28880}, "34");
    race_update_results();
    EXPECT_EQ(race_avg_section_time(6, 8), 7680);
    EXPECT_EQ(race_avg_section_time(-1, 0), (1000 + 1100) / 2) << "from the race clock's zero";
    EXPECT_EQ(race_avg_section_time(0, 2), 2000) << "both riders over the first lap";
    ASSERT_EQ(g_race.results_final, 1);
    ASSERT_EQ(g_race.results_order_count, 2);
    EXPECT_EQ(g_race.results_order[0].slot, 1) << "C keeps all its laps";
    EXPECT_EQ(g_race.results_order[0].last_tick, 28880);
    EXPECT_EQ(g_race.results_order[1].slot, 0);
    EXPECT_EQ(g_race.results_order[1].gates, 6);
    EXPECT_EQ(g_race.results_order[1].last_tick, 12480 + 5 * 128);
    EXPECT_EQ(g_race.running_order[0].slot, 0) << "the running order has no penalties";

    std::string text = qv_test_read_file(user_file("results.txt"));
    const char* head = "Time=0.00|Laps=3|Track=course|Date=";
    EXPECT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n"), std::string::npos);
    const std::string no_bike(12, ' ');
    EXPECT_NE(text.find("  34 | " + no_bike + " |    3 |   3:45.625 |    2 |   1:40.625\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("  12 | " + no_bike + " |    2 |   1:42.500 |    2 |   0:35.000\r\n"), std::string::npos)
        << text;
    EXPECT_LT(text.find("  34 | "), text.find("  12 | ")) << "in results order";
    EXPECT_NE(text.find("\r\n9\r\n   7.812   15.625   23.438\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  76.500       -1   97.500\r\n"), std::string::npos) << "the missed gate\n" << text;
    (void)b;
    (void)c;

    // Final results stay final.
    g_race.tick = 99;
    add(2, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    race_update_results();
    EXPECT_EQ(g_race.running_order_count, 2);
}

TEST_F(RaceResults, ResultsThatCannotBeWrittenKeepTheOldFile)
{
    std::string path = user_file("results.txt");
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path + "/kept");
    add(0, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    race_update_results();
    EXPECT_EQ(g_race.results_final, 1) << "final all the same";
    EXPECT_TRUE(std::filesystem::is_directory(path + "/kept")) << "what was there stays";
    std::filesystem::remove_all(path);
}

TEST_F(RaceResults, AnUnfinishedRobotKeepsTheRaceOpenOffline)
{
    add(0, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    add(1, {15, 25, 35});
    race_update_results();
    EXPECT_EQ(g_race.results_final, 0);
    rider* r = g_race.rider_table[1].r;
    for (int g = 3; g < 9; g++)
        rider_set_gate_tick(r, g, 100 + g);
    r->gates_passed = 9;
    race_update_results();
    EXPECT_EQ(g_race.results_final, 1);
}

TEST_F(RaceResults, AStalledRiderIsTooSlowAgainstTheFieldAhead)
{
    off_course_bias = 10.0f;
    off_course_scale = 1.5f;
    // The leader rode gate 2 to gate 3 in 10 s: allowed 1.5 * 10 + 10 = 25 s.
    add(0, {128, 256, 1280, 2560, 3840});
    rider* slow = add(1, {128, 256, 1280});
    race_update_results();
    struct stall_case {
        int32_t now;
        int expected;
    };
    // From gate 2's tick (10 s) the section to gate 3 runs out at 35 s.
    const stall_case cases[] = {{1280 + 25 * 128 - 1, 0}, {1280 + 25 * 128, 1}, {100000, 1}};
    for (const stall_case& c : cases) {
        g_race.tick = c.now;
        EXPECT_EQ(race_is_stalled(slow, 3), c.expected) << c.now;
    }
    EXPECT_EQ(race_is_stalled(g_race.rider_table[0].r, 5), 0) << "nobody ahead of the leader";
}

// A crowded first-lap row read from the line file: 46 blocks, the 46th read
// and dropped; then thinned to 43 lines, the one crossing every other going
// first. The rows after it are read in step.
TEST_F(RaceResults, ACrowdedFirstLapRowIsThinnedToFortyThreeLines)
{
    ASSERT_EQ(line_store_rows, 6);
    std::string text = "ct03 6\n46\n";
    auto block = [](float x0, float z0, float x1, float z1) {
        char b[160];
        std::snprintf(b, sizeof b, "2 100 200 0 1000000 1000000 0 0 0\n[%g 1 %g] 30 0\n[%g 1 %g] 30 0\n", x0, z0, x1,
                      z1);
        return std::string(b);
    };
    for (int k = 0; k < 44; k++)
        text += block(0, 10.0f * k, 100, 10.0f * k);  // side by side, crossing none
    text += block(50, -10, 60, 1000);                 // across all 44
    text += block(0, 5000, 10, 5000);                 // past the row's 45 slots
    text += "1\n" + block(7, 7, 8, 8);
    text += "0\n0\n0\n0\n";
    std::filesystem::create_directories(user_file("course"));
    qv_test_write_file(user_file("course/lines_novice"), text);

    race_prepare_lines(0);
    const line_slot* row = lines_row(0);
    int held = 0;
    for (int k = 0; k < LINE_SLOTS; k++)
        held += row[k].point_count > 0;
    EXPECT_EQ(held, 43);
    EXPECT_EQ(row[44].point_count, 0) << "the line crossing all the others goes first";
    ASSERT_EQ(lines_row(1)[0].point_count, 2) << "the next row read in step";
    EXPECT_EQ(lines_row(1)[0].points[0].x, 7.0f);
    std::filesystem::remove_all(user_file("course"));
}

// Thinning starts at 44 lines: a row of 43 is left whole, and each round
// counts two lines gone even when no line crosses another.
TEST_F(RaceResults, ThinningStartsAtFortyFourLines)
{
    ASSERT_EQ(line_store_rows, 6);
    struct crowd_case {
        int lines;
        int held;
    };
    const crowd_case cases[] = {{43, 43}, {44, 43}, {45, 44}};
    std::filesystem::create_directories(user_file("course"));
    for (const crowd_case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string text = "ct03 6\n" + std::to_string(c.lines) + "\n";
        for (int k = 0; k < c.lines; k++) {
            char b[160];
            std::snprintf(b, sizeof b, "2 100 200 0 1000000 1000000 0 0 0\n[0 1 %d] 30 0\n[100 1 %d] 30 0\n", 10 * k,
                          10 * k);
            text += b;
        }
        text += "0\n0\n0\n0\n0\n";
        qv_test_write_file(user_file("course/lines_novice"), text);
        for (int i = 0; i < line_store_rows * LINE_SLOTS; i++)
            lines_slot_clear(&line_store[i]);
        race_prepare_lines(0);
        int held = 0;
        for (int k = 0; k < LINE_SLOTS; k++)
            held += lines_row(0)[k].point_count > 0;
        EXPECT_EQ(held, c.held);
    }
    std::filesystem::remove_all(user_file("course"));
}

TEST_F(RaceResults, HistoryFramesByTheirStamps)
{
    net_frame_history& h = frame_history[7];
    for (net_history_entry& e : h.entries)
        e.tick = 0xffffffffu;
    uint8_t out[39];
    std::memset(out, 0xaa, sizeof out);
    race_get_history_frame(7, out, 50);
    EXPECT_EQ(out[0], 0) << "an empty slot with no history gives zeros";

    for (int i = 0; i < 3; i++) {
        h.entries[i].tick = uint32_t(100 + 10 * i);
        std::memset(h.entries[i].frame, 10 * (i + 1), 39);
        h.entries[i].frame[18] = 0xff;
    }
    h.newest = 2;
    struct history_case {
        int32_t tick;
        uint8_t first;
        uint8_t byte18;
    };
    const history_case cases[] = {
        {200, 30, 0xfe},  // newer than every frame: the newest, its reserved bit cleared
        {120, 30, 0xff},  // exactly the newest stamp
        {110, 20, 0xff},
        {100, 10, 0xff},  // the oldest stamp
    };
    for (const history_case& c : cases) {
        race_get_history_frame(7, out, c.tick);
        EXPECT_EQ(out[0], c.first) << c.tick;
        EXPECT_EQ(out[18], c.byte18) << c.tick;
    }
    race_get_history_frame(7, out, 99);
    EXPECT_EQ(out[0], 10) << "older than every frame: the oldest";
    for (net_history_entry& e : h.entries)
        e.tick = 0xffffffffu;
}

}  // namespace
