// The robot step on a bare robot over a course laid in code: the first
// pick and its splice, picks that find nothing, the cost mode by the lead,
// the lap chain's id 0, seams in the air, the start sequence and the
// recovery's jump of the target.
#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/rider_gates.h"
#include "bike/robot_drive.h"
#include "bike/robot_step.h"
#include "core/game_globals.h"
#include "core/rand.h"
#include "robot_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class RobotStep : public testing::Test {
protected:
    robot_ptr r = bare_robot();
    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
        g_race.starter_tick = 5 * 128;
        g_race.start_tick = 14 * 128;
        // Three gates, each a switch point: rows 0-2 for the first lap,
        // 3-5 for the laps after.
        course_setup(3, {0, 1, 2}, {0, 1, 2});
        r->personality = 1;
        r->tag = 0;
        g_race.rider_table[0] = {r.get(), RIDER_ROBOT};
        rand_seed(5);
    }
    void TearDown() override
    {
        course_none();
        g_race = race_session{};
    }
    // Ticks of robot_step alone, the bike standing where it is.
    void steps(int n)
    {
        for (int i = 0; i < n; i++) {
            robot_step(r.get());
            g_race.tick++;
        }
    }
};

TEST_F(RobotStep, TheFirstPickSplicesTheLineBehindFiveBentCopiesOfItsStart)
{
    const std::vector<line_point> line = straight_points(20, 0, -30);
    store_line(&lines_row(0)[2], line, 7);
    steps(1);
    ASSERT_EQ(r->robot_line.count, 25);
    EXPECT_EQ(r->segment, 1);
    EXPECT_EQ(r->picked_ids[0], 7);
    EXPECT_EQ(r->advance_tick, 3840) << "the stuck detection sleeps through the start";
    EXPECT_EQ(lines_row(0)[2].last_picked, 0);
    const line_point* p = own_line(r.get());
    EXPECT_EQ(p[0].z, -30.0f) << "the first copy stays";
    for (int k = 1; k < 5; k++) {
        EXPECT_GT(p[k].z, p[k + 1].z) << "bent from the bike into the line, point " << k;
        EXPECT_GT(p[k].z, -30.0f) << k;
    }
    for (int k = 0; k < 20; k++)
        EXPECT_EQ(p[5 + k].z, line[size_t(k)].z) << "the line itself follows unchanged";
    EXPECT_EQ(r->point_index, 1) << "the first point more than 10 ft from the line's start";
    EXPECT_EQ(r->clutch, 0.0f) << "held at the gate";
    EXPECT_EQ(r->front_brake, 1.0f);
}

TEST_F(RobotStep, AnEmptyRowIsNeverPickedAndALineRunOutStops)
{
    steps(3);
    EXPECT_EQ(r->segment, 0);
    EXPECT_EQ(r->robot_line.count, 0);
    EXPECT_EQ(r->throttle, 0.0f);
    EXPECT_EQ(r->front_brake, 1.0f);
    EXPECT_EQ(r->rear_brake, 1.0f);
    EXPECT_EQ(r->dab, 1.0f);
}

TEST_F(RobotStep, NothingScoresSlotZeroIsPickedAndAnEmptyOneTriedAgain)
{
    // An own line of three points ending far from the row's only line, which
    // another robot picked this very tick: no fit, no recency.
    set_own_line(r.get(), straight_points(3, 500, -500));
    r->point_index = 2;
    r->segment = 4;
    g_race.tick = 40 * 128;
    const int32_t row = lines_wrap(4);
    store_line(&lines_row(row)[5], straight_points(10, 0, -30), 3);
    lines_row(row)[5].last_picked = g_race.tick;
    EXPECT_EQ(robot_pick_line(r.get(), row), 0);
    r->throttle = 0.5f;
    robot_step(r.get());
    EXPECT_EQ(r->segment, 4) << "the empty slot gave nothing to splice";
    EXPECT_EQ(r->robot_line.count, 3);
    EXPECT_EQ(r->throttle, 0.5f) << "nothing else that tick";
    g_race.tick += 3 * 128;
    EXPECT_EQ(robot_pick_line(r.get(), row), 5) << "three seconds on it counts again";
}

TEST_F(RobotStep, AnEmptySlotIsNoCandidate)
{
    // No line joins anything here, so every slot's chain is as dear as the
    // next and weighs the same: the only line, picked by another robot a
    // second ago and no fit, still beats the empty slots before it.
    set_own_line(r.get(), straight_points(3, 500, -500));
    g_race.tick = 100 * 128;
    const int32_t row = 3;
    store_line(&lines_row(row)[5], straight_points(10, 0, -30), 3);
    lines_row(row)[5].last_picked = g_race.tick - 128;
    EXPECT_EQ(robot_pick_line(r.get(), row), 5);
}

TEST_F(RobotStep, ALeaderFarAheadPicksByItsFarMode)
{
    robot_ptr second = bare_robot(10, 0);
    g_race.rider_table[1] = {second.get(), RIDER_ROBOT};
    robot_set_personality(r.get(), "vexa");
    const struct {
        float lead_seconds;
        int32_t mode;
    } cases[] = {{12, LINE_MODE_TIME_SAFER}, {8, LINE_MODE_SAFE}, {10, LINE_MODE_SAFE}, {0, LINE_MODE_SAFE}};
    for (const auto& c : cases) {
        rider_set_gate_tick(r.get(), 1, 1000);
        rider_set_gate_tick(second.get(), 1, 1000 + int32_t(c.lead_seconds * 128));
        r->gates_passed = 3;
        second->gates_passed = 2;
        g_race.running_order[0] = {0, 3, 2000};
        g_race.running_order[1] = {1, 2, 1000};
        g_race.running_order_count = 2;
        EXPECT_EQ(robot_cost_mode(r.get()), c.mode) << c.lead_seconds << " s ahead";
    }
    g_race.running_order[0].slot = 1;
    EXPECT_EQ(robot_cost_mode(r.get()), LINE_MODE_SAFE) << "not leading";
}

TEST_F(RobotStep, ASeamInTheAirIsLeftAsItIs)
{
    for (bool airborne : {false, true}) {
        std::vector<line_point> own = straight_points(40, 0, 100);
        // The seam's old side: the point the splice bends from.
        if (airborne)
            own[35].speed = -30;
        // The own line runs off to the side; the next one starts ahead.
        for (line_point& p : own)
            p.x = 0.25f * (100 - p.z);
        set_own_line(r.get(), own);
        r->point_index = 35;
        r->segment = 3;
        const int32_t row = lines_wrap(3);
        store_line(&lines_row(row)[0], straight_points(10, 0, -230), 11);
        g_race.tick = 128;
        robot_step(r.get());
        ASSERT_EQ(r->segment, 4);
        // Trimmed to 30 behind the target: old point 36 is now 31.
        const line_point& p = own_line(r.get())[31];
        EXPECT_EQ(p.x == own[36].x, airborne) << (airborne ? "in the air: unsmoothed" : "on the ground: bent");
    }
}

TEST_F(RobotStep, StartSequence)
{
    // A robot that stands still never gets its line within reach: the line
    // lies 30 ft ahead and 70 ft long, the next row empty.
    for (const char* name : {"tolk", "orun"}) {
        robot_ptr robot = bare_robot();
        robot_set_personality(robot.get(), name);
        g_race.rider_table[0] = {robot.get(), RIDER_ROBOT};
        g_race.tick = 0;
        store_line(&lines_row(0)[0], straight_points(10, 0, -200), 1);
        const float dt = float(g_settings.step_length);
        bool revved = false, idled = false, still = true, revving = true;
        float launch = -1;
        // Until the launch controls end and it would ride off.
        while (g_race.tick < g_race.start_tick + 2 * 128) {
            robot_step(robot.get());
            const float t = float(g_race.tick) * dt;
            if (t < 5) {
                revved |= robot->throttle == 1.0f;
                idled |= robot->throttle == 0.0f;
                EXPECT_EQ(robot->clutch, 0.0f);
            } else if (t < 5.125f) {
                still &= robot->throttle == 0.0f && robot->front_brake == 1.0f;
            } else if (t >= 5.5f && t < 14.0f) {
                revving &= robot->throttle == 1.0f && robot->front_brake == 1.0f && robot->clutch == 0.0f;
            }
            if (launch < 0 && robot->clutch > 0)
                launch = t - 14.0f;
            g_race.tick++;
        }
        EXPECT_TRUE(revved && idled) << name << ": blips before the starter's moment";
        EXPECT_TRUE(still) << name << ": holds still after it";
        EXPECT_TRUE(revving) << name << ": then revs fully until the drop";
        const robot_personality& p = robot_personality_table[robot->personality];
        EXPECT_GE(launch, p.launch_min) << name;
        EXPECT_LE(launch, p.launch_max + 1.0f / 128) << name;
        g_race.rider_table[0] = {r.get(), RIDER_ROBOT};
    }
}

TEST_F(RobotStep, StuckForFortySecondsTheTargetJumps)
{
    // Far from its line, long after the start.
    set_own_line(r.get(), straight_points(25, 400, -400));
    r->segment = 2;
    r->point_index = 3;
    r->recovery = 2;
    g_race.tick = 100 * 128 + 7;
    r->advance_tick = g_race.tick - 41 * 128;
    robot_step(r.get());
    EXPECT_EQ(r->point_index, g_race.tick % 25);
    EXPECT_EQ(r->recovery, 3);
    EXPECT_EQ(r->advance_tick, g_race.tick);
}

}  // namespace
