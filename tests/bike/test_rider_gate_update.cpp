// The gate update on a course laid in code: three gates along x, each a
// switch point, a 3-gate first lap and a 3-gate normal lap (F = N = 3, rows
// 0-2 and 3-5, segment counter = gate count). A bare rider is walked from
// gate to gate by moving its front wheel into the gate's half circle.
#include "bike/bike_hooks.h"
#include "bike/lines.h"
#include "bike/rider_gate_update.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "robot_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

int g_results_calls = 0;
void count_results()
{
    g_results_calls++;
}

class GateUpdate : public testing::Test {
protected:
    robot_ptr r = bare_robot(0, 500);
    void SetUp() override
    {
        g_settings.step_length = 1.0 / 128;
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
        course_setup(3, {0, 1, 2}, {0, 1, 2});
        g_results_calls = 0;
        g_bike_hooks.race_update_results = count_results;
        g_race.rider_table[0] = {r.get(), RIDER_LOCAL};
    }
    void TearDown() override
    {
        g_bike_hooks.race_update_results = nullptr;
        course_none();
        g_race = race_session{};
    }
    // The front wheel just past gate `gate` (x = 100 gate), or far off.
    void at_gate(rider* who, int gate) { place_robot(who, 100.0f * gate + 1, 2); }
    void away(rider* who) { place_robot(who, 50, 500); }
    // Ticks of riding away from every gate, then the passage of the gate at
    // tick `until`.
    void ride_to(rider* who, int gate, int32_t until)
    {
        away(who);
        for (; g_race.tick < until; g_race.tick++)
            rider_update_gates(who);
        at_gate(who, gate);
        rider_update_gates(who);
        g_race.tick++;
        away(who);
    }
    int stored(int32_t row)
    {
        int n = 0;
        for (int j = 0; j < LINE_SLOTS; j++)
            n += lines_row(row)[j].point_count > 0;
        return n;
    }
};

TEST_F(GateUpdate, GatesInOrderLapsAndTheFinish)
{
    g_race.finish_lap = 2;
    const int32_t ticks[] = {300, 600, 900, 1200, 1500, 1800};
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(r->finished, 0) << i;
        ride_to(r.get(), i % 3, ticks[i]);
        EXPECT_EQ(r->gates_passed, i + 1);
        EXPECT_EQ(rider_gate_tick(r.get(), i), ticks[i]);
    }
    EXPECT_EQ(g_results_calls, 6) << "the results after every counted gate";
    EXPECT_EQ(rider_get_laps_completed(r.get()), 2);
    EXPECT_EQ(r->finished, 1);
    at_gate(r.get(), 0);
    rider_update_gates(r.get());
    EXPECT_EQ(r->gates_passed, 6) << "nothing more once finished";
}

TEST_F(GateUpdate, ASkippedGateIsMadeUpLate)
{
    ride_to(r.get(), 0, 100);
    ride_to(r.get(), 2, 200);  // gate index 1 skipped
    EXPECT_EQ(r->gates_passed, 3);
    EXPECT_EQ(rider_gate_tick(r.get(), 1), -1);
    EXPECT_EQ(r->path[0].count + r->path[1].count, 0) << "a passage out of turn empties both buffers";
    ride_to(r.get(), 1, 300);
    EXPECT_EQ(r->gates_passed, 2) << "back to the gate after the skipped one";
    EXPECT_EQ(rider_gate_tick(r.get(), 1), 300);
}

TEST_F(GateUpdate, NoGateCountsPastAMissedFinishLine)
{
    ride_to(r.get(), 0, 100);
    ride_to(r.get(), 1, 200);
    // Gate index 2 closes the first lap; gate index 3 (gate 0) lies past it.
    ride_to(r.get(), 0, 300);
    EXPECT_EQ(r->gates_passed, 2);
    ride_to(r.get(), 2, 400);
    EXPECT_EQ(r->gates_passed, 3);
}

TEST_F(GateUpdate, AHumansLineIsOfferedOnceTheSegmentAfterItIsDone)
{
    set_velocity(r.get(), 0, 0, -10);
    ride_to(r.get(), 0, 320);
    EXPECT_EQ(stored(0), 0) << "the first switch point offers nothing";
    ride_to(r.get(), 1, 700);
    ASSERT_EQ(stored(0), 1);
    const line_slot& s = lines_row(0)[0];
    EXPECT_EQ(s.ticks1, 320) << "segment 0 timed from race tick 0";
    EXPECT_EQ(s.ticks2, 700);
    EXPECT_EQ(s.point_count, 11) << "a point every 32 ticks from tick 0 to 320";
    EXPECT_EQ(s.id, 1);
    EXPECT_EQ(s.uses, 0);
    EXPECT_EQ(s.best1, LINE_NO_TICKS);
    EXPECT_EQ(s.points[0].speed, -10.0f) << "no wheel on the ground: in the air";
    // The same line offered again is a duplicate.
    r->gates_passed = 1;
    r->path[0].count = 0;
    for (int k = 0; k < s.point_count; k++)
        truv_array_append(&r->path[0], &s.points[k]);
    g_race.tick = 700;
    at_gate(r.get(), 1);
    rider_update_gates(r.get());
    EXPECT_EQ(r->gates_passed, 2);
    EXPECT_EQ(stored(0), 1);
}

TEST_F(GateUpdate, AFallSpoilsTheSegmentsLine)
{
    ride_to(r.get(), 0, 320);
    r->down = 1;  // in segment 1
    ride_to(r.get(), 1, 700);
    EXPECT_EQ(stored(0), 1) << "segment 0 was clean";
    ride_to(r.get(), 2, 1000);
    EXPECT_EQ(stored(1), 0) << "segment 1 went down: canceled";
    ride_to(r.get(), 0, 1300);
    EXPECT_EQ(stored(2), 1) << "segment 2 clean again";
}

TEST_F(GateUpdate, ANewLineMustBeatTheSlotsEstimate)
{
    // Two gates passed; the passage of gate index 2 offers the line of
    // segment 1 with its time over segments 1 and 2.
    const struct {
        int32_t t2;
        bool stored;
    } cases[] = {{1000000, true}, {1000001, false}};
    for (const auto& c : cases) {
        lines_slot_clear(&lines_row(1)[0]);
        r->gates_passed = 2;
        r->gate_ticks.count = 0;
        rider_set_gate_tick(r.get(), 0, 100);
        rider_set_gate_tick(r.get(), 1, 200);
        r->path[1].count = 0;
        for (int k = 0; k < 4; k++) {
            line_point p = {float(k), 1, 0, 30, 0};
            truv_array_append(&r->path[1], &p);
        }
        g_race.tick = 100 + c.t2;
        at_gate(r.get(), 2);
        rider_update_gates(r.get());
        EXPECT_EQ(stored(1), c.stored ? 1 : 0) << c.t2;
    }
    // A full row: the slot to replace must be beaten too.
    for (int j = 0; j < LINE_SLOTS; j++) {
        store_line(&lines_row(1)[j], straight_points(4, 100.0f * j, 0), 100 + j);
        lines_row(1)[j].ticks2 = 800;  // estimate 1000
    }
    const struct {
        int32_t t2;
        bool stored;
    } full[] = {{801, false}, {800, true}};
    for (const auto& c : full) {
        r->gates_passed = 2;
        r->path[1].count = 0;
        for (int k = 0; k < 4; k++) {
            line_point p = {float(k), 1, 50, 30, 0};
            truv_array_append(&r->path[1], &p);
        }
        g_race.tick = 100 + c.t2;
        at_gate(r.get(), 2);
        rider_update_gates(r.get());
        int news = 0;
        for (int j = 0; j < LINE_SLOTS; j++)
            news += lines_row(1)[j].points[0].z == 50;
        EXPECT_EQ(news, c.stored ? 1 : 0) << c.t2;
    }
}

TEST_F(GateUpdate, ARobotFallingJustAfterAGateIsBlamedForTheSegmentBefore)
{
    const struct {
        int32_t tick;
        int32_t failures_before, failures_now;
    } cases[] = {{150, 1, 1}, {300, 0, 1}};
    for (const auto& c : cases) {
        store_line(&lines_row(0)[4], straight_points(4, 0, 0), 21);
        store_line(&lines_row(1)[6], straight_points(4, 0, 0), 22);
        r->personality = 1;
        r->gate_ticks.count = 0;
        rider_set_gate_tick(r.get(), 0, 100);
        r->gates_passed = 1;
        r->picked_ids[0] = 21;
        r->picked_ids[1] = 22;
        r->picked_ids[2] = 23;
        r->down = 1;
        g_race.tick = c.tick;
        away(r.get());
        rider_update_gates(r.get());
        EXPECT_EQ(r->down, 2) << c.tick;
        EXPECT_EQ(lines_row(0)[4].failures, c.failures_before) << c.tick;
        EXPECT_EQ(lines_row(1)[6].failures, c.failures_now) << c.tick;
        EXPECT_EQ(r->picked_ids[2], 0) << "every pick forgotten";
    }
    // Down again with nothing picked: 0 is no line, and no empty slot (whose
    // id is 0 too) is charged.
    r->down = 1;
    g_race.tick = 400;
    rider_update_gates(r.get());
    for (int row = 0; row < 2; row++)
        for (int j = 0; j < LINE_SLOTS; j++) {
            if (lines_row(row)[j].point_count == 0) {
                EXPECT_EQ(lines_row(row)[j].failures, 0) << "row " << row << " slot " << j;
            }
        }
}

TEST_F(GateUpdate, ARobotOnItsLineCreditsTheLineBefore)
{
    r->personality = 1;
    // Its own line along +x through the gates, the bike facing +x.
    dMatrix3 R;
    dRFromAxisAndAngle(R, 0, 1, 0, -1.5707963267948966);
    dBodySetRotation(r->body[RIDER_BODY_FRAME], R);
    std::vector<line_point> own;
    for (int k = 0; k < 40; k++)
        own.push_back({10.0f * k, 1, 2, 30, 0});
    set_own_line(r.get(), own);
    store_line(&lines_row(1)[9], straight_points(4, 0, 0), 31);
    store_line(&lines_row(2)[0], straight_points(4, 0, 0), 32);
    store_line(&lines_row(3)[0], straight_points(4, 0, 0), 33);
    r->picked_ids[1] = 31;
    r->picked_ids[2] = 32;
    r->picked_ids[3] = 33;
    for (int gate = 0; gate < 3; gate++) {
        r->point_index = 10 * gate + 1;
        ride_to(r.get(), gate, 200 + 300 * gate);
        EXPECT_EQ(r->path[0].count + r->path[1].count, 0) << "robots never record";
    }
    const line_slot& s = lines_row(1)[9];
    EXPECT_EQ(s.uses, 1);
    EXPECT_EQ(s.sum1, 300) << "segment 1: gate index 0 to 1";
    EXPECT_EQ(s.sum2, 600) << "and on to gate index 2";
    EXPECT_EQ(s.best1, 300);
    EXPECT_EQ(s.best2, 600);
    // Far off its line at the next switch point: the line of the segment
    // just ridden is charged, and nothing is credited.
    r->point_index = 31;
    g_race.tick = 1200;
    at_gate(r.get(), 0);
    dBodySetPosition(r->body[RIDER_BODY_FRAME], 1, 1, 40);
    rider_update_gates(r.get());
    EXPECT_EQ(r->gates_passed, 4);
    EXPECT_EQ(lines_row(3)[0].failures, 1);
    EXPECT_EQ(lines_row(2)[0].uses, 0);
    EXPECT_EQ(r->picked_ids[2], 0);
}

TEST_F(GateUpdate, TracksWithoutGatesAndCorruptCounts)
{
    course_none();
    at_gate(r.get(), 0);
    rider_update_gates(r.get());
    EXPECT_EQ(r->gates_passed, 0);
    EXPECT_EQ(r->path[0].count, 0) << "no gates, no laps, no recording";
    course_setup(3, {0, 1, 2}, {0, 1, 2});
    for (int32_t corrupt : {1000000000, INT32_MAX}) {
        r->gates_passed = corrupt;
        for (int gate = 0; gate < 3; gate++) {
            at_gate(r.get(), gate);
            rider_update_gates(r.get());
        }
        EXPECT_EQ(r->gates_passed, corrupt);
        EXPECT_EQ(r->gate_ticks.count, 0) << "no growth toward a count no course reaches";
    }
}

}  // namespace
