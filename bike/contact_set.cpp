#include "bike/contact_set.h"

#include "bike/contact_geom.h"
#include "bike/contact_wheel.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "core/shape.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// Every sphere of a set touches the ground with the same softness, whatever
// its own stiffness: the ground is not the part that gives.
const float GROUND_SPRING = 2500.0f;
const float GROUND_DAMPING = 250.0f;

// The tyre as a sphere against a set.
const float TYRE_FRICTION = 1.0f;
const float TYRE_SPRING = 25000.0f;
const float TYRE_DAMPING = 2500.0f;

// A spring-damper force between two riders' spheres never exceeds this, so
// that one deep overlap cannot fling a bike across the track.
const float SPRING_FORCE_LIMIT = 1000.0f;

const int SOFT_MODE = dContactSoftERP | dContactSoftCFM | dContactApprox1_1 | dContactApprox1_2;

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

bool finite3(const dReal v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

float dot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void copy3(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

// The contact of everything here: soft, with the friction pyramid and one mu.
void soft_contact(dContact* c, float mu, float k, float damping, const float point[3], const float normal[3],
                  float depth)
{
    std::memset(c, 0, sizeof *c);
    float erp, cfm;
    contact_soft_erp_cfm(k, damping, g_settings.step_length, &erp, &cfm);
    c->surface.mode = SOFT_MODE;
    c->surface.mu = mu;
    c->surface.soft_erp = erp;
    c->surface.soft_cfm = cfm;
    for (int k3 = 0; k3 < 3; k3++) {
        c->geom.pos[k3] = point[k3];
        c->geom.normal[k3] = normal[k3];
    }
    c->geom.depth = depth;
}

// The physics library aborts the program on a NaN: a contact with any value
// that is not finite is dropped here, the one place joints are made.
void add_joint(const dContact* c, dBodyID body1, dBodyID body2)
{
    const dSurfaceParameters& s = c->surface;
    if (!std::isfinite(s.mu) || !std::isfinite(s.mu2) || !std::isfinite(s.soft_erp) || !std::isfinite(s.soft_cfm) ||
        !finite3(c->geom.pos) || !finite3(c->geom.normal) || !std::isfinite(c->geom.depth) || !finite3(c->fdir1))
        return;
    dJointID joint = dJointCreateContact(physics_world, contact_joint_group, c);
    dJointAttach(joint, body1, body2);
}

void point_velocity(dBodyID body, const float point[3], float out[3])
{
    if (!body) {
        out[0] = out[1] = out[2] = 0.0f;
        return;
    }
    dVector3 v;
    dBodyGetPointVel(body, point[0], point[1], point[2], v);
    for (int k = 0; k < 3; k++)
        out[k] = float(v[k]);
}

// A joint against the static world for a sphere on the ground.
void ground_joint(dBodyID body, float mu, const float point[3], const float normal[3], float depth)
{
    dContact c;
    soft_contact(&c, mu, GROUND_SPRING, GROUND_DAMPING, point, normal, depth);
    add_joint(&c, body, nullptr);
}

// Clamped to the limit. A contact only ever pushes: parts coming apart
// faster than their overlap springs them are let go, not drawn back
// together by the damping, which would hold two riders to each other. A
// force that is not a number is no force.
float spring_clamp(float f)
{
    if (!(f > 0.0f))
        return 0.0f;
    return f > SPRING_FORCE_LIMIT ? SPRING_FORCE_LIMIT : f;
}

void push(dBodyID body, float f, const float n[3], const float point[3])
{
    if (!body || !dBodyIsEnabled(body) || !finite3(point) || !finite3(n))
        return;
    dBodyAddForceAtPos(body, f * n[0], f * n[1], f * n[2], point[0], point[1], point[2]);
}

float min2(float a, float b)
{
    return b < a ? b : a;
}

// Far more than the rounding of a placed sphere's centre (a float of a few
// thousand feet) and of the overlap test's sums.
const float CLEAR_MARGIN = 1.0f / 64.0f;

// The box around every sphere of a placed set, radii taken as their size.
struct sphere_box {
    float lo[3], hi[3];
};

// Grows the box by the sphere: a side moves only for a sphere beyond it,
// so a sphere that is not a number stays out. Without a branch: which
// spheres widen a box is anyone's guess.
void box_grow(sphere_box& box, const sphere& s)
{
    const float c[3] = {s.x, s.y, s.z};
    const float r = std::fabs(s.radius);
    for (int k = 0; k < 3; k++) {
        box.lo[k] = std::min(box.lo[k], c[k] - r);
        box.hi[k] = std::max(box.hi[k], c[k] + r);
    }
}

void box_empty(sphere_box* box)
{
    for (int k = 0; k < 3; k++) {
        box->lo[k] = INFINITY;
        box->hi[k] = -INFINITY;
    }
}

// The placement memory: per set, the pose it was last placed at while the
// memory is open, and the box around its spheres there. Entries belong to
// the generation that opened them; a full table remembers nothing more.
struct placement {
    const sphere_set* set;
    uint32_t generation;
    bool placed;
    float pose[12];  // position, then rotation
    sphere_box box;
};

const int PLACEMENTS = 4096;  // a power of two, well above 160 riders' sets
const int PLACEMENT_PROBES = 16;
placement g_placements[PLACEMENTS];
uint32_t g_generation = 0;
bool g_remembering = false;

// The set's entry, a free one for it, or null when the memory is closed or
// its neighbourhood of the table is full.
placement* placement_of(const sphere_set* set)
{
    if (!g_remembering)
        return nullptr;
    size_t h = size_t(reinterpret_cast<uintptr_t>(set) >> 4) * 2654435761u;
    for (int k = 0; k < PLACEMENT_PROBES; k++) {
        placement& e = g_placements[(h + size_t(k)) & (PLACEMENTS - 1)];
        if (e.generation != g_generation) {
            e = {set, g_generation, false, {}, {}};
            return &e;
        }
        if (e.set == set)
            return &e;
    }
    return nullptr;
}

void pose_of(const float position[3], const float rotation[9], float pose[12])
{
    std::memcpy(pose, position, 3 * sizeof(float));
    std::memcpy(pose + 3, rotation, 9 * sizeof(float));
}

// contact_shape_place with the set's entry in the memory already looked up.
// With an entry, the box is taken on the way, while each sphere is at hand.
int place(sphere_set* set, const float position[3], const float rotation[9], placement* e)
{
    const sphere_set* src = set->source;
    if (!src)
        return 0;
    float pose[12];
    if (e) {
        pose_of(position, rotation, pose);
        // The same pose to the bit would put every sphere where it stands.
        if (e->placed && std::memcmp(pose, e->pose, sizeof pose) == 0)
            return 1;
    }
    sphere_box box;
    int count = set->count < src->count ? set->count : src->count;
    // The three rows at once, lane k for row k: each lane takes the same
    // single-precision steps in the same order as the row alone,
    // ((r0 x + r1 y) + r2 z) + p, and the box grows as box_grow grows it.
    const float* r = rotation;
    const __m128 column[3] = {_mm_setr_ps(r[0], r[3], r[6], 0.0f), _mm_setr_ps(r[1], r[4], r[7], 0.0f),
                              _mm_setr_ps(r[2], r[5], r[8], 0.0f)};
    const __m128 shift = _mm_setr_ps(position[0], position[1], position[2], 0.0f);
    __m128 lo = _mm_set1_ps(INFINITY), hi = _mm_set1_ps(-INFINITY);
    for (int i = 0; i < count; i++) {
        const sphere& local = src->spheres[i];
        sphere& world = set->spheres[i];
        __m128 c = _mm_mul_ps(column[0], _mm_set1_ps(local.x));
        c = _mm_add_ps(c, _mm_mul_ps(column[1], _mm_set1_ps(local.y)));
        c = _mm_add_ps(c, _mm_mul_ps(column[2], _mm_set1_ps(local.z)));
        c = _mm_add_ps(c, shift);
        float placed[4];
        _mm_storeu_ps(placed, c);
        world.x = placed[0];
        world.y = placed[1];
        world.z = placed[2];
        if (e) {
            // min(lo, v) is v < lo ? v : lo, as _mm_min_ps(v, lo) takes it.
            const __m128 size = _mm_set1_ps(std::fabs(world.radius));
            lo = _mm_min_ps(_mm_sub_ps(c, size), lo);
            hi = _mm_max_ps(_mm_add_ps(c, size), hi);
        }
    }
    if (e) {
        float lanes[2][4];
        _mm_storeu_ps(lanes[0], lo);
        _mm_storeu_ps(lanes[1], hi);
        std::memcpy(box.lo, lanes[0], sizeof box.lo);
        std::memcpy(box.hi, lanes[1], sizeof box.hi);
        // Spheres beyond the source's count stay where they were, and in
        // the box.
        for (int i = count; i < set->count; i++)
            box_grow(box, set->spheres[i]);
        e->box = box;
        std::memcpy(e->pose, pose, sizeof pose);
        e->placed = true;
    }
    return 1;
}

// Places the set as contact_shape_place does and boxes it on the way.
// Spheres that are not numbers overlap nothing and stay out of the box.
int place_boxed(sphere_set* set, const float position[3], const float rotation[9], sphere_box* box)
{
    box_empty(box);
    placement* e = set->source ? placement_of(set) : nullptr;
    if (!place(set, position, rotation, e))
        return 0;
    if (e) {
        *box = e->box;
        return 1;
    }
    sphere_box grown = *box;
    for (int i = 0; i < set->count; i++)
        box_grow(grown, set->spheres[i]);
    *box = grown;
    return 1;
}

// Whether the sphere stays clear of the box on some axis: then it overlaps
// none of the box's spheres (two spheres overlap only closer than their
// radii together). A sphere that is not a number is never clear.
bool clear_of(const sphere& s, const sphere_box& b)
{
    const float c[3] = {s.x, s.y, s.z};
    float r = std::fabs(s.radius) + CLEAR_MARGIN;
    for (int k = 0; k < 3; k++)
        if (c[k] + r < b.lo[k] || c[k] - r > b.hi[k])
            return true;
    return false;
}

// Whether the boxes stay apart on some axis by more than the rounding of
// their sums: then no sphere of the one comes near the other's box.
bool boxes_apart(const sphere_box& x, const sphere_box& y)
{
    for (int k = 0; k < 3; k++)
        if (x.hi[k] + CLEAR_MARGIN < y.lo[k] || x.lo[k] - CLEAR_MARGIN > y.hi[k])
            return true;
    return false;
}

// Whether the ground under the square from (x0, z0) to (x1, z1) lies below
// `floor` at every corner of its cells; false for a square over more than a
// few cells, which is left to the searches themselves.
bool ground_below(const terrain* t, float x0, float z0, float x1, float z1, float floor)
{
    const int MAX_CELLS = 64;
    contact_window w = contact_search_box(t, x0, z0, x1, z1);
    if (!(w.i1 - w.i0 < MAX_CELLS && w.j1 - w.j0 < MAX_CELLS))
        return false;
    return contact_window_below(t, w, floor);
}

// Whether no sphere of the placed set can reach the ground: every corner
// under the box around all their search squares lies below the lowest of
// them, so each sphere's own search would pass its window by. Spheres that
// are not numbers touch nothing and are left out; a set spread over more
// than a few cells is left to the spheres one by one.
bool clear_of_ground(const sphere_set* set, const terrain* t)
{
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY}, bottom = INFINITY;
    for (int i = 0; i < set->count; i++) {
        const sphere& s = set->spheres[i];
        const float c[3] = {s.x, s.y, s.z};
        if (!finite3(c) || !std::isfinite(s.radius))
            continue;
        const float r = std::fabs(s.radius);
        const float square[2][2] = {{c[0] - r, c[0] + r}, {c[2] - r, c[2] + r}};
        for (int k = 0; k < 2; k++) {
            lo[k] = min2(lo[k], square[k][0]);
            if (square[k][1] > hi[k])
                hi[k] = square[k][1];
        }
        bottom = min2(bottom, c[1] - (s.radius > 0.0f ? s.radius : 0.0f));
    }
    if (!(bottom < INFINITY))
        return false;
    return ground_below(t, lo[0], lo[1], hi[0], hi[1], bottom);
}

// Whether every side of the box but the top is a number: a box left
// empty, or grown by a sphere beyond all size, is no floor to go by.
bool box_all_numbers(const sphere_box& box)
{
    const float edges[5] = {box.lo[0], box.lo[2], box.hi[0], box.hi[2], box.lo[1]};
    for (float v : edges)
        if (!std::isfinite(v))
            return false;
    return true;
}

// Whether the set, its placed spheres inside the box, is clear of the
// ground: the window under the box holds every sphere's own window, and the
// box's floor lies at or below every sphere's own bottom, so where the
// ground under the box lies below its floor each sphere's search passes its
// window by. False for a box that spreads over more than a few cells.
bool box_clear_of_ground(const sphere_box& box, const terrain* t)
{
    return ground_below(t, box.lo[0], box.lo[2], box.hi[0], box.hi[2], box.lo[1]);
}

}  // namespace

void contact_body_pose(dBodyID body, float position[3], float rotation[9])
{
    const dReal* p = dBodyGetPosition(body);
    const dReal* m = dBodyGetRotation(body);  // rows of four
    for (int row = 0; row < 3; row++) {
        position[row] = float(p[row]);
        for (int col = 0; col < 3; col++)
            rotation[3 * row + col] = float(m[4 * row + col]);
    }
}

void contact_placements_remember(int on)
{
    g_remembering = on != 0;
    // A new generation forgets every entry; after the count wraps, the
    // table is emptied so that no entry of long ago passes for a new one.
    if (g_remembering && ++g_generation == 0) {
        std::memset(g_placements, 0, sizeof g_placements);
        g_generation = 1;
    }
}

int contact_shape_place(sphere_set* set, const float position[3], const float rotation[9])
{
    return place(set, position, rotation, set->source ? placement_of(set) : nullptr);
}

int contact_shape_place_box(sphere_set* set, const float position[3], const float rotation[9], float lo[3], float hi[3])
{
    sphere_box box;
    const int placed = place_boxed(set, position, rotation, &box);
    std::memcpy(lo, box.lo, sizeof box.lo);
    std::memcpy(hi, box.hi, sizeof box.hi);
    return placed;
}

int contact_sphere_terrain_find(const terrain* t, const float centre[3], float radius, float point[3], float normal[3],
                                float* depth)
{
    if (!finite3(centre) || !std::isfinite(radius))
        return 0;
    contact_window w;
    // Most spheres of a bike and rider ride well above the ground.
    const float bottom = centre[1] - (radius > 0.0f ? radius : 0.0f);
    if (!contact_ground_window(t, centre[0], centre[2], radius, bottom, &w))
        return 0;
    float best_point[3], best_normal[3];
    float best = contact_window_deepest(
        t, w, bottom,
        [&](float p[3], float n[3], const float* tri, float) {
            return contact_sphere_triangle(p, n, centre, radius, tri);
        },
        best_point, best_normal);
    if (!std::isfinite(best))
        return 0;
    return contact_deepest_give(best, best_point, best_normal, point, normal, depth);
}

int contact_shape_terrain(sphere_set* set, dBodyID body, const float position[3], const float rotation[9],
                          const terrain* t)
{
    placement* e = set->source ? placement_of(set) : nullptr;
    if (!place(set, position, rotation, e))
        return 0;
    // With the memory open the box around the spheres is at hand: the same
    // window and floor as the spheres give one by one, for spheres that are
    // all numbers (each test only ever spares searches that find nothing).
    const bool clear = e && box_all_numbers(e->box) ? box_clear_of_ground(e->box, t) : clear_of_ground(set, t);
    if (clear)
        return 0;
    int result = 0;
    for (int i = 0; i < set->count; i++) {
        const sphere& s = set->spheres[i];
        const float centre[3] = {s.x, s.y, s.z};
        float point[3], normal[3], depth;
        if (!contact_sphere_terrain_find(t, centre, s.radius, point, normal, &depth))
            continue;
        result = 1;
        if (body)
            ground_joint(body, s.friction, point, normal, depth);
    }
    return result;
}

int contact_sphere_overlap(const sphere* a, const sphere* b, float point[3], float normal[3], float* depth)
{
    const float g[3] = {b->x - a->x, b->y - a->y, b->z - a->z};
    float s = a->radius + b->radius;
    float g2 = dot3(g, g);
    // Also turns away centres or radii that are not numbers, and a sphere
    // of endless size, whose touch has no depth to give.
    if (!(g2 < s * s) || !std::isfinite(s))
        return 0;
    float L = std::sqrt(g2);
    if (!(g2 >= FLT_MIN)) {
        // Coincident centres: any direction separates them as well as any
        // other, and up is the one that lifts a part off whatever it sank
        // into.
        normal[0] = 0.0f;
        normal[1] = 1.0f;
        normal[2] = 0.0f;
        point[0] = a->x;
        point[1] = a->y;
        point[2] = a->z;
        *depth = s;
        return 1;
    }
    float d = s - L;
    float along = (a->radius - d / 2.0f) / L;
    for (int k = 0; k < 3; k++)
        normal[k] = g[k] / L;
    point[0] = a->x + g[0] * along;
    point[1] = a->y + g[1] * along;
    point[2] = a->z + g[2] * along;
    *depth = d;
    return 1;
}

int contact_sphere_pair(const sphere* a, dBodyID body_a, const sphere* b, dBodyID body_b, int mode,
                        contact_record* record)
{
    float point[3], n[3], depth;
    if (!contact_sphere_overlap(a, b, point, n, &depth))
        return 0;
    if (!body_a && !body_b)
        return 1;
    if (record) {
        copy3(record->point, point);
        point_velocity(body_a, point, record->point_velocity);
        copy3(record->normal, n);
        record->depth = depth;
        std::memset(&record->feedback, 0, sizeof record->feedback);
    }
    if (mode == CONTACT_MODE_DETECT)
        return 1;
    float mu = min2(a->friction, b->friction);
    float k = min2(a->stiffness, b->stiffness);
    float c = min2(a->damping, b->damping);
    if (mode == CONTACT_MODE_JOINT || mode == CONTACT_MODE_SLIDE) {
        dContact contact;
        soft_contact(&contact, mode == CONTACT_MODE_SLIDE ? 0.0f : mu, k, c, point, n, depth);
        add_joint(&contact, body_b, body_a);
        return 1;
    }
    float va[3], vb[3];
    point_velocity(body_a, point, va);
    point_velocity(body_b, point, vb);
    const float dv[3] = {va[0] - vb[0], va[1] - vb[1], va[2] - vb[2]};
    float f = spring_clamp(k * depth + c * dot3(dv, n));
    push(body_b, f, n, point);
    push(body_a, -f, n, point);
    return 1;
}

int contact_shape_shape(sphere_set* a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                        sphere_set* b, dBodyID body_b, const float position_b[3], const float rotation_b[9], int mode)
{
    const float d[3] = {position_b[0] - position_a[0], position_b[1] - position_a[1], position_b[2] - position_a[2]};
    float reach = a->bound + b->bound;
    if (!(dot3(d, d) < reach * reach))
        return 0;
    if (!a->source || !b->source)
        return 0;
    // Sets whose bounds just meet share few spheres near each other, often
    // none: the rest of a is passed by whole. A rider's set meets several
    // others at one pose in the rider pairs, where its box is remembered.
    sphere_box around_a, around_b;
    place_boxed(a, position_a, rotation_a, &around_a);
    place_boxed(b, position_b, rotation_b, &around_b);
    if (boxes_apart(around_a, around_b))
        return 0;
    int result = 0;
    for (int i = 0; i < a->count; i++) {
        if (clear_of(a->spheres[i], around_b))
            continue;
        for (int j = 0; j < b->count; j++)
            result |= contact_sphere_pair(&a->spheres[i], body_a, &b->spheres[j], body_b, mode, nullptr);
    }
    return result;
}

int contact_wheel_shape(sphere_set* set, dBodyID body, const float position[3], const float rotation[9],
                        wheel_contact* wc, int mode)
{
    dBodyID wheel = wc->body;
    const dReal* p = dBodyGetPosition(wheel);
    const float W[3] = {float(p[0]), float(p[1]), float(p[2])};
    const float d[3] = {W[0] - position[0], W[1] - position[1], W[2] - position[2]};
    float reach = wc->tube_radius + wc->ring_radius + set->bound;
    if (!(dot3(d, d) < reach * reach))
        return 0;
    dVector3 tip;
    dBodyGetRelPointPos(wheel, wc->axle[0], wc->axle[1], wc->axle[2], tip);
    const float a[3] = {float(tip[0] - p[0]), float(tip[1] - p[1]), float(tip[2] - p[2])};
    if (!contact_shape_place(set, position, rotation))
        return 0;

    // The tyre sphere sits on the ring, in the wheel's plane and at the
    // ring's radius from the centre: a sphere further from either than the
    // two radii together cannot meet it.
    const float axle_length = std::sqrt(dot3(a, a));
    int result = 0;
    float best = 0.0f;
    contact_record kept, scratch;
    for (int j = 0; j < set->count; j++) {
        const sphere& s = set->spheres[j];
        const float centre[3] = {s.x, s.y, s.z};
        const float g[3] = {centre[0] - W[0], centre[1] - W[1], centre[2] - W[2]};
        const float touch = std::fabs(wc->tube_radius) + std::fabs(s.radius) + CLEAR_MARGIN;
        const float outer = std::fabs(wc->ring_radius) + touch;
        if (dot3(g, g) > outer * outer || std::fabs(dot3(g, a)) > touch * axle_length)
            continue;
        float P[3];
        contact_ring_nearest_point(P, W, a, wc->ring_radius, centre);
        const sphere tyre = {P[0], P[1], P[2], wc->tube_radius, TYRE_FRICTION, TYRE_SPRING, TYRE_DAMPING};
        if (!contact_sphere_pair(&tyre, wheel, &s, body, mode, &scratch))
            continue;
        result = 1;
        if (scratch.depth > best) {
            best = scratch.depth;
            kept = scratch;
        }
    }
    if (best > 0.0f && wc->depth == 0.0f) {
        copy3(wc->point, kept.point);
        copy3(wc->point_velocity, kept.point_velocity);
        copy3(wc->normal, kept.normal);
        wc->depth = kept.depth;
        wc->feedback = kept.feedback;
    }
    return result;
}

int contact_sphere_terrain(const terrain* t, const float centre[3], float radius, float friction, dBodyID body)
{
    float point[3], normal[3], depth;
    if (!contact_sphere_terrain_find(t, centre, radius, point, normal, &depth))
        return 0;
    if (body)
        ground_joint(body, friction, point, normal, depth);
    return 1;
}

int contact_sphere_terrain_dir(const terrain* t, const float centre[3], float radius, float friction, float friction2,
                               const float direction[3], dBodyID body)
{
    float point[3], n[3], depth;
    if (!contact_sphere_terrain_find(t, centre, radius, point, n, &depth))
        return 0;
    if (!body)
        return 1;
    dContact c;
    soft_contact(&c, friction, GROUND_SPRING, GROUND_DAMPING, point, n, depth);
    const float f[3] = {n[1] * direction[2] - n[2] * direction[1], n[2] * direction[0] - n[0] * direction[2],
                        n[0] * direction[1] - n[1] * direction[0]};
    float f2 = dot3(f, f);
    // A square too small to take the root of leaves no direction to give.
    if (f2 >= FLT_MIN && std::isfinite(f2)) {
        float inv = 1.0f / std::sqrt(f2);
        c.surface.mode |= dContactMu2 | dContactFDir1;
        c.surface.mu2 = friction2;
        for (int k = 0; k < 3; k++)
            c.fdir1[k] = f[k] * inv;
    }
    add_joint(&c, body, nullptr);
    return 1;
}
