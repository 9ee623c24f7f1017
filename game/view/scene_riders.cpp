/*
 * Answers two questions about a rider before he is drawn: whether a sphere round him touches the
 * view, and how solid he should be. scene_rider_alpha splits on net_socket: offline, remote riders
 * fade by their distance from the local one; online the answer is 0 or 1, from checks made in
 * order, where the first that applies settles it. Nothing here changes the race; it is read from
 * the physics bodies, the rider table and the last network ticks.
 */
#include "game/view/scene_riders.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gates.h"
#include "core/game_globals.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/race/race_results.h"
#include "game/settings/config.h"
#include "game/view/camera.h"
#include "game/view/scene_math.h"
#include "game/view/ui_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

// Stalled at any of the gates max(n - 3, 1) .. n.
bool stalled_lately(rider* r)
{
    // At gate 10 this asks about 7 to 10, at gate 2 about 1 and 2; with no gate passed the loop
    // doesn't run and the answer is false.
    int n = r->gates_passed;
    for (int g = std::max(n - 3, 1); g <= n; g++)
        if (race_is_stalled(r, g))
            return true;
    return false;
}

}  // namespace

bool scene_slot_is_stale(int slot)
{
    return (g_race.tick - int32_t(net_last_tick[slot])) * g_settings.step_length >= 1.0;
}

bool scene_rider_in_view(const rider* r, const float eye[3], const float m[9])
{
    // A sphere round the frame body that holds every body and the parts
    // drawn on them.
    const dReal* f = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    const float centre[3] = {float(f[0]), float(f[1]), float(f[2])};
    float radius = 0.0f;
    for (dBodyID body : r->body) {
        const dReal* p = dBodyGetPosition(body);
        const float q[3] = {float(p[0]), float(p[1]), float(p[2])};
        radius = std::max(radius, scene_distance3(q, centre));
    }
    // Up to here the radius spans only the bodies' centres; the reach adds what is drawn around
    // them.
    radius += SCENE_RIDER_REACH;
    // In the camera's own axes; it looks along -z.
    const float d[3] = {centre[0] - eye[0], centre[1] - eye[1], centre[2] - eye[2]};
    const float x = d[0] * m[0] + d[1] * m[3] + d[2] * m[6];
    const float y = d[0] * m[1] + d[1] * m[4] + d[2] * m[7];
    const float z = d[0] * m[2] + d[1] * m[5] + d[2] * m[8];
    if (z > radius)
        return false;
    // Beyond a side plane of the view (through the eye, outward normal
    // (±1, 0, h) / |(1, 0, h)| and the like).
    const float hx = screen_state.half_width, hy = screen_state.half_height;
    // The fabs below tests two opposite planes at once. With hx = 1 and a radius of 5, a rider at
    // z = -20 is kept out to |x| = 20 + 7.07.
    const float nx = std::sqrt(1.0f + hx * hx), ny = std::sqrt(1.0f + hy * hy);
    return std::fabs(x) + hx * z <= radius * nx && std::fabs(y) + hy * z <= radius * ny;
}

float scene_ghost_alpha(float d, float g)
{
    // No fade distance: ghosts are simply drawn.
    if (!(g > 0.0f))
        return 1.0f;
    // With g = 10 this gives 0 at a distance of 5, 0.5 at 7.5 and 1 from 10 on.
    return std::clamp((d - g * 0.5f) / (g - g * 0.5f), 0.0f, 1.0f);
}

float scene_rider_alpha(int slot, int local_slot)
{
    const rider_slot& s = g_race.rider_table[slot];
    if (!s.r)
        return 0.0f;
    if (net_socket == -1) {
        if (local_slot < 0 || s.kind != RIDER_REMOTE || !g_race.rider_table[local_slot].r)
            return 1.0f;
        const dReal* a = dBodyGetPosition(rider_get_frame_body(s.r));
        const dReal* b = dBodyGetPosition(rider_get_frame_body(g_race.rider_table[local_slot].r));
        float pa[3] = {float(a[0]), float(a[1]), float(a[2])}, pb[3] = {float(b[0]), float(b[1]), float(b[2])};
        return scene_ghost_alpha(scene_distance3(pa, pb), float(cfg_ghost_fade_distance.value));
    }
    if (net_own_gate == 160 && s.kind == RIDER_LOCAL)
        return slot == viewed_slot ? 1.0f : 0.0f;
    if (s.kind != RIDER_REMOTE)
        return 1.0f;
    // Only used as an index once the unsigned test below has shown that the slot is in the table.
    int own = int(net_own_slot);
    if (net_own_slot >= uint32_t(RIDER_SLOTS) || !g_race.rider_table[own].r)
        return 1.0f;
    if (slot != own && scene_slot_is_stale(slot))
        return 0.0f;
    // Hiding by race state needs more than one rider in the running order and waits until
    // off_course_bias has passed since the start.
    if (g_race.running_order_count > 1 &&
        (g_race.tick - g_race.start_tick) * g_settings.step_length >= off_course_bias) {
        rider* me = g_race.rider_table[own].r;
        // The own rider can't hide himself here: racing is the exact opposite of the three tests
        // made on s.r.
        bool racing = !rider_is_finished(me) && me->gates_passed >= 1 && !stalled_lately(me);
        if (racing && (rider_is_finished(s.r) || s.r->gates_passed < 1 || stalled_lately(s.r)))
            return 0.0f;
    }
    return 1.0f;
}
