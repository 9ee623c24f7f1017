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
void sets_of(const rider* r, const sphere_set* sets[RIDER_BODIES])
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
    const sphere_set* sets[RIDER_BODIES];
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
// wheels' sets are met as tyres).
const int SECOND_SETS[] = {RIDER_BODY_FRAME, RIDER_BODY_FORK_UPPER, RIDER_BODY_FORK_LOWER, RIDER_BODY_SWINGARM,
                           RIDER_BODY_RIDER};

// Whether a part of the first rider, its set's bound about p, comes near
// any part of b: b's tyres (contact_wheel_shape with the part's set) and
// b's sets (contact_shape_shape with b's set first), in the terms of
// contact_rider_shape_posed.
bool part_reaches(const contact_pair_rider* b, const float p[3], float bound)
{
    for (int k = 0; k < 2; k++)
        if (contact_bounds_meet(p, b->tyre_centre[k], b->tyre_reach[k] + bound))
            return true;
    for (int body : SECOND_SETS)
        if (b->set[body] && contact_bounds_meet(b->position[body], p, b->bound[body] + bound))
            return true;
    return false;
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

// The pair test of riders of whom the parts in `reaching` (bits by body)
// reach the other: every other part would meet nothing.
void meet(const contact_pair_rider* pa, const contact_pair_rider* pb, int guard, int reaching)
{
    rider *a = pa->r, *b = pb->r;
    int32_t tick = g_race.tick;
    // Riders' parts slide on each other: gripping, two riders pressed into
    // each other would move as one.
    int q = (tick == a->rider_contact_tick || tick == b->rider_contact_tick) ? CONTACT_MODE_SPRING : CONTACT_MODE_SLIDE;

    struct part {
        sphere_set* set;
        int body;
        int guard;
        int bit;
    };
    const part parts[] = {
        {a->front_wheel_shape, RIDER_BODY_FRONT_WHEEL, 0, CONTACT_PART_FRONT_WHEEL},
        {a->rear_wheel_shape, RIDER_BODY_REAR_WHEEL, guard, CONTACT_PART_REAR_WHEEL},
        {a->frame_shape, RIDER_BODY_FRAME, guard, CONTACT_PART_FRAME},
        {a->fork_upper_shape, RIDER_BODY_FORK_UPPER, 0, CONTACT_PART_FORK_UPPER},
        {a->fork_lower_shape, RIDER_BODY_FORK_LOWER, 0, CONTACT_PART_FORK_LOWER},
        {a->swingarm_shape, RIDER_BODY_SWINGARM, guard, CONTACT_PART_SWINGARM},
        {a->rider_shape, RIDER_BODY_RIDER, guard, CONTACT_PART_RIDER},
    };
    int s = 0, r = 0;
    for (const part& p : parts) {
        if (!p.set || !(reaching & (1 << p.body)))
            continue;
        int h = contact_rider_shape_posed(b, pb->position, pb->rotation, p.set, a->body[p.body], pa->position[p.body],
                                          pa->rotation[p.body], q, p.guard);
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
        reach = farther(reach, distance_above(out->tyre_centre[k], centre) + out->tyre_reach[k]);
    }
    out->reach = reach;
}

int contact_pair_reach(const contact_pair_rider* a, const contact_pair_rider* b)
{
    int reaching = 0;
    for (int body = 0; body < RIDER_BODIES; body++)
        if (a->set[body] && part_reaches(b, a->position[body], a->bound[body]))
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
        if (r->set[body])
            fits &= box_add(r->position[body], r->bound[body], lo, hi);
    for (int k = 0; k < 2; k++)
        fits &= box_add(r->tyre_centre[k], r->tyre_reach[k], lo, hi);
    return fits;
}

void contact_pair_meet(const contact_pair_rider* a, const contact_pair_rider* b, int guard)
{
    if (riders_apart(a->position[RIDER_BODY_FRAME], a->reach, b->position[RIDER_BODY_FRAME], b->reach))
        return;
    if (int reaching = contact_pair_reach(a, b))
        meet(a, b, guard, reaching);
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
