/*
 * Moves and retextures the trackside figures' billboards from the state of the race, once per
 * scene_update_flaggers call. The starter follows the race clock, the lap board follows the first
 * entry of the running order, and the marshals follow riders who are down, by way of the gates'
 * flagged marks. A figure whose billboard index is out of range is left out.
 */
#include "game/view/scene_flaggers.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "core/game_globals.h"
#include "core/tex_manager.h"
#include "game/net/net_client.h"
#include "game/race/race_results.h"
#include "game/view/scene_riders.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

bool billboard_valid(int i)
{
    return i >= 0 && i < track_billboards.count;
}

// A texture change of a flagger's billboard restarts the new texture's
// animation at the race tick.
void flagger_texture(int index, texture_id texture)
{
    billboard* b = track_billboard_at(index);
    // Without this return the animation would restart on every call.
    if (b->texture == texture)
        return;
    tex_anim_stop(b->texture);
    b->texture = texture;
    tex_anim_start(texture, g_race.tick);
}

void update_starter()
{
    const starter& s = track_starter;
    if (!billboard_valid(s.billboard_index))
        return;
    double dt = g_settings.step_length;
    // The start is cut to a whole second, and the walk begins one second later. With a start at
    // 12.34 s and a walk of 2 s, textures 0, 1 and 2 show until 12.1, 12.4 and 13 s, texture 3
    // during the walk to 15 s, then texture 4.
    double start = std::floor(g_race.starter_tick * dt), now = g_race.tick * dt;
    // A walk of no time is a step from one place to the other.
    double f = s.walk_time > 0.0f ? std::clamp((now - (start + 1.0)) / s.walk_time, 0.0, 1.0)
                                  : (now >= start + 1.0 ? 1.0 : 0.0);
    billboard* b = track_billboard_at(s.billboard_index);
    float p[3];
    for (int k = 0; k < 3; k++)
        p[k] = s.walk_from[k] + (s.walk_to[k] - s.walk_from[k]) * float(f);
    b->x = p[0];
    // The walk's heights are relative to the ground, so the figure follows the terrain between its
    // two ends.
    b->y = p[1] + terrain_height_at(track_terrain, p[0], p[2]);
    b->z = p[2];
    int t = 4;
    if (now < start + 0.1)
        t = 0;
    else if (now < start + 0.4)
        t = 1;
    else if (now < start + 1.0)
        t = 2;
    else if (now < start + s.walk_time + 1.0)
        t = 3;
    flagger_texture(s.billboard_index, s.textures[t]);
}

void update_lap_board()
{
    const lap_board& board = track_lap_board;
    // With nobody in the running order there is no leader to show.
    if (!billboard_valid(board.billboard_index) || g_race.running_order_count < 1)
        return;
    // One gate is added, so the board changes when the leader has only the lap's last gate left to
    // pass.
    int laps = game_laps_completed(g_race.running_order[0].gates + 1, lap_first_count, lap_normal_count);
    int t = 0;
    // The tests run from the finish backwards: if halfway is also the lap before the finish,
    // texture 2 wins over 1.
    if (laps >= g_race.finish_lap)
        t = 3;
    else if (laps == g_race.finish_lap - 1)
        t = 2;
    else if (laps == g_race.halfway_lap)
        t = 1;
    flagger_texture(board.billboard_index, board.textures[t]);
}

}  // namespace

void scene_update_marshals()
{
    // Marks are rebuilt from zero, so a gate clears once no fallen rider is heading for it.
    for (int k = 0; k < track_gate_count; k++)
        track_gates[k].flagged = 0;
    int first = lap_first_count, normal = lap_normal_count;
    for (int e = 0; e < g_race.running_order_count; e++) {
        int slot = g_race.running_order[e].slot;
        if (slot < 0 || slot >= RIDER_SLOTS)
            continue;
        const rider_slot& s = g_race.rider_table[slot];
        if (!s.r)
            continue;
        // While connected, a remote rider whose slot is stale raises no flag.
        if (net_socket != -1 && s.kind == RIDER_REMOTE && uint32_t(slot) != net_own_slot && scene_slot_is_stale(slot))
            continue;
        if (!rider_is_down(s.r))
            continue;
        // The count of gates passed is also the index of the next one. Past the first lap it wraps
        // within the normal lap: with first 12, normal 10 and 35 passed, i is 12 + 23 % 10 = 15.
        int c = s.r->gates_passed, i;
        if (c < first)
            i = c;
        else if (normal > 0)
            i = first + (c - first) % normal;
        else
            continue;
        if (i < 0 || !lap_gates)
            continue;
        // Some entries carry LAP_GATE_NO_SWITCH added to the gate index; it is taken off before
        // use.
        int k = lap_gates[i];
        if (k >= LAP_GATE_NO_SWITCH)
            k -= LAP_GATE_NO_SWITCH;
        if (k >= 0 && k < track_gate_count)
            track_gates[k].flagged = 1;
    }
    for (int m = 0; m < track_flaggers.count; m++) {
        const flagger* f = static_cast<const flagger*>(truv_array_at(&track_flaggers, m));
        if (!billboard_valid(f->billboard_index))
            continue;
        bool alert = false;
        // One flagged gate among those watched is enough; indexes out of range are passed over.
        for (int g : f->watched_gates)
            alert = alert || (g >= 0 && g < track_gate_count && track_gates[g].flagged);
        track_billboard_at(f->billboard_index)->texture = alert ? f->alert_texture : f->normal_texture;
    }
}

void scene_update_flaggers()
{
    update_starter();
    update_lap_board();
    scene_update_marshals();
}
