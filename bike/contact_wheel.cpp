#include "bike/contact_wheel.h"

#include "bike/contact_geom.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "core/game_globals.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Cell indexes a window may reach, about a million cells past either border:
// far enough that no position the physics can reach meets the clamp, small
// enough that corner indexes (and their + 1) stay exact in ints and floats.
const float WINDOW_LIMIT = 1048576.0f;
// A window wider than this many cells would come only from a broken radius;
// it is cut short instead of looping over millions of cells.
const int WINDOW_MAX_CELLS = 256;

int window_low(float c)
{
    if (c < -WINDOW_LIMIT)
        c = -WINDOW_LIMIT;
    if (c > WINDOW_LIMIT)
        c = WINDOW_LIMIT;
    return int(std::floor(c));
}

int window_high(float c)
{
    if (c < -WINDOW_LIMIT)
        c = -WINDOW_LIMIT;
    if (c > WINDOW_LIMIT)
        c = WINDOW_LIMIT;
    return int(std::ceil(c)) - 1;
}

int clamp_index(int k, int last)
{
    return k < 0 ? 0 : (k > last ? last : k);
}

void grid_vertex(const terrain* t, int a, int b, float out[3])
{
    int last = t->verts_per_side - 1;
    out[0] = float(a) * t->cell_size;
    out[1] = t->heights[clamp_index(a, last) + t->verts_per_side * clamp_index(b, last)];
    out[2] = float(b) * t->cell_size;
}

// Far more than the rounding of the kernels' sums over a few feet: ground
// that lies this much below a shape's lowest point cannot reach it in any
// order of operations.
const float CLEAR_MARGIN = 1.0f / 64.0f;

// The offset from the window's low end of the k-th visited row (or column)
// of n, centre first, then alternately one above and one below.
int centre_out(int n, int k)
{
    int m = (n - 1) / 2;
    return (k % 2 == 0) ? m - k / 2 : m + 1 + (k - 1) / 2;
}

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// A wheel the physics has thrown to infinity (or to NaN) touches nothing:
// the kernels take finite input only.
bool pose_finite(const float W[3], const float a[3], float R, float r)
{
    return finite3(W) && finite3(a) && std::isfinite(R) && std::isfinite(r);
}

void copy3(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

// The first index whose key ends the curve or lies above the speed (both
// measured alike by the caller); 8 when none does.
int curve_interval(const float keys[8], float speed, bool squared)
{
    for (int i = 0; i < 8; i++) {
        float key = squared ? keys[i] * keys[i] : keys[i];
        if (keys[i] == 0.0f || speed < key)
            return i;
    }
    return 8;
}

// Where the speed sits between keys i - 1 and i, 0 .. 1.
float curve_weight(const float keys[8], int i, float speed, bool squared)
{
    float lo = squared ? keys[i - 1] * keys[i - 1] : keys[i - 1];
    float hi = squared ? keys[i] * keys[i] : keys[i];
    float w = (speed - lo) / (hi - lo);
    if (!(w > 0.0f))
        return 0.0f;
    return w > 1.0f ? 1.0f : w;
}

}  // namespace

contact_window contact_search_window(const terrain* t, float x, float z, float h)
{
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(h))
        return {0, -1, 0, -1};
    return contact_search_box(t, x - h, z - h, x + h, z + h);
}

contact_window contact_search_box(const terrain* t, float x0, float z0, float x1, float z1)
{
    contact_window w = {0, -1, 0, -1};
    if (!std::isfinite(x0) || !std::isfinite(z0) || !std::isfinite(x1) || !std::isfinite(z1))
        return w;
    float cell = t->cell_size;
    w.i0 = window_low(x0 / cell);
    w.i1 = window_high(x1 / cell);
    w.j0 = window_low(z0 / cell);
    w.j1 = window_high(z1 / cell);
    if (w.i1 - w.i0 >= WINDOW_MAX_CELLS)
        w.i1 = w.i0 + WINDOW_MAX_CELLS - 1;
    if (w.j1 - w.j0 >= WINDOW_MAX_CELLS)
        w.j1 = w.j0 + WINDOW_MAX_CELLS - 1;
    return w;
}

void contact_cell_triangles(const terrain* t, int i, int j, float first[9], float second[9])
{
    int s = ((i + j) & 1) ? 0 : 1;
    grid_vertex(t, i, j, first);
    grid_vertex(t, i, j + 1, first + 3);
    grid_vertex(t, i + 1, j + s, first + 6);
    grid_vertex(t, i + 1, j + 1, second);
    grid_vertex(t, i + 1, j, second + 3);
    grid_vertex(t, i, j + 1 - s, second + 6);
}

bool contact_window_below(const terrain* t, contact_window w, float bottom)
{
    const float limit = bottom - CLEAR_MARGIN;
    const int last = t->verts_per_side - 1;
    for (int b = w.j0; b <= w.j1 + 1; b++) {
        const float* row = t->heights + t->verts_per_side * clamp_index(b, last);
        for (int a = w.i0; a <= w.i1 + 1; a++)
            // Written so that a height or a bottom that is not a number
            // keeps the window.
            if (!(row[clamp_index(a, last)] < limit))
                return false;
    }
    return true;
}

bool contact_triangle_below(const float tri[9], float bottom)
{
    const float limit = bottom - CLEAR_MARGIN;
    return tri[1] < limit && tri[4] < limit && tri[7] < limit;
}

float contact_torus_bottom(const float W[3], float R, float r)
{
    return W[1] - (std::fabs(R) + (r > 0.0f ? r : 0.0f));
}

void contact_normal_correct(float n[3])
{
    if (n[1] < 0.0f) {
        if (n[0] * n[0] + n[2] * n[2] >= 1.0f / 1024.0f) {
            n[1] = 0.0f;
        } else {
            n[0] = 0.0f;
            n[1] = 1.0f;
            n[2] = 0.0f;
        }
    }
    float len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    // The kernels never hand over a zero normal; should one get here, up is
    // the only direction a ground contact can sensibly push.
    if (!(len2 > 0.0f) || !std::isfinite(len2)) {
        n[0] = 0.0f;
        n[1] = 1.0f;
        n[2] = 0.0f;
        return;
    }
    float inv = 1.0f / std::sqrt(len2);
    n[0] *= inv;
    n[1] *= inv;
    n[2] *= inv;
}

int contact_ground_window(const terrain* t, float x, float z, float h, float bottom, contact_window* w)
{
    *w = contact_search_window(t, x, z, h);
    return !contact_window_below(t, *w, bottom);
}

int contact_deepest_give(float best, float best_point[3], float best_normal[3], float point[3], float normal[3],
                         float* depth)
{
    if (!(best > 0.0f))
        return 0;
    contact_normal_correct(best_normal);
    copy3(point, best_point);
    copy3(normal, best_normal);
    *depth = best;
    return 1;
}

namespace {

// The window under a tyre and its lowest point: false when the pose is not
// finite or all the ground in the window lies below the tyre.
inline bool torus_ground_window(const terrain* t, const float W[3], const float a[3], float R, float r,
                                contact_window* w, float* bottom)
{
    if (!pose_finite(W, a, R, r))
        return false;
    *bottom = contact_torus_bottom(W, R, r);
    return contact_ground_window(t, W[0], W[2], R + r, *bottom, w) != 0;
}

}  // namespace

int contact_torus_terrain_deepest(const terrain* t, const float W[3], const float a[3], float R, float r,
                                  float point[3], float normal[3], float* depth)
{
    contact_window w;
    float bottom;
    if (!torus_ground_window(t, W, a, R, r, &w, &bottom))
        return 0;
    float best_point[3], best_normal[3];
    float best = contact_window_deepest(
        t, w, bottom,
        [&](float p[3], float n[3], const float* tri, float floor) {
            return contact_torus_triangle_above(p, n, W, a, R, r, tri, floor);
        },
        best_point, best_normal);
    return contact_deepest_give(best, best_point, best_normal, point, normal, depth);
}

int contact_torus_terrain_first(const terrain* t, const float W[3], const float a[3], float R, float r, float point[3],
                                float normal[3], float* depth)
{
    contact_window w;
    float bottom;
    if (!torus_ground_window(t, W, a, R, r, &w, &bottom))
        return 0;
    int rows = w.j1 - w.j0 + 1, cols = w.i1 - w.i0 + 1;
    auto hit = [&](const float* tri) {
        float p[3], n[3];
        float d = contact_torus_triangle_fast(p, n, W, a, R, r, tri);
        if (!(d > 0.0f))
            return false;
        contact_normal_correct(n);
        copy3(point, p);
        copy3(normal, n);
        *depth = d;
        return true;
    };
    for (int kr = 0; kr < rows; kr++) {
        int j = w.j0 + centre_out(rows, kr);
        for (int kc = 0; kc < cols; kc++)
            if (contact_cell_visit(t, w.i0 + centre_out(cols, kc), j, bottom, hit))
                return 1;
    }
    return 0;
}

int contact_tile_type(const terrain* t, const float point[3])
{
    int n = 1 << t->levels;
    float last = float(n - 1);
    float tile = 2.0f * t->cell_size;
    float tx = point[0] / tile, tz = point[2] / tile;
    // Clamped while still a float: a point far off (or not a number) must
    // not reach the integer conversion.
    tx = !(tx > 0.0f) ? 0.0f : (tx > last ? last : tx);
    tz = !(tz > 0.0f) ? 0.0f : (tz > last ? last : tz);
    return t->tilemap[int(tz) * n + int(tx)];
}

float contact_friction(const terrain* t, int type, float speed2)
{
    const float* keys = t->friction_speed[type];
    const float* mu = t->friction_mu[type];
    int i = curve_interval(keys, speed2, true);
    if (i == 0)
        return mu[0];
    if (i == 8 || keys[i] == 0.0f)
        return mu[i - 1];
    float w = curve_weight(keys, i, speed2, true);
    return mu[i - 1] + w * (mu[i] - mu[i - 1]);
}

void contact_rolling_resistance(const terrain* t, int type, float speed, float out[2])
{
    const float* keys = t->roll_speed[type];
    const float(*pairs)[2] = t->roll_values[type];
    int i = curve_interval(keys, speed, false);
    if (i == 0 || i == 8 || keys[i] == 0.0f) {
        int k = i == 0 ? 0 : i - 1;
        out[0] = pairs[k][0];
        out[1] = pairs[k][1];
        return;
    }
    float w = curve_weight(keys, i, speed, false);
    out[0] = pairs[i - 1][0] + w * (pairs[i][0] - pairs[i - 1][0]);
    out[1] = pairs[i - 1][1] + w * (pairs[i][1] - pairs[i - 1][1]);
}

void contact_wheel_softness(float depth, float tube_radius, float* m, float* k, float* c)
{
    float sink = depth / tube_radius;
    // A tube radius of 0 makes any touch a full sinking; so does a NaN.
    if (!(sink < 1.0f))
        sink = 1.0f;
    float m3 = sink * sink * sink;
    *m = sink;
    *k = 24000.0f * m3 + 1000.0f;
    *c = 2300.0f * m3 + 200.0f;
}

void contact_soft_erp_cfm(float k, float c, double dt, float* erp, float* cfm)
{
    double kdt = double(k) * dt;
    double soft = 1.0 / (kdt + double(c));
    *cfm = float(soft);
    *erp = float(kdt * soft);
}

int contact_friction_direction(const float n[3], const float v[3], const float axle[3], float out[3])
{
    float f[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
    float f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
    if (!(f2 >= 1.0f / 1024.0f)) {
        f[0] = n[1] * axle[2] - n[2] * axle[1];
        f[1] = n[2] * axle[0] - n[0] * axle[2];
        f[2] = n[0] * axle[1] - n[1] * axle[0];
        f2 = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
    }
    // A square too small to take the root of has no direction left in it.
    if (!(f2 >= std::numeric_limits<float>::min()) || !std::isfinite(f2))
        return 0;
    float inv = 1.0f / std::sqrt(f2);
    out[0] = f[0] * inv;
    out[1] = f[1] * inv;
    out[2] = f[2] * inv;
    return 1;
}

void contact_rolling_force(const terrain* t, int type, const float u[3], const float n[3], float m, float out[3])
{
    float un = u[0] * n[0] + u[1] * n[1] + u[2] * n[2];
    float ut[3] = {u[0] - un * n[0], u[1] - un * n[1], u[2] - un * n[2]};
    float s = std::sqrt(ut[0] * ut[0] + ut[1] * ut[1] + ut[2] * ut[2]);
    float pair[2];
    contact_rolling_resistance(t, type, s, pair);
    float magnitude = pair[0] + (pair[1] - pair[0]) * m;
    // Below 1 ft/s the force shrinks with the speed, so a wheel at rest is
    // not pushed to and fro.
    float scale = s > 1.0f ? magnitude / s : magnitude;
    out[0] = -ut[0] * scale;
    out[1] = -ut[1] * scale;
    out[2] = -ut[2] * scale;
}

namespace {

void wheel_pose(const wheel_contact* wc, float W[3], float a[3])
{
    const dReal* p = dBodyGetPosition(wc->body);
    dVector3 tip;
    dBodyGetRelPointPos(wc->body, wc->axle[0], wc->axle[1], wc->axle[2], tip);
    for (int k = 0; k < 3; k++) {
        W[k] = float(p[k]);
        a[k] = float(tip[k] - p[k]);
    }
}

}  // namespace

int contact_wheel_terrain_deepest(const terrain* t, const wheel_contact* wc, float point[3], float normal[3],
                                  float* depth)
{
    float W[3], a[3];
    wheel_pose(wc, W, a);
    return contact_torus_terrain_deepest(t, W, a, wc->ring_radius, wc->tube_radius, point, normal, depth);
}

int contact_wheel_terrain_first(const terrain* t, const wheel_contact* wc, float point[3], float normal[3],
                                float* depth)
{
    float W[3], a[3];
    wheel_pose(wc, W, a);
    return contact_torus_terrain_first(t, W, a, wc->ring_radius, wc->tube_radius, point, normal, depth);
}

void contact_wheel_joint_params(const terrain* t, const wheel_contact* wc, const float axle[3], float grip, double dt,
                                dContact* out, float* m)
{
    const float* v = wc->point_velocity;
    int type = contact_tile_type(t, wc->point);
    float speed2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    float k, c, erp, cfm;
    contact_wheel_softness(wc->depth, wc->tube_radius, m, &k, &c);
    contact_soft_erp_cfm(k, c, dt, &erp, &cfm);

    std::memset(out, 0, sizeof *out);
    out->surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1_1 | dContactApprox1_2;
    out->surface.mu = contact_friction(t, type, speed2) * grip;
    out->surface.soft_erp = erp;
    out->surface.soft_cfm = cfm;
    float dir[3];
    if (contact_friction_direction(wc->normal, v, axle, dir)) {
        out->surface.mode |= dContactFDir1;
        for (int i = 0; i < 3; i++)
            out->fdir1[i] = dir[i];
    }
    for (int i = 0; i < 3; i++) {
        out->geom.pos[i] = wc->point[i];
        out->geom.normal[i] = wc->normal[i];
    }
    out->geom.depth = wc->depth;
}

int contact_wheel_terrain(const terrain* t, wheel_contact* wc, float grip)
{
    float point[3], normal[3], depth;
    if (!contact_wheel_terrain_deepest(t, wc, point, normal, &depth)) {
        wc->depth = 0.0f;
        return 0;
    }
    dBodyID body = wc->body;
    dVector3 v;
    dBodyGetPointVel(body, point[0], point[1], point[2], v);
    for (int i = 0; i < 3; i++) {
        wc->point_velocity[i] = float(v[i]);
        wc->point[i] = point[i];
        wc->normal[i] = normal[i];
    }
    wc->depth = depth;

    dVector3 axle_world;
    dBodyVectorToWorld(body, wc->axle[0], wc->axle[1], wc->axle[2], axle_world);
    float axle[3] = {float(axle_world[0]), float(axle_world[1]), float(axle_world[2])};
    dContact contact;
    float m;
    contact_wheel_joint_params(t, wc, axle, grip, g_settings.step_length, &contact, &m);
    dJointID joint = dJointCreateContact(physics_world, contact_joint_group, &contact);
    dJointAttach(joint, body, nullptr);
    dJointSetFeedback(joint, &wc->feedback);

    const dReal* u = dBodyGetLinearVel(body);
    float centre_velocity[3] = {float(u[0]), float(u[1]), float(u[2])};
    float force[3];
    contact_rolling_force(t, contact_tile_type(t, point), centre_velocity, normal, m, force);
    dBodyAddForce(body, force[0], force[1], force[2]);
    return 1;
}
