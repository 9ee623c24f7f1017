// The gate record and its lap arithmetic on a course of a 3-gate first lap
// and a 2-gate normal lap (F = 3, N = 2): laps close at gate indexes 2, 4,
// 6, ...; and the same questions on a track without gates.
#include "bike/race_session.h"
#include "bike/rider_gates.h"
#include "course_fixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

// Each test gets a fresh rider and a course whose first lap has 3 gates and later laps 2, so a
// rule that mixes up the two lengths gives a wrong number.
class RiderGates : public testing::Test {
protected:
    rider_ptr r = bare_rider();
    void SetUp() override
    {
        // Both lists end with gate 0, so list positions 2 and 4 are the ones that close a lap.
        course_setup(4, {1, 2, 0}, {3, 0});
        // The reset has to come first, since it would wipe the two fields set below. A start tick
        // other than 0 shows whether lap 1 is really measured from it.
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
        g_race.start_tick = 1000;
    }
    void TearDown() override
    {
        course_none();
        g_race = race_session{};
        g_race.finish_lap = RACE_LAP_OPEN;
    }
    // Gates 0 .. ticks.size() - 1 passed at those ticks.
    void ride(rider* who, const std::vector<int32_t>& ticks)
    {
        // Entries beyond the list survive from an earlier ride. The count is set by hand below
        // because storing a tick leaves it alone.
        for (size_t i = 0; i < ticks.size(); i++)
            rider_set_gate_tick(who, int32_t(i), ticks[i]);
        who->gates_passed = int32_t(ticks.size());
    }
};

TEST_F(RiderGates, LapsAndGatesInTheLapFollowTheTwoLists)
{
    // The gate that closes a lap also counts as the first of the next. With 5 passed, index 4 has
    // just closed lap 2, so the laps are 1 + (5 - 3) / 2 = 2 and the gates in the lap 5 - 4 = 1. A
    // count of -1 gives no laps and comes back unchanged as the lap's gates.
    struct row {
        int32_t passed, laps, lap_gates;
    } rows[] = {
        {0, 0, 0}, {2, 0, 2}, {3, 1, 1}, {4, 1, 2}, {5, 2, 1}, {6, 2, 2}, {7, 3, 1}, {-1, 0, -1},
    };
    for (const row& c : rows) {
        r->gates_passed = c.passed;
        EXPECT_EQ(rider_get_laps_completed(r.get()), c.laps) << "passed " << c.passed;
        EXPECT_EQ(rider_get_lap_gates(r.get()), c.lap_gates) << "passed " << c.passed;
        EXPECT_EQ(rider_get_gate_count(r.get()), c.passed);
    }
    // Gate index -> lap-list position: 0 1 2, then 3 4 3 4 ...
    int32_t positions[] = {0, 1, 2, 3, 4, 3, 4, 3};
    // Past the first lap the position is 3 + (i - 3) % 2, so index 7 gives 3.
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(rider_gate_position(i), positions[i]) << "index " << i;
}

TEST_F(RiderGates, LapTimesRunFromTheStartThenGateToGate)
{
    // Gates 0..6 at these ticks: lap 1 closes at index 2, lap 2 at 4, lap 3 at 6.
    ride(r.get(), {1500, 2000, 1000 + 8320, 9500, 9320 + 8320, 20000, 21000});
    struct row {
        int32_t lap;
        float seconds;
        const char* what;
    } rows[] = {
        {1, 65.0f, "8320 ticks from the start tick are exactly 65 s"},
        {2, 65.0f, "from the closing gate of lap 1"},
        {3, float((21000 - 17640) / 128.0), "the third lap"},
        {-1, float((21000 - 17640) / 128.0), "negative: the last completed lap"},
        {4, 0.0f, "not completed yet"},
        {0, 0.0f, "no lap 0"},
    };
    // Exact comparison works because ticks are divided by 128, a power of two: lap 3 is 3360 / 128
    // = 26.25 s.
    for (const row& c : rows)
        EXPECT_EQ(rider_get_lap_time(r.get(), c.lap), c.seconds) << c.what;

    // A skipped closing or opening gate makes that lap's time 0.
    rider_set_gate_tick(r.get(), 4, -1);
    // Index 4 both closes lap 2 and opens lap 3, so one missing tick voids two laps. Lap 1 needs
    // only the start tick and index 2.
    EXPECT_EQ(rider_get_lap_time(r.get(), 2), 0.0f) << "closing gate skipped";
    EXPECT_EQ(rider_get_lap_time(r.get(), 3), 0.0f) << "opening gate skipped";
    EXPECT_EQ(rider_get_lap_time(r.get(), 1), 65.0f) << "other laps keep theirs";

    // Passed exactly F: one lap, timed from the start.
    rider_truncate_gates(r.get(), 3);
    EXPECT_EQ(rider_get_laps_completed(r.get()), 1);
    EXPECT_EQ(rider_get_lap_time(r.get(), -1), 65.0f);
}

TEST_F(RiderGates, SetGateTickGrowsWithSkippedEntries)
{
    rider_set_gate_tick(r.get(), 40, 77);
    ASSERT_EQ(r->gate_ticks.count, 41);
    for (int i = 0; i < 40; i++)
        EXPECT_EQ(gate_tick_at(r.get(), i), -1) << "index " << i;
    EXPECT_EQ(gate_tick_at(r.get(), 40), 77);
    EXPECT_EQ(r->gates_passed, 0) << "the count of gates passed stays";

    rider_set_gate_tick(r.get(), -1, 5);
    EXPECT_EQ(r->gate_ticks.count, 41) << "a negative index changes nothing";

    // A corrupt index far beyond any course must not allocate gigabytes.
    rider_set_gate_tick(r.get(), INT32_MAX, 5);
    rider_set_gate_tick(r.get(), RIDER_GATE_INDEX_LIMIT, 5);
    EXPECT_EQ(r->gate_ticks.count, 41);
    // The last index below the limit is still accepted and fills the record to exactly the limit.
    rider_set_gate_tick(r.get(), RIDER_GATE_INDEX_LIMIT - 1, 5);
    EXPECT_EQ(r->gate_ticks.count, RIDER_GATE_INDEX_LIMIT);
    // The index is far past the record and too large for 32 bits; it must read as skipped, not
    // wrap round to a stored entry.
    EXPECT_EQ(rider_gate_tick(r.get(), int64_t(INT32_MAX) * 4), -1);
}

TEST_F(RiderGates, TruncateMovesTheCountBothWays)
{
    ride(r.get(), {1, 2, 3, 4, 5});
    struct row {
        int32_t n;
        int32_t count_after;
        int32_t finished_after;
        const char* what;
    } rows[] = {
        {8, 5, 1, "raised: ticks and the finish kept"},
        {5, 5, 1, "same count: finish kept"},
        {2, 2, 0, "lowered: ticks dropped, finish cleared"},
    };
    for (const row& c : rows) {
        // The previous row may have cut the record and cleared the flags, so each row starts again
        // from five ticks.
        ride(r.get(), {1, 2, 3, 4, 5});
        r->finished = 1;
        r->down = 1;
        rider_truncate_gates(r.get(), c.n);
        EXPECT_EQ(r->gates_passed, c.n) << c.what;
        EXPECT_EQ(r->gate_ticks.count, c.count_after) << c.what;
        EXPECT_EQ(r->finished, c.finished_after) << c.what;
        EXPECT_EQ(r->down, 0) << c.what;
    }
}

TEST_F(RiderGates, FinishFollowsTheLeaderOverTheFinalGate)
{
    rider_ptr leader = bare_rider();
    // The table holds a bare pointer to a rider owned by this test, so it is cleared at the end,
    // before that rider is destroyed.
    g_race.rider_table[3].r = leader.get();
    g_race.running_order[0] = {3, 0, 0};
    g_race.running_order_count = 2;
    g_race.finish_lap = 2;  // final gate index (2 - 1) * 2 + 3 - 1 = 4

    // Leader over the final gate at tick 500.
    ride(leader.get(), {100, 200, 300, 400, 500});
    g_race.running_order[0].gates = 5;

    struct row {
        std::vector<int32_t> ticks;
        int32_t finished;
        const char* what;
    } rows[] = {
        {{90, 190, 290, 390, 510}, 1, "closed lap 2 after the leader"},
        {{90, 190, 290, 390}, 0, "lap 1 closed before the leader finished"},
        {{90, 190, 520, 550}, 1, "lap 1 closed after the leader finished (lapped)"},
        {{90, 190}, 0, "no lap closed: tick of index 0 is before the leader's"},
        {{600}, 1, "no lap closed: index 0 counts, and 600 is later"},
    };
    // Each row compares the tick of the rider's last closed lap with the leader's 500. The third
    // row has 4 gates passed, so index 2 counts, and 520 is later. A new rider is needed per row
    // because the answer is stored in its flag.
    for (const row& c : rows) {
        rider_ptr other = bare_rider();
        ride(other.get(), c.ticks);
        EXPECT_EQ(rider_is_finished(other.get()), c.finished) << c.what;
        EXPECT_EQ(other->finished, c.finished) << c.what;
    }

    // The leader short of the final gate: nobody has finished.
    rider_ptr late = bare_rider();
    ride(late.get(), {90, 190, 290, 390, 510});
    // The running order's count decides here, not the leader's own record, which still holds five
    // gates. Final index 4 needs a count of 5.
    g_race.running_order[0].gates = 4;
    EXPECT_EQ(rider_is_finished(late.get()), 0);
    // A set flag stands whatever the leader's record says.
    late->finished = 1;
    g_race.running_order_count = 0;
    EXPECT_EQ(rider_is_finished(late.get()), 1);

    // Finish lap 0 makes gate index 0 the final gate.
    g_race.running_order_count = 1;
    g_race.running_order[0].gates = 1;
    // The formula gives (0 - 1) * 2 + 3 - 1 = 0. Both riders have tick 100 there, so a tie with
    // the leader counts as finished.
    g_race.finish_lap = 0;
    rider_ptr early = bare_rider();
    ride(early.get(), {100});
    EXPECT_EQ(rider_is_finished(early.get()), 1);
    g_race.rider_table[3].r = nullptr;
}

TEST_F(RiderGates, WithoutTimingGatesEveryAnswerIsEmpty)
{
    ride(r.get(), {1500, 2000, 9320, 9500, 17640});
    // The rider is its own leader with 5 gates, past final index 2 for finish lap 1. Only the
    // missing course can make the answers below empty.
    g_race.running_order[0] = {0, 5, 0};
    g_race.running_order_count = 1;
    g_race.rider_table[0].r = r.get();
    g_race.finish_lap = 1;
    course_none();
    EXPECT_EQ(rider_get_laps_completed(r.get()), 0);
    EXPECT_EQ(rider_get_lap_gates(r.get()), 0);
    for (int32_t lap : {-1, 0, 1, 2})
        EXPECT_EQ(rider_get_lap_time(r.get(), lap), 0.0f) << "lap " << lap;
    EXPECT_EQ(rider_is_finished(r.get()), 0);
    EXPECT_EQ(rider_gate_position(7), 0);
    g_race.rider_table[0].r = nullptr;
}

}  // namespace
