/*
 * Keeps the tick of each gate passage in a growing array and works out laps, lap times and the
 * finish from it. The count gates_passed is separate from the array's length: storing a tick does
 * not move it, while rider_truncate_gates changes both. Lap-closing indexes come from two lengths,
 * the first lap's and the normal lap's, and are computed in 64 bits so that large lap numbers do
 * not overflow.
 */
#include "bike/rider_gates.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "track/timing_gates.h"

namespace {

// The timing-gate reader only keeps gates with both lap lists filled, but
// a count of 0 in either is read as no gates, never divided by.
bool course_has_gates()
{
    return track_gate_count > 0 && lap_first_count > 0 && lap_normal_count > 0;
}

}  // namespace

int32_t rider_get_gate_count(const rider* r)
{
    return r->gates_passed;
}

int32_t rider_gate_tick(const rider* r, int64_t i)
{
    if (i < 0 || i >= r->gate_ticks.count)
        return -1;
    return static_cast<const int32_t*>(r->gate_ticks.data)[i];
}

int rider_grow_gate_ticks(rider* r, int32_t i)
{
    if (i < 0 || i >= RIDER_GATE_INDEX_LIMIT)
        return 0;
    const int32_t none = -1;
    while (i >= r->gate_ticks.count)
        if (!truv_array_append(&r->gate_ticks, &none))
            return 0;
    return 1;
}

void rider_set_gate_tick(rider* r, int32_t i, int32_t tick)
{
    rider_grow_gate_ticks(r, i);
    // If the record could not grow to hold i, the tick is dropped without a report.
    if (i >= 0 && i < r->gate_ticks.count)
        static_cast<int32_t*>(r->gate_ticks.data)[i] = tick;
}

void rider_truncate_gates(rider* r, int32_t n)
{
    // The comparison needs the old count, so it comes before gates_passed is overwritten.
    if (n < r->gates_passed)
        r->finished = 0;
    if (n < r->gate_ticks.count)
        r->gate_ticks.count = n < 0 ? 0 : n;
    r->gates_passed = n;
    r->down = 0;
}

int32_t rider_get_laps_completed(const rider* r)
{
    if (!course_has_gates() || r->gates_passed < lap_first_count)
        return 0;
    // With 5 first-lap and 4 normal gates, 5 to 8 gates passed is one lap and 9 is two.
    return (r->gates_passed - lap_first_count) / lap_normal_count + 1;
}

float rider_get_lap_time(const rider* r, int32_t n)
{
    if (!course_has_gates())
        return 0.0f;
    int32_t done = rider_get_laps_completed(r);
    if (n < 0)
        n = done;
    if (n <= 0 || n > done)
        return 0.0f;
    int64_t first = lap_first_count, normal = lap_normal_count;
    // For the same lengths, lap 2 runs from the tick of index 4 to that of index 8; lap 1 opens at
    // the race's start tick instead.
    int32_t close = rider_gate_tick(r, first - 1 + (n - 1) * normal);
    int32_t open = n == 1 ? g_race.start_tick : rider_gate_tick(r, first - 1 + (n - 2) * normal);
    if (open == -1 || close == -1)
        return 0.0f;
    return float(double(int64_t(close) - open) * g_settings.step_length);
}

int32_t rider_is_finished(rider* r)
{
    if (r->finished)
        return 1;
    if (!course_has_gates() || g_race.running_order_count <= 0)
        return 0;
    int64_t first = lap_first_count, normal = lap_normal_count;
    int64_t last = g_race.finish_lap == 0 ? 0 : (int64_t(g_race.finish_lap) - 1) * normal + first - 1;
    const order_entry& lead = g_race.running_order[0];
    if (lead.gates <= last || lead.slot < 0 || lead.slot >= RIDER_SLOTS)
        return 0;
    const rider* leader = g_race.rider_table[lead.slot].r;
    if (!leader)
        return 0;
    int32_t leader_tick = rider_gate_tick(leader, last);
    if (leader_tick == -1)
        return 0;
    int64_t closing = 0;
    // This is the rider's latest lap-closing gate: 11 gates passed give index 8. Before the first
    // lap is closed, index 0 is compared instead.
    if (r->gates_passed >= first)
        closing = first - 1 + normal * ((r->gates_passed - first) / normal);
    int32_t own_tick = rider_gate_tick(r, closing);
    // A tie counts, so the leader itself passes this test. The result is stored, and later calls
    // return at once.
    if (leader_tick <= own_tick) {
        r->finished = 1;
        return 1;
    }
    return 0;
}

int32_t rider_get_lap_gates(const rider* r)
{
    if (!course_has_gates())
        return 0;
    if (r->gates_passed < lap_first_count)
        return r->gates_passed;
    return (r->gates_passed - lap_first_count) % lap_normal_count + 1;
}

int32_t rider_gate_position(int64_t i)
{
    if (!course_has_gates() || i < 0)
        return 0;
    if (i < lap_first_count)
        return int32_t(i);
    // With those lengths index 8 is position 8 and index 9 wraps to position 5, the start of the
    // normal-lap list.
    return lap_first_count + int32_t((i - lap_first_count) % lap_normal_count);
}
