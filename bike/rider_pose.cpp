/*
 * Computes where the rider's arms, legs and head are drawn, in world space, from the physics
 * bodies and the limb lengths and attachment points in bike_info. Arms and legs share
 * rider_solve_limb, which places the elbow or knee between two known ends. The legs first ask
 * rider_foot_targets where the feet belong and how far each has left its peg. Arms fill output
 * entries 0 to 3 and legs 4 to 7, so the two calls can share arrays in either order. The rider is
 * only read.
 */
#include "bike/rider_pose.h"

#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_math.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <cmath>

using namespace rider_math;

namespace {

const float PI = 3.14159265358979f;

void sub(const float a[3], const float b[3], float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

// The axes are stored one after another: x in elements 0 to 2, y in 3 to 5, z in 6 to 8.
void set_columns(float rot[9], const float x[3], const float y[3], const float z[3])
{
    for (int k = 0; k < 3; k++) {
        rot[k] = x[k];
        rot[3 + k] = y[k];
        rot[6 + k] = z[k];
    }
}

float ground_height(float x, float z)
{
    const terrain* t = track_terrain;
    return t && t->heights ? terrain_height_at(t, x, z) : 0.0f;
}

// A rider-body point turned into the world, minus or plus an offset.
void body_point(const rider* r, int body, float x, float y, float z, float out[3])
{
    const float p[3] = {x, y, z};
    world_point(r->body[body], p, out);
}

// The lengthwise axis x = n(a), z = n(x cross side), y = z cross x.
void frame_from_x(const float a[3], const float side[3], float rot[9])
{
    float x[3] = {a[0], a[1], a[2]}, y[3], z[3];
    normalize(x);
    cross(x, side, z);
    normalize(z);
    // z and x are unit length and square to each other, so y needs no normalizing.
    cross(z, x, y);
    set_columns(rot, x, y, z);
}

}  // namespace

void rider_solve_limb(float joint[3], const float R[3], float a, const float T[3], float b, const float H[3])
{
    float u[3];
    sub(T, R, u);
    float L = normalize(u);
    // The reach is capped at 95% of the full length so that the limb keeps a bend. For a target
    // farther off, the joint is placed as if the target were nearer.
    const float most = 0.95f * (a + b);
    if (L > most)
        L = most;
    float x = 0, h = a;
    if (L > 0) {
        // By the law of cosines, x is how far along the line to the target the joint lies and h
        // how far off it. With a = b = 0.5 and L = 0.6, x is 0.3 and h is 0.4. A target too close
        // for the two lengths gives a negative h2, and h becomes 0.
        x = (L * L + a * a - b * b) / (2 * L);
        const float h2 = a * a - x * x;
        h = h2 > 0 ? std::sqrt(h2) : 0.0f;
    }
    float p[3], w[3];
    sub(H, R, p);
    const float pu = dot(p, u);
    // Only the part of the hint square to the limb's line matters: it picks the side the joint
    // bends to. A hint on that line leaves w zero and the joint on the line.
    for (int k = 0; k < 3; k++)
        w[k] = p[k] - u[k] * pu;
    normalize(w);
    for (int k = 0; k < 3; k++)
        joint[k] = R[k] + u[k] * x + w[k] * h;
}

void rider_foot_targets(const rider* r, float left[3], float right[3], float* left_weight, float* right_weight)
{
    const bike_info& b = r->bike;
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const int c = r->crash_counter;
    float peg[2][3];
    for (int i = 0; i < 2; i++)
        for (int k = 0; k < 3; k++)
            peg[i][k] = b.peg[i][k];
    if (c > 0) {
        // The pegs move in stages as the crash counter rises: up by 1.75 until 64, back by 1 until
        // 96, and apart by 0.5 each between 64 and 128. At 96 the sideways shift is 0.25.
        const float f = float(c < 1 ? 1 : c > 128 ? 128 : c) / 128.0f;
        const float out = 0.5f * clampf(2 * f - 1, 0.0f, 1.0f);
        peg[0][0] -= out;
        peg[1][0] += out;
        for (int i = 0; i < 2; i++) {
            peg[i][1] += 1.75f * clampf(2 * f, 0.0f, 1.0f);
            peg[i][2] += clampf(4 * f / 3, 0.0f, 1.0f);
        }
    }
    float P[2][3];
    world_point(frame, peg[0], P[0]);
    world_point(frame, peg[1], P[1]);
    float wl = 0, wr = 0;
    for (int k = 0; k < 3; k++) {
        left[k] = P[0][k];
        right[k] = P[1][k];
    }

    if (r->foot_down != 0 && c <= 127) {
        dBodyID body = r->body[RIDER_BODY_RIDER];
        float H0[3], H1[3], e[3], F[3];
        world_point(body, b.hip[0], H0);
        world_point(body, b.hip[1], H1);
        sub(H1, H0, e);
        world_vector(frame, 0, 0, -1, F);
        const float lean = rider_lean_angle(frame);
        float v[3];
        copy(dBodyGetLinearVel(frame), v);
        const float s = clampf(dot(v, F) / 15.0f, 0.0f, 1.0f);
        const float l = clampf(std::fabs(lean) * 4 / PI, 0.0f, 1.0f);
        // The foot reaches along the direction of travel by speed and lean: at full lean it is
        // 0.625 behind the hip at rest, level at speed 3 and 2.5 ahead from speed 15 on. Upright,
        // o is 0.
        const float o = (1.25f * s - 0.25f) * l * 2.5f;
        // Within 0.1 of upright both feet go down; beyond that only one does, the left for a
        // positive lean and the right for a negative one.
        if (lean > -0.1f) {
            float G[3];
            for (int k = 0; k < 3; k++)
                G[k] = H0[k] + e[k] * (0.5f * l - 0.5f) + F[k] * o;
            G[1] = ground_height(G[0], G[2]) + 0.125f;
            wl = 1 - clampf((lean + 0.5f) * 2.5f, 0.0f, 1.0f) * (1 - r->foot_down);
            for (int k = 0; k < 3; k++)
                left[k] = P[0][k] + (G[k] - P[0][k]) * wl;
        }
        if (lean < 0.1f) {
            float G[3];
            for (int k = 0; k < 3; k++)
                G[k] = H1[k] + e[k] * (0.5f - 0.5f * l) + F[k] * o;
            G[1] = ground_height(G[0], G[2]) + 0.125f;
            wr = 1 - clampf((0.5f - lean) * 2.5f, 0.0f, 1.0f) * (1 - r->foot_down);
            for (int k = 0; k < 3; k++)
                right[k] = P[1][k] + (G[k] - P[1][k]) * wr;
        }
    }

    if (c > 0) {
        // The blend towards the simulated feet stays at 1/128 up to a counter of 64, is one half
        // at 96 and complete at 128. The 64-bit product keeps a large counter from overflowing.
        const float k2 = float(clampf(float(2 * int64_t(c) - 128), 1.0f, 128.0f)) / 128.0f;
        for (int k = 0; k < 3; k++) {
            left[k] += (r->foot[0].position[k] - left[k]) * k2;
            right[k] += (r->foot[1].position[k] - right[k]) * k2;
        }
        wl = wr = 1;
    }
    if (left_weight)
        *left_weight = wl;
    if (right_weight)
        *right_weight = wr;
}

void rider_draw_arm_poses(const rider* r, float translations[][3], float rotations[][9])
{
    const bike_info& b = r->bike;
    dBodyID body = r->body[RIDER_BODY_RIDER];
    dBodyID fork = r->body[RIDER_BODY_FORK_UPPER];
    float S0[3], S1[3], G0[3], G1[3], dS[3], dG[3], A[3];
    world_point(body, b.shoulder[0], S0);
    world_point(body, b.shoulder[1], S1);
    world_point(fork, b.grip[0], G0);
    world_point(fork, b.grip[1], G1);
    sub(S1, S0, dS);
    sub(G1, G0, dG);
    world_vector(body, 0, b.shoulder[0][1] - b.hip[0][1], b.shoulder[0][2] - b.hip[0][2], A);

    const float* s0 = b.shoulder[0];
    const float* s1 = b.shoulder[1];
    float hint0[3], hint1[3];
    // The elbow hints sit outside, below and behind the shoulders. The lower shoulder's hint drops
    // further: with dS[1] = 0.2 the left one is 1.3 down instead of 1.0. Throttle lowers the right
    // one a little.
    body_point(r, RIDER_BODY_RIDER, s0[0] - 0.5f, s0[1] - (1.5f * std::fmax(dS[1], 0.0f) + 1.0f), s0[2] + 2.0f, hint0);
    body_point(r, RIDER_BODY_RIDER, s1[0] + 0.5f,
               s1[1] - (0.125f * r->throttle + 1.5f * std::fmax(-dS[1], 0.0f) + 0.9f), s1[2] + 2.0f, hint1);
    for (int k = 0; k < 3; k++) {
        hint0[k] -= dG[k];
        hint1[k] += dG[k];
    }
    float E0[3], E1[3];
    rider_solve_limb(E0, S0, b.upper_arm_length, G0, b.forearm_length, hint0);
    rider_solve_limb(E1, S1, b.upper_arm_length, G1, b.forearm_length, hint1);
    for (int k = 0; k < 3; k++) {
        translations[0][k] = E0[k];
        translations[1][k] = E1[k];
        translations[2][k] = S0[k];
        translations[3][k] = S1[k];
    }

    float d[3];
    // Both upper arms point x the same way across the rider, so the left runs elbow to shoulder
    // and the right shoulder to elbow.
    sub(S0, E0, d);
    frame_from_x(d, A, rotations[2]);
    sub(E1, S1, d);
    frame_from_x(d, A, rotations[3]);

    // Forearms: x along the arm, y square to it and the bars.
    const float neg_dG[3] = {-dG[0], -dG[1], -dG[2]};
    for (int side = 0; side < 2; side++) {
        float x[3], y[3], z[3];
        if (side == 0)
            sub(E0, G0, x);
        else
            sub(G1, E1, x);
        normalize(x);
        // The left forearm's x runs from grip to elbow and the right's from elbow to grip.
        // Negating dG for the left makes up for that: with the grips along +x, x = +z on the left
        // and x = -z on the right both give y = +y.
        cross(side == 0 ? neg_dG : dG, x, y);
        normalize(y);
        cross(x, y, z);
        set_columns(rotations[side], x, y, z);
    }
}

void rider_draw_leg_poses(const rider* r, float translations[][3], float rotations[][9])
{
    const bike_info& b = r->bike;
    dBodyID body = r->body[RIDER_BODY_RIDER];
    float H[2][3], e[3], F[2][3], w[2];
    world_point(body, b.hip[0], H[0]);
    world_point(body, b.hip[1], H[1]);
    sub(H[1], H[0], e);
    rider_foot_targets(r, F[0], F[1], &w[0], &w[1]);
    float hint[2][3];
    body_point(r, RIDER_BODY_RIDER, b.hip[0][0] - 0.5f, b.hip[0][1], b.hip[0][2] - 2.0f, hint[0]);
    body_point(r, RIDER_BODY_RIDER, b.hip[1][0] + 0.5f, b.hip[1][1], b.hip[1][2] - 2.0f, hint[1]);
    for (int i = 0; i < 2; i++) {
        float K[3];
        rider_solve_limb(K, H[i], b.thigh_length, F[i], b.shin_length, hint[i]);
        for (int k = 0; k < 3; k++) {
            translations[4 + i][k] = K[k];
            translations[6 + i][k] = H[i][k];
        }
        float x[3], y[3], z[3];
        sub(H[i], K, y);
        normalize(y);
        cross(e, y, z);
        normalize(z);
        cross(y, z, x);
        set_columns(rotations[6 + i], x, y, z);

        // The shin turns with its foot: as the weight goes from 0 to 1, its side axis moves from
        // the hip line e to the normal of the leg's own plane. A nearly straight leg has no usable
        // plane, so it keeps e.
        float a[3], c[3], m[3], q[3] = {e[0], e[1], e[2]};
        sub(H[i], K, a);
        sub(F[i], K, c);
        cross(a, c, m);
        if (dot(m, m) >= 0.001f)
            for (int k = 0; k < 3; k++)
                q[k] = e[k] + (m[k] - e[k]) * w[i];
        // The shin aims at the real foot target even when that is beyond the capped reach used to
        // find the knee.
        sub(K, F[i], y);
        normalize(y);
        cross(q, y, z);
        normalize(z);
        cross(y, z, x);
        set_columns(rotations[4 + i], x, y, z);
    }
}

void rider_draw_head_pose(const rider* r, float position[3], float rotation[9])
{
    dBodyID body = r->body[RIDER_BODY_RIDER];
    world_point(body, r->bike.head_point, position);
    float Y[3], Z[3], v[3];
    world_vector(body, 0, 1, 0, Y);
    world_vector(body, 0, 0, 1, Z);
    copy(dBodyGetLinearVel(body), v);
    const float vz = dot(v, Z);
    // z points backwards on the rider, so this removes backward motion; the head does not turn
    // round when the rider slides back.
    if (vz >= 0)
        for (int k = 0; k < 3; k++)
            v[k] -= Z[k] * vz;
    float w[3];
    sub(Z, v, w);
    const float wl2 = dot(w, w);
    // Below a length of 32 the horizontal direction is blended back towards the body's own axis,
    // so slow movement barely turns the head.
    if (wl2 < 1024.0f) {
        const float s = std::sqrt(wl2) / 32.0f;
        w[0] = Z[0] + (w[0] - Z[0]) * s;
        w[2] = Z[2] + (w[2] - Z[2]) * s;
    }
    const float h = std::sqrt(w[0] * w[0] + w[2] * w[2]);
    // The vertical part is replaced by a tilt that flattens with speed: lift / h is nearly 0.6
    // close to h = 0, 0.425 at 30 and 0.25 from 60 on.
    const float lift = std::fmax((60.0f - h) * h * 0.0058333334f, 0.0f) + 0.25f * h;
    float n[3] = {w[0], lift, w[2]};
    normalize(n);

    float e1[3], e2[3];
    for (int k = 0; k < 3; k++) {
        // The factor is 1 / sqrt(1.5 * 1.5 + 1), which makes both reference directions unit
        // length.
        e1[k] = (1.5f * Y[k] - Z[k]) * 0.5547002f;
        e2[k] = (1.5f * Y[k] + Z[k]) * 0.5547002f;
    }
    float U[3] = {0, 1, 0}, d[3];
    sub(U, e1, d);
    float dl = std::sqrt(dot(d, d));
    if (dl > 0.5f)
        for (int k = 0; k < 3; k++)
            U[k] = e1[k] + d[k] * 0.5f / dl;
    // The part of n along e1 is tripled before the distance limit and cut back to a third after
    // it, so 0.3 becomes 0.9 and then 0.3 again. This allows the head three times less movement
    // along e1 than across it, and leaves n unchanged when the limit is not reached.
    const float c = dot(n, e1);
    float bv[3];
    for (int k = 0; k < 3; k++)
        bv[k] = n[k] + 2 * c * e1[k];
    sub(bv, e2, d);
    dl = std::sqrt(dot(d, d));
    if (dl > 0.75f)
        for (int k = 0; k < 3; k++)
            bv[k] = e2[k] + d[k] * 0.75f / dl;
    const float c2 = dot(bv, e1);
    for (int k = 0; k < 3; k++)
        bv[k] -= (2.0f / 3.0f) * c2 * e1[k];

    float x[3], y[3], z[3] = {bv[0], bv[1], bv[2]};
    // x and y are built before z is normalized; that is sound because only the direction of bv
    // matters to them, and each is scaled to unit length itself.
    cross(U, bv, x);
    normalize(x);
    cross(bv, x, y);
    normalize(y);
    normalize(z);
    set_columns(rotation, x, y, z);
}
