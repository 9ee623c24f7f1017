/*
 * Runs a time trial from one completed lap to the next. The practice placement closes the demo
 * files, empties the ghost slots and puts the player down shortly before the first lap ends. The
 * lap counts must be taken before a race step and handed back after it, since a changed count is
 * what marks a finished lap. When the player's count changes, the recording is closed, the lap
 * timed, the fast lap perhaps replaced, and the ghosts and a new recording set up.
 */
#include "game/race/time_trial.h"

#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_gate_update.h"
#include "bike/rider_gates.h"
#include "core/fs_stream.h"
#include "core/msg.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/race/race_grid.h"
#include "game/race/race_results.h"
#include "game/settings/bike_setup.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

bool has_gates()
{
    // Positive counts also keep an index such as lap_first_count - 1 from going negative.
    return track_gate_count > 0 && lap_gates && lap_first_count > 0 && lap_normal_count > 0;
}

const char* non_empty(const char* s)
{
    return s && *s ? s : nullptr;
}

// Slots 1 on, the ghosts' and every rider's but the player's, empty and
// ready for ghosts.
void free_ghost_slots()
{
    for (int s = 1; s < RIDER_SLOTS; s++) {
        race_free_slot(s);
        g_race.rider_table[s].kind = RIDER_REMOTE;
    }
}

// Copies the track folder's last lap over its fast lap.
void copy_last_lap_to_fast_lap()
{
    std::string from = track_file_name("lastlap.qvdemo");
    std::string to = track_file_name("fastlap.qvdemo");
    // The source is opened first, so a missing last lap leaves the fast lap file untouched.
    stream* in = fs_open(from.c_str(), "rb");
    if (!in)
        return;
    stream* out = fs_open(to.c_str(), "wb");
    if (!out) {
        fs_close(in);
        return;
    }
    uint8_t block[1024];
    int n;
    while ((n = fs_read(in, block, sizeof block)) > 0)
        fs_write(out, block, n);
    fs_close(in);
    if (!fs_close(out))
        msg_printf("Can't write '%.900s'\n", to.c_str());
}

// With 5 gates in the first lap and 4 in a normal one, gates 4 to 8 must all have a tick, and the
// lap is tick 8 minus tick 4. A single -1 fails it and leaves the caller's value alone.
bool lap_gate_ticks(const rider* r, int32_t* lap)
{
    int32_t F = lap_first_count, N = lap_normal_count;
    for (int32_t k = F - 1; k <= F + N - 1; k++)
        if (rider_gate_tick(r, k) == -1)
            return false;
    *lap = rider_gate_tick(r, F + N - 1) - rider_gate_tick(r, F - 1);
    return true;
}

}  // namespace

void race_place_practice_rider()
{
    demo_close_read();
    demo_close_write();
    free_ghost_slots();
    rider* r = g_race.rider_table[0].r;
    if (!r || !has_gates())
        return;
    // With 5 first-lap gates this is gate 3, one short of gate 4, where lap timing starts.
    int32_t g = std::max(0, lap_first_count - 2);
    int32_t entry = lap_gates[rider_gate_position(g)];
    if (entry > 99999)
        entry -= LAP_GATE_NO_SWITCH;
    if (entry < 0 || entry >= track_gate_count)
        return;
    const timing_gate& gate = track_gates[entry];
    // A gate direction of (0, 0, -1) gives heading 0.
    float a = std::atan2(-gate.direction[0], -gate.direction[2]);
    float x = gate.centre[0], z = gate.centre[2];
    race_place_rider(r, x, z, a);
    dJointGroupEmpty(contact_joint_group);
    rider_truncate_gates(r, g);
    g_race.tt_last_lap = 0;
    race_update_results();
}

time_trial_laps time_trial_laps_now()
{
    time_trial_laps laps = {0, 0};
    if (g_race.rider_table[0].r)
        laps.own = rider_get_laps_completed(g_race.rider_table[0].r);
    if (g_race.rider_table[1].r)
        laps.ghost = rider_get_laps_completed(g_race.rider_table[1].r);
    return laps;
}

void time_trial_step(const time_trial_laps& before)
{
    const int32_t laps0 = before.own, laps1 = before.ghost;
    rider* ghost = g_race.rider_table[1].r;
    if (ghost && rider_get_laps_completed(ghost) != laps1 && has_gates()) {
        int32_t t = 0;
        if (lap_gate_ticks(ghost, &t) && t > 0 && (g_race.tt_best_lap == 0 || t < g_race.tt_best_lap))
            g_race.tt_best_lap = t;
    }
    rider* own = g_race.rider_table[0].r;
    if (!own || rider_get_laps_completed(own) == laps0)
        return;
    int32_t X = own->gates_passed;
    // Both counts are read before free_ghost_slots empties the ghost's slot; with no ghost, -1
    // lets a player count of 0 or more win.
    int32_t Y = ghost ? ghost->gates_passed : -1;
    demo_close_read();
    // A lap whose recording failed leaves an older lap in the last-lap file:
    // that one must not replace the fast lap.
    bool recorded = demo_close_write() != 0;
    free_ghost_slots();
    if (!has_gates())
        return;
    bool fast = false;
    if (stream* f = fs_open(track_file_name("fastlap.qvdemo").c_str(), "rb")) {
        fast = true;
        fs_close(f);
    }
    int32_t lap = 0;
    // A lap with an untimed gate counts as 0, which shows as the last lap but can't become the
    // best.
    if (!lap_gate_ticks(own, &lap))
        lap = 0;
    g_race.tt_last_lap = lap;
    if (lap > 0 && (g_race.tt_best_lap == 0 || lap < g_race.tt_best_lap))
        g_race.tt_best_lap = lap;
    if (!fast || (recorded && X >= 0 && X > Y && lap > 0))
        copy_last_lap_to_fast_lap();
    // Reading is opened after the copy, so that a newly kept fast lap is the one the ghosts come
    // from.
    demo_open_read();
    demo_open_write();
    int32_t g = std::max(0, lap_first_count - 1);
    // Slot 0 stays the player's, so demo rider k takes slot k + 1 and riders beyond the last slot
    // are left out.
    int ghosts = std::min(int(demo_rider_count), RIDER_SLOTS - 1);
    for (int k = 0; k < ghosts; k++) {
        demo_rider_description d = {};
        demo_rider(k, &d);
        rider* r = rider_create(bike_alias(d.bike ? d.bike : "rm125"), k + 1, d.plate ? d.plate : "", non_empty(d.gear),
                                non_empty(d.helmet), non_empty(d.bike_graphics), non_empty(d.wheels));
        g_race.rider_table[k + 1].r = r;
        g_race.rider_table[k + 1].kind = RIDER_REMOTE;
        engine_sound_load(&engine_sound_slots[k + 1], r, non_empty(d.bike_graphics));
        rider_disable(r);
        rider_truncate_gates(r, g);
    }
    rider_truncate_gates(own, g);
    rider_update_gates(own);
    race_update_results();
}
