#include "game/race/starting_gate.h"

#include "bike/race_session.h"
#include "core/game_globals.h"
#include "game/net/net_client.h"
#include "platform/truv_array.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <algorithm>
#include <cmath>

namespace {

const float GATE_TILT = 0.5890486225480862f;
const int WARM_UP_DELAY = 127;
// A piece waits while a rider touches it, so that it never sweeps into a
// wheel resting on it, but for no longer than this many steps after the
// drop: a bike pressed against its piece on the throttle would otherwise
// hold it up, and itself behind it, for good.
const int32_t GATE_HOLD_STEPS = 16;

double dt()
{
    return g_settings.step_length;
}

bool warm_up()
{
    return net_socket != -1 && net_own_gate == 160;
}

// A starting-gate piece turned up about its own x axis by its lift: placed
// pose at 0, standing as a barrier at 1.
void pose_gate_piece(statue* st, float lift)
{
    float m[9];
    track_object_orient(m, st->x, st->z, st->heading);
    float angle = lift * GATE_TILT;
    float c = std::cos(angle), s = std::sin(angle);
    const float R[9] = {1, 0, 0, 0, c, s, 0, -s, c};
    for (int row = 0; row < 3; row++)
        for (int col = 0; col < 3; col++) {
            float v = 0.0f;
            for (int k = 0; k < 3; k++)
                v += m[row * 3 + k] * R[k * 3 + col];
            st->orientation[row * 3 + col] = v;
        }
}

statue* gate_piece_statue(int k)
{
    int si = start_gate[k].statue_index;
    return si >= 0 && si < track_statues.count ? static_cast<statue*>(truv_array_at(&track_statues, si)) : nullptr;
}

}  // namespace

void starting_gate_set(int raised)
{
    std::fill(g_race.gate_piece_lift, g_race.gate_piece_lift + RACE_START_GATE_PIECES, 1.0f);
    for (int k = 0; k < std::min(start_gate_count, START_GATE_MAX); k++)
        if (statue* st = gate_piece_statue(k))
            pose_gate_piece(st, raised ? 1.0f : 0.0f);
}

void starting_gate_lower()
{
    int32_t ref = g_race.start_tick + (warm_up() ? WARM_UP_DELAY : 0);
    if (!(double(ref) * dt() + 10.0 >= double(g_race.tick) * dt()))
        return;
    int G = std::min(start_gate_count, START_GATE_MAX);
    for (int k = 0; k < G; k++) {
        statue* st = gate_piece_statue(k);
        if (!st || !(g_race.gate_piece_lift[k] > 0.0f))
            continue;
        float lift = g_race.gate_piece_lift[k];
        if (g_race.tick > ref) {
            if (st->contact_tick == g_race.tick && g_race.tick <= ref + GATE_HOLD_STEPS)
                continue;
            lift = std::max(0.0f, float(lift - 8.0 * dt()));
        }
        g_race.gate_piece_lift[k] = lift;
        pose_gate_piece(st, lift);
    }
}
