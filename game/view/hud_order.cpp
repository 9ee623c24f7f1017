/*
 * Works out afresh on each call what the display shows of the race order, from the rider table,
 * the running order and the ticks at which riders passed their gates. It changes nothing in the
 * race. Slot lookups go through hud_slot_rider and loops over the order through hud_order_count,
 * so a bad slot or count ends as null or a clamped range.
 */
#include "game/view/hud_order.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const double LAPPING_WINDOW = 3.0;     // seconds behind on the track
const double LAPPING_LOOKBACK = 15.0;  // seconds since the viewed rider passed that gate

double dt()
{
    return g_settings.step_length;
}

bool course_has_gates()
{
    return track_gate_count > 0 && lap_first_count > 0 && lap_normal_count > 0;
}

}  // namespace

rider* hud_slot_rider(int slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_race.rider_table[slot].r : nullptr;
}

int hud_order_count()
{
    return std::clamp(g_race.running_order_count, 0, RIDER_SLOTS);
}

// Laps completed with c gates passed.
int32_t hud_laps_of(int32_t c)
{
    return course_has_gates() ? game_laps_completed(c, lap_first_count, lap_normal_count) : 0;
}

int hud_position(int slot)
{
    const int count = hud_order_count();
    for (int k = 0; k < count; k++)
        if (g_race.running_order[k].slot == slot)
            return k;
    return count;
}

int32_t hud_best_lap(const rider* r)
{
    int32_t done = rider_get_laps_completed(r);
    if (done <= 1)
        return 0;
    int32_t best = 2;
    float best_time = rider_get_lap_time(r, 2);
    for (int32_t lap = 3; lap <= done; lap++) {
        float t = rider_get_lap_time(r, lap);
        // A zero time counts as missing: the next lap replaces it, and it never replaces a real
        // time. Times 0, 61.2, 60.8, 0 for laps 2 to 5 give lap 4; a tie keeps the earlier lap.
        if (best_time == 0.0f || (t != 0.0f && t < best_time)) {
            best = lap;
            best_time = t;
        }
    }
    return best;
}

int32_t hud_gap_ticks(const order_entry* order, int count, int i)
{
    if (i < 0 || i >= count)
        return 0;
    // A leader alone in the order has no second entry, so the gap is 0.
    int j = i == 0 ? 1 : i - 1;
    if (j >= count)
        return 0;
    const order_entry& me = order[i];
    const order_entry& other = order[j];
    int64_t a, b;
    if (me.gates == other.gates) {
        a = me.last_tick;
        b = other.last_tick;
    } else {
        const rider* ra = hud_slot_rider(me.slot);
        const rider* rb = hud_slot_rider(other.slot);
        // Index of the last gate both have passed: with 12 and 10 gates, m is 9, the tenth gate.
        int32_t m = std::min(me.gates, other.gates) - 1;
        // Without a gate passed there is nothing to compare.
        if (!ra || !rb || m < 0)
            return 0;
        a = rider_gate_tick(ra, m);
        b = rider_gate_tick(rb, m);
    }
    if (a < 1 || b < 1)
        return 0;
    return int32_t(std::clamp<int64_t>(b - a, INT32_MIN, INT32_MAX));
}

void hud_lapping_warning(int slot, char* out, int size)
{
    if (size <= 0)
        return;
    out[0] = 0;
    const int count = hud_order_count();
    const int64_t F = lap_first_count, N = lap_normal_count;
    // A course without a normal lap cannot be lapped on.
    if (count < 2 || !course_has_gates() || N <= 0)
        return;
    const int pv = hud_position(slot);
    const rider* v = hud_slot_rider(slot);
    if (!v || pv >= count)
        return;
    const order_entry& ve = g_race.running_order[pv];
    int used = 0;
    for (int k = 0; k < pv; k++) {
        const order_entry& ae = g_race.running_order[k];
        const rider* a = hud_slot_rider(ae.slot);
        if (!a || ve.gates < F || ve.gates >= ae.gates)
            continue;
        // The fewest whole laps that take the other rider's last gate back to one the viewed rider
        // has passed. With 25 gates against 12 and N = 10, it is 2 laps, and gate index 24 becomes
        // 4; one lap would give 14, not yet reached.
        int64_t laps_back = (int64_t(ae.gates) - ve.gates - 1) / N + 1;
        int64_t gate = int64_t(ae.gates) - 1 - N * laps_back;
        if (gate < 0)
            continue;
        int32_t tv = rider_gate_tick(v, gate);
        // The lookback runs to the viewed rider's last_tick, not to the current tick.
        if (tv < 0 || ae.last_tick < tv || (int64_t(ve.last_tick) - tv) * dt() > LAPPING_LOOKBACK)
            continue;
        double behind = (int64_t(ae.last_tick) - tv) * dt();
        if (!(behind > 0.0 && behind <= LAPPING_WINDOW))
            continue;
        char item[64];
        int n = std::snprintf(item, sizeof item, " %.5s (%.1f) ", rider_get_plate_text(a), behind);
        // An item that does not fit whole ends the list, leaving room for the terminating zero.
        if (n <= 0 || used + n > size - 1)
            break;
        std::memcpy(out + used, item, size_t(n) + 1);
        used += n;
    }
}

hud_time hud_split_time(double seconds)
{
    double ms_real = seconds * 1000.0;
    // Clamped first, because converting an out-of-range double to int is undefined.
    int ms = ms_real >= double(INT32_MAX) ? INT32_MAX : (ms_real <= double(INT32_MIN) ? INT32_MIN : int(ms_real));
    hud_time t;
    t.minutes = ms / 60000;
    t.seconds = ms / 1000 - 60 * t.minutes;
    // Thousandths hold the whole fraction, not its last digit: 83.25 s gives 1, 23, 2 and 250.
    t.tenths = (ms % 1000) / 100;
    t.thousandths = ms % 1000;
    return t;
}
