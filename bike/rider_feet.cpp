/*
 * Moves a crashed rider's feet as two loose points and lets the foot-down blend decay for a rider
 * in any state. Each step carries the feet along their velocities, applies gravity, ground and
 * damping, and then corrects them against the rider body, first for leg length and then for the
 * plane below the hips. Position and velocity persist in the rider between steps, so a crash must
 * begin by placing the feet.
 */
#include "bike/rider_feet.h"

#include "bike/rider.h"
#include "bike/rider_math.h"
#include "bike/rider_pose.h"
#include "core/game_globals.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <cmath>
#include <cstring>

using namespace rider_math;

namespace {

const float GRAVITY = 32.0f;
const float FOOT_LIFT = 0.25f;  // a foot's sole above the ground
// Applied once per step whatever its length, so the drag per second depends on the step length.
const float FOOT_DAMPING = 0.9375f;

// The velocity's part along the unit u replaced by the body's at the point.
void take_body_motion(dBodyID body, const float at[3], const float u[3], float v[3])
{
    dVector3 wv;
    dBodyGetPointVel(body, at[0], at[1], at[2], wv);
    float w[3];
    copy(wv, w);
    // Only the part along u is exchanged; sideways motion stays, so a foot on a taut leg can still
    // swing.
    const float vu = dot(v, u), wu = dot(w, u);
    for (int k = 0; k < 3; k++)
        v[k] = v[k] - u[k] * vu + u[k] * wu;
}

}  // namespace

void rider_foot_constrain(dBodyID body, const float A[3], float reach, float p[3], float v[3])
{
    float d[3] = {p[0] - A[0], p[1] - A[1], p[2] - A[2]};
    if (dot(d, d) < reach * reach)
        return;
    float u[3] = {d[0], d[1], d[2]};
    if (normalize(u) == 0)
        return;
    for (int k = 0; k < 3; k++)
        p[k] = A[k] + u[k] * reach;
    take_body_motion(body, A, u, v);
}

void rider_foot_push(dBodyID body, const float P[3], const float n[3], float p[3], float v[3])
{
    const float d[3] = {p[0] - P[0], p[1] - P[1], p[2] - P[2]};
    // Signed distance from the plane: at s = -0.2 the foot is moved 0.2 along n, back onto it.
    const float s = dot(d, n);
    if (s >= 0)
        return;
    for (int k = 0; k < 3; k++)
        p[k] -= n[k] * s;
    take_body_motion(body, p, n, v);
}

void rider_update_loose_feet(rider* r)
{
    const float dt = float(g_settings.step_length);
    // A full blend fades in a quarter of a second. This runs before the crash test because riding
    // riders need it too.
    const float f = r->foot_down - 4.0f * dt;
    r->foot_down = f > 0 ? f : 0.0f;
    if (r->crash_counter <= 0)
        return;
    for (rider_foot& foot : r->foot)
        for (int k = 0; k < 3; k++)
            foot.position[k] += foot.velocity[k] * dt;

    dBodyID body = r->body[RIDER_BODY_RIDER];
    const bike_info& b = r->bike;
    float H[2][3], D[3], P[3];
    world_point(body, b.hip[0], H[0]);
    world_point(body, b.hip[1], H[1]);
    const float reach = b.thigh_length + b.shin_length;
    world_vector(body, 0, -1, 0, D);
    // The plane lies 1 ft from the first hip along the body's own down direction, and serves both
    // feet. It turns with the body, so it faces up when the rider is upside down.
    for (int k = 0; k < 3; k++)
        P[k] = H[0][k] + D[k];
    const terrain* t = track_terrain;
    const bool ground = t && t->heights;

    for (int i = 0; i < 2; i++) {
        rider_foot& foot = r->foot[i];
        foot.velocity[1] -= GRAVITY * dt;
        const float g = ground ? terrain_height_at(t, foot.position[0], foot.position[2]) : 0.0f;
        if (foot.position[1] < g + FOOT_LIFT) {
            foot.position[1] = g + FOOT_LIFT;
            foot.velocity[0] = foot.velocity[1] = foot.velocity[2] = 0;
        }
        for (float& c : foot.velocity)
            c *= FOOT_DAMPING;
        // The leg corrections follow the ground test, so where they disagree the body wins over
        // the ground, and the plane over the reach.
        rider_foot_constrain(body, H[i], reach, foot.position, foot.velocity);
        rider_foot_push(body, P, D, foot.position, foot.velocity);
    }
}

void rider_place_loose_feet(rider* r)
{
    dBodyID body = r->body[RIDER_BODY_RIDER];
    float targets[2][3];
    rider_foot_targets(r, targets[0], targets[1], nullptr, nullptr);
    for (int i = 0; i < 2; i++) {
        rider_foot& f = r->foot[i];
        std::memcpy(f.position, targets[i], sizeof f.position);
        dVector3 v;
        dBodyGetPointVel(body, f.position[0], f.position[1], f.position[2], v);
        for (int k = 0; k < 3; k++)
            f.velocity[k] = float(v[k]);
    }
}
