#include "bike/contact_pair.h"

#include "bike/contact_rider.h"
#include "bike/contact_set.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/shape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const float TIMER_SPEED = 10.0f;  // the rider getting a timer
const float HIT_SPEED = 5.0f;     // the rider run into

// Slack on the whole-rider test below, for rounding: it must never turn
// away a pair that the part tests would find touching.
const float REACH_SLACK = 1.0f;

float frame_speed2(const rider* r)
{
    const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
    float x = float(v[0]), y = float(v[1]), z = float(v[2]);
    return x * x + y * y + z * z;
}

void raise_timer(rider* r, float steps)
{
    // Written so that a timer that is not a number takes the new value too.
    if (!(r->recover_timer >= steps))
        r->recover_timer = steps;
}

// |p - q| or a little more: the sum of the coordinate differences, which
// needs no root and never falls short of the distance.
template <typename T>
float distance_above(const T* p, const T* q)
{
    return float(std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]));
}

float farther(float reach, float d)
{
    return d <= reach ? reach : d;
}

// The wheels' tyres, front then rear, and their bodies.
const int TYRE_BODY[2] = {RIDER_BODY_FRONT_WHEEL, RIDER_BODY_REAR_WHEEL};

const wheel_contact* tyre_of(const rider* r, int k)
{
    return k == 0 ? &r->front_contact : &r->rear_contact;
}

// The sets by body.
void sets_of(const rider* r, sphere_set* sets[RIDER_BODIES])
{
    sets[RIDER_BODY_FRAME] = r->frame_shape;
    sets[RIDER_BODY_FRONT_WHEEL] = r->front_wheel_shape;
    sets[RIDER_BODY_REAR_WHEEL] = r->rear_wheel_shape;
    sets[RIDER_BODY_FORK_UPPER] = r->fork_upper_shape;
    sets[RIDER_BODY_FORK_LOWER] = r->fork_lower_shape;
    sets[RIDER_BODY_SWINGARM] = r->swingarm_shape;
    sets[RIDER_BODY_RIDER] = r->rider_shape;
}

// How far from its frame's centre any part of the rider can reach (or a
// little more): every set within its bound of its body, each tyre within
// ring plus tube of its wheel's centre. A part whose place or size is not a
// number may be passed over: it meets nothing in the part tests.
float rider_reach(const rider* r)
{
    sphere_set* sets[RIDER_BODIES];
    sets_of(r, sets);
    const dReal* at[RIDER_BODIES];
    for (int b = 0; b < RIDER_BODIES; b++)
        at[b] = dBodyGetPosition(r->body[b]);
    const dReal* centre = at[RIDER_BODY_FRAME];
    float reach = 0.0f;
    for (int b = 0; b < RIDER_BODIES; b++)
        if (sets[b])
            reach = farther(reach, distance_above(at[b], centre) + sets[b]->bound);
    for (int k = 0; k < 2; k++) {
        const wheel_contact* w = tyre_of(r, k);
        const dReal* p = w->body == r->body[TYRE_BODY[k]] ? at[TYRE_BODY[k]] : dBodyGetPosition(w->body);
        reach = farther(reach, distance_above(p, centre) + w->ring_radius + w->tube_radius);
    }
    return reach;
}

// Riders standing apart are the common case: one test of the whole riders
// spares the 49 part tests that would all fail.
bool riders_apart(const float p[3], float reach_a, const float q[3], float reach_b)
{
    float d[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
    float gap2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    float reach = reach_a + reach_b + REACH_SLACK;
    // Written so that positions or sizes that are not numbers go on to the
    // part tests, which turn them away one by one.
    return gap2 >= reach * reach;
}

void frame_position(const rider* r, float out[3])
{
    const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    for (int k = 0; k < 3; k++)
        out[k] = float(p[k]);
}

// The sets of the second rider that the first rider's parts meet (the
// wheels' sets are met as tyres), and their bits and the tyres' in a
// result of contact_rider_shape_posed.
const int SECOND_SETS[] = {RIDER_BODY_FRAME, RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER, RIDER_BODY_SWINGARM,
                           RIDER_BODY_RIDER};
const int SECOND_SET_BITS[] = {CONTACT_PART_FRAME, CONTACT_PART_FORK_UPPER, CONTACT_PART_FORK_LOWER,
                               CONTACT_PART_SWINGARM, CONTACT_PART_RIDER};
const int TYRE_BIT[2] = {CONTACT_PART_FRONT_WHEEL, CONTACT_PART_REAR_WHEEL};

// The parts of b (bits as above) that a part of the first rider, its
// set's bound about p, comes near: b's tyres (contact_wheel_shape with the
// part's set) and b's sets (contact_shape_shape with b's set first), by
// the first test of contact_rider_shape_posed's callees. With `any` set,
// only the first of them.
int parts_near(const contact_pair_rider* b, const float p[3], float bound, bool any)
{
    int near = 0;
    for (int k = 0; k < 2; k++)
        if (contact_bounds_meet(p, b->tyre_centre[k], b->tyre_reach[k] + bound)) {
            near |= TYRE_BIT[k];
            if (any)
                return near;
        }
    for (int s = 0; s < 5; s++) {
        const int body = SECOND_SETS[s];
        if (b->set[body] && contact_bounds_meet(b->position[body], p, b->bound[body] + bound)) {
            near |= SECOND_SET_BITS[s];
            if (any)
                return near;
        }
    }
    return near;
}

// Limits of the box: within them a place is a float fine enough and a size
// small enough that the box's margin covers every rounding of the tests.
const float BOX_PLACE_LIMIT = 65536.0f;
const float BOX_SIZE_LIMIT = 1024.0f;
const float BOX_MARGIN = 1.0f / 16.0f;

// Grows the box by the sphere. A sphere whose place or size is not a number
// passes no test and is left out; 0 for one beyond the limits.
int box_add(const float c[3], float radius, float lo[3], float hi[3])
{
    if (std::isnan(radius) || std::isnan(c[0]) || std::isnan(c[1]) || std::isnan(c[2]))
        return 1;
    const float r = std::fabs(radius);
    if (!(r < BOX_SIZE_LIMIT))
        return 0;
    for (int k = 0; k < 3; k++) {
        if (!(std::fabs(c[k]) < BOX_PLACE_LIMIT))
            return 0;
        lo[k] = std::min(lo[k], c[k] - (r + BOX_MARGIN));
        hi[k] = std::max(hi[k], c[k] + (r + BOX_MARGIN));
    }
    return 1;
}

// Grows the box by a set's placed box (set_box). A box empty on some axis
// holds no sphere with a number there, and such a sphere touches nothing:
// it is left out. 0 for a box beyond the limits.
int placed_box_add(const float set_lo[3], const float set_hi[3], float lo[3], float hi[3])
{
    for (int k = 0; k < 3; k++)
        if (!(set_lo[k] <= set_hi[k]))
            return 1;
    for (int k = 0; k < 3; k++)
        if (!(std::fabs(set_lo[k]) < BOX_PLACE_LIMIT && std::fabs(set_hi[k]) < BOX_PLACE_LIMIT &&
              set_hi[k] - set_lo[k] < BOX_SIZE_LIMIT))
            return 0;
    for (int k = 0; k < 3; k++) {
        lo[k] = std::min(lo[k], set_lo[k] - BOX_MARGIN);
        hi[k] = std::max(hi[k], set_hi[k] + BOX_MARGIN);
    }
    return 1;
}

// The slack of the tyre test below: a fixed part four times the margin
// that contact_wheel_shape adds to its reaches (1/64 ft), and a part of the
// size of the numbers summed, far above the rounding of its sums (a few
// parts in ten million).
const float TYRE_SLACK = 1.0f / 16.0f;
const float TYRE_ROUNDING = 1.0f / 65536.0f;
// Twice the margin by which contact_shape_shape wants the placed sets'
// boxes apart before it passes them by.
const float APART_MARGIN = 1.0f / 32.0f;

void endless_box(float lo[3], float hi[3])
{
    for (int k = 0; k < 3; k++) {
        lo[k] = -INFINITY;
        hi[k] = INFINITY;
    }
}

// Places the set at the pose (p, m), as the part tests would (and, in the
// race, once a tick: contact_placements_remember), and writes the box
// around its spheres as contact_shape_shape works it out. Endless for a set
// without a source, which is never placed.
void set_box(sphere_set* set, const float p[3], const float m[9], float lo[3], float hi[3])
{
    if (!contact_shape_place_box(set, p, m, lo, hi))
        endless_box(lo, hi);
}

// Whether the boxes are apart on some axis by more than the margin. Boxes
// written by set_box are the very boxes that contact_shape_shape weighs
// first after placing the sets, apart by more than it asks: it would return
// 0 there, having done nothing but place them. Boxes of no numbers are
// never apart.
bool boxes_apart(const float lo_a[3], const float hi_a[3], const float lo_b[3], const float hi_b[3])
{
    for (int k = 0; k < 3; k++)
        if (hi_a[k] + APART_MARGIN < lo_b[k] || hi_b[k] + APART_MARGIN < lo_a[k])
            return true;
    return false;
}

// The unit axle of the wheel in the world, as contact_wheel_shape finds it
// but for rounding; 0 for an axle too short to say.
void tyre_axle(const wheel_contact* w, float out[3])
{
    const dReal* m = dBodyGetRotation(w->body);  // rows of four
    float a[3];
    for (int k = 0; k < 3; k++)
        a[k] = float(m[4 * k] * w->axle[0] + m[4 * k + 1] * w->axle[1] + m[4 * k + 2] * w->axle[2]);
    const float length = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    for (int k = 0; k < 3; k++)
        out[k] = length > 1e-3f && std::isfinite(length) ? a[k] / length : 0.0f;
}

// Whether no sphere inside the box can meet the tyre: the box lies further
// from the wheel's centre than ring and tube reach, or further from the
// wheel's plane than the tube reaches, by more than the slack. A sphere
// lies whole within the box (it holds the cube around the sphere), so each
// sphere is then further from the centre than contact_wheel_shape's outer
// reach or further from the plane than its touch, by more than the
// rounding of its sums, and it passes every sphere by: no touch, nothing
// written but the set's placing. A box of no numbers is never out of reach.
bool tyre_out_of_reach(const contact_pair_rider* b, int k, const float lo[3], const float hi[3])
{
    const float *centre = b->tyre_centre[k], *axle = b->tyre_axle[k];
    const float ring = std::fabs(b->tyre_ring[k]), tube = std::fabs(b->tyre_tube[k]);
    const float size = std::fabs(centre[0]) + std::fabs(centre[1]) + std::fabs(centre[2]) + ring + tube;
    const float slack = TYRE_SLACK + size * TYRE_ROUNDING;
    float gap2 = 0.0f, along = 0.0f, across = 0.0f, spread = 0.0f;
    for (int c = 0; c < 3; c++) {
        const float below = lo[c] - centre[c], above = centre[c] - hi[c];
        const float out = below > 0.0f ? below : (above > 0.0f ? above : 0.0f);
        gap2 += out * out;
        const float mid = 0.5f * (lo[c] + hi[c]) - centre[c], half = 0.5f * (hi[c] - lo[c]);
        along += mid * axle[c];
        across += std::fabs(axle[c]) * half;
        spread += std::fabs(mid) + half;
    }
    const float reach = ring + tube + slack;
    if (gap2 > reach * reach)
        return true;
    return std::fabs(along) - across > tube + slack + spread * TYRE_ROUNDING;
}

// The box of the rider's set on the body, worked out the first time it is
// asked for.
void box_of(contact_pair_rider* r, int body, const float** lo, const float** hi)
{
    if (!(r->boxed & (1 << body))) {
        set_box(r->set[body], r->position[body], r->rotation[body], r->box_lo[body], r->box_hi[body]);
        r->boxed |= 1 << body;
    }
    *lo = r->box_lo[body];
    *hi = r->box_hi[body];
}

// Of the parts of b that a's set on the body comes near (bits of
// contact_rider_shape_posed), those that its box may meet too; every other
// part's test would find nothing.
int parts_in_reach(contact_pair_rider* a, int body, contact_pair_rider* b, int near)
{
    const float *lo, *hi;
    box_of(a, body, &lo, &hi);
    for (int k = 0; k < 2; k++)
        if ((near & TYRE_BIT[k]) && tyre_out_of_reach(b, k, lo, hi))
            near &= ~TYRE_BIT[k];
    for (int s = 0; s < 5; s++) {
        if (!(near & SECOND_SET_BITS[s]))
            continue;
        const float *other_lo, *other_hi;
        box_of(b, SECOND_SETS[s], &other_lo, &other_hi);
        if (boxes_apart(other_lo, other_hi, lo, hi))
            near &= ~SECOND_SET_BITS[s];
    }
    return near;
}

// The pair test of riders, near[body] the parts of b that a's part on the
// body comes near: every other part would meet nothing.
void meet(contact_pair_rider* pa, contact_pair_rider* pb, int guard, const int near[RIDER_BODIES])
{
    rider *a = pa->r, *b = pb->r;
    int32_t tick = g_race.tick;
    // Worked out for the first part that goes on to its tests: for most
    // pairs none does, and the riders' own records are then never read.
    int q = CONTACT_MODE_SLIDE;
    bool mode_known = false;

    struct part {
        sphere_set* set;
        int body;
        int guard;
        int bit;
    };
    const part parts[] = {
        {pa->set[RIDER_BODY_FRONT_WHEEL], RIDER_BODY_FRONT_WHEEL, 0, CONTACT_PART_FRONT_WHEEL},
        {pa->set[RIDER_BODY_REAR_WHEEL], RIDER_BODY_REAR_WHEEL, guard, CONTACT_PART_REAR_WHEEL},
        {pa->set[RIDER_BODY_FRAME], RIDER_BODY_FRAME, guard, CONTACT_PART_FRAME},
        {pa->set[RIDER_BODY_FORK_UPPER], RIDER_BODY_FORK_UPPER, 0, CONTACT_PART_FORK_UPPER},
        {pa->set[RIDER_BODY_FORK_LOWER], RIDER_BODY_FORK_LOWER, 0, CONTACT_PART_FORK_LOWER},
        {pa->set[RIDER_BODY_SWINGARM], RIDER_BODY_SWINGARM, guard, CONTACT_PART_SWINGARM},
        {pa->set[RIDER_BODY_RIDER], RIDER_BODY_RIDER, guard, CONTACT_PART_RIDER},
    };
    int s = 0, r = 0;
    for (const part& p : parts) {
        if (!p.set || !near[p.body])
            continue;
        const int tested = parts_in_reach(pa, p.body, pb, near[p.body]);
        if (!tested)
            continue;
        // Riders' parts slide on each other: gripping, two riders pressed
        // into each other would move as one.
        if (!mode_known) {
            if (tick == a->rider_contact_tick || tick == b->rider_contact_tick)
                q = CONTACT_MODE_SPRING;
            mode_known = true;
        }
        int h = contact_rider_shape_posed(b, pb->position, pb->rotation, tested, p.set, pa->body[p.body],
                                          pa->position[p.body], pa->rotation[p.body], q, p.guard);
        r |= h;
        if (h)
            s |= p.bit;
    }
    if (!r)
        return;

    float va2 = frame_speed2(a), vb2 = frame_speed2(b);
    const float timer2 = TIMER_SPEED * TIMER_SPEED, hit2 = HIT_SPEED * HIT_SPEED;
    if (s & r & CONTACT_PART_FRONT) {
        if (va2 >= timer2)
            raise_timer(a, RIDER_TIMER_HEAD_ON);
        if (vb2 >= timer2)
            raise_timer(b, RIDER_TIMER_HEAD_ON);
    } else if (s & CONTACT_PART_FRONT) {
        if (b->crash_counter < 1 && vb2 >= hit2 && va2 >= timer2)
            raise_timer(a, RIDER_TIMER_RAM);
    } else if ((r & CONTACT_PART_FRONT) && a->crash_counter < 1) {
        if (va2 >= hit2 && vb2 >= timer2)
            raise_timer(b, RIDER_TIMER_RAM);
    }

    a->rider_contact_tick = tick;
    b->rider_contact_tick = tick;
    std::memset(a->picked_ids, 0, sizeof a->picked_ids);
    std::memset(b->picked_ids, 0, sizeof b->picked_ids);
}

}  // namespace

void contact_pair_prepare(rider* r, contact_pair_rider* out)
{
    out->r = r;
    sets_of(r, out->set);
    for (int b = 0; b < RIDER_BODIES; b++) {
        out->body[b] = r->body[b];
        contact_body_pose(r->body[b], out->position[b], out->rotation[b]);
        out->bound[b] = out->set[b] ? out->set[b]->bound : 0.0f;
    }
    const float* centre = out->position[RIDER_BODY_FRAME];
    float reach = 0.0f;
    for (int b = 0; b < RIDER_BODIES; b++)
        if (out->set[b])
            reach = farther(reach, distance_above(out->position[b], centre) + out->bound[b]);
    for (int k = 0; k < 2; k++) {
        const wheel_contact* w = tyre_of(r, k);
        const dReal* p = dBodyGetPosition(w->body);
        for (int c = 0; c < 3; c++)
            out->tyre_centre[k][c] = float(p[c]);
        // Summed as the tyre's test sums it.
        out->tyre_reach[k] = w->tube_radius + w->ring_radius;
        out->tyre_ring[k] = w->ring_radius;
        out->tyre_tube[k] = w->tube_radius;
        tyre_axle(w, out->tyre_axle[k]);
        reach = farther(reach, distance_above(out->tyre_centre[k], centre) + out->tyre_reach[k]);
    }
    out->reach = reach;
    out->boxed = 0;
}

void contact_pair_prepare_placed(rider* r, contact_pair_rider* out)
{
    contact_pair_prepare(r, out);
    for (int body = 0; body < RIDER_BODIES; body++)
        if (out->set[body]) {
            const float *lo, *hi;
            box_of(out, body, &lo, &hi);
        }
}

int contact_pair_reach(const contact_pair_rider* a, const contact_pair_rider* b)
{
    int reaching = 0;
    for (int body = 0; body < RIDER_BODIES; body++)
        if (a->set[body] && parts_near(b, a->position[body], a->bound[body], true))
            reaching |= 1 << body;
    return reaching;
}

int contact_pair_box(const contact_pair_rider* r, float lo[3], float hi[3])
{
    for (int k = 0; k < 3; k++) {
        lo[k] = INFINITY;
        hi[k] = -INFINITY;
    }
    int fits = 1;
    for (int body = 0; body < RIDER_BODIES; body++)
        if (r->set[body] && r->set[body]->source) {
            // A set without a source is never placed and touches nothing.
            if (!(r->boxed & (1 << body)))
                return 0;
            fits &= placed_box_add(r->box_lo[body], r->box_hi[body], lo, hi);
        }
    for (int k = 0; k < 2; k++)
        fits &= box_add(r->tyre_centre[k], std::fabs(r->tyre_ring[k]) + std::fabs(r->tyre_tube[k]), lo, hi);
    return fits;
}

void contact_pair_meet(contact_pair_rider* a, contact_pair_rider* b, int guard)
{
    if (riders_apart(a->position[RIDER_BODY_FRAME], a->reach, b->position[RIDER_BODY_FRAME], b->reach))
        return;
    int near[RIDER_BODIES], any = 0;
    for (int body = 0; body < RIDER_BODIES; body++) {
        near[body] = a->set[body] ? parts_near(b, a->position[body], a->bound[body], false) : 0;
        any |= near[body];
    }
    // What contact_pair_reach finds, part by part.
    if (any)
        meet(a, b, guard, near);
}

void contact_rider_rider(rider* a, rider* b, int guard)
{
    float pa[3], pb[3];
    frame_position(a, pa);
    frame_position(b, pb);
    if (riders_apart(pa, rider_reach(a), pb, rider_reach(b)))
        return;
    contact_pair_rider ra, rb;
    contact_pair_prepare(a, &ra);
    contact_pair_prepare(b, &rb);
    contact_pair_meet(&ra, &rb, guard);
}
