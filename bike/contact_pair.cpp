#include "bike/contact_pair.h"

#include "bike/contact_rider.h"
#include "bike/contact_set.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/shape.h"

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
float distance_above(const dReal* p, const dReal* q)
{
    return float(std::fabs(p[0] - q[0]) + std::fabs(p[1] - q[1]) + std::fabs(p[2] - q[2]));
}

// How far from its frame's centre any part of the rider can reach (or a
// little more): every set within its bound of its body, each tyre within
// ring plus tube of its wheel's centre.
float rider_reach(const rider* r)
{
    const dReal* centre = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    struct part {
        const sphere_set* set;
        int body;
    };
    const part parts[] = {
        {r->front_wheel_shape, RIDER_BODY_FRONT_WHEEL},
        {r->rear_wheel_shape, RIDER_BODY_REAR_WHEEL},
        {r->frame_shape, RIDER_BODY_FRAME},
        {r->fork_upper_shape, RIDER_BODY_FORK_UPPER},
        {r->fork_lower_shape, RIDER_BODY_FORK_LOWER},
        {r->swingarm_shape, RIDER_BODY_SWINGARM},
        {r->rider_shape, RIDER_BODY_RIDER},
    };
    float reach = 0.0f;
    for (const part& p : parts) {
        if (!p.set)
            continue;
        float d = distance_above(dBodyGetPosition(r->body[p.body]), centre) + p.set->bound;
        if (!(d <= reach))
            reach = d;
    }
    const wheel_contact* tyres[] = {&r->front_contact, &r->rear_contact};
    for (const wheel_contact* w : tyres) {
        float d = distance_above(dBodyGetPosition(w->body), centre) + w->ring_radius + w->tube_radius;
        if (!(d <= reach))
            reach = d;
    }
    return reach;
}

// Riders standing apart are the common case: one test of the whole riders
// spares the 49 part tests that would all fail.
bool riders_apart(const rider* a, float reach_a, const rider* b, float reach_b)
{
    const dReal* p = dBodyGetPosition(a->body[RIDER_BODY_FRAME]);
    const dReal* q = dBodyGetPosition(b->body[RIDER_BODY_FRAME]);
    float d[3] = {float(p[0] - q[0]), float(p[1] - q[1]), float(p[2] - q[2])};
    float gap2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    float reach = reach_a + reach_b + REACH_SLACK;
    // Written so that positions or sizes that are not numbers go on to the
    // part tests, which turn them away one by one.
    return gap2 >= reach * reach;
}

// The pair test of riders known not to stand apart.
void meet(const contact_pair_rider* pa, const contact_pair_rider* pb, int guard)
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
        if (!p.set)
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
    for (int b = 0; b < RIDER_BODIES; b++)
        contact_body_pose(r->body[b], out->position[b], out->rotation[b]);
    out->reach = rider_reach(r);
}

void contact_pair_meet(const contact_pair_rider* a, const contact_pair_rider* b, int guard)
{
    if (!riders_apart(a->r, a->reach, b->r, b->reach))
        meet(a, b, guard);
}

void contact_rider_rider(rider* a, rider* b, int guard)
{
    if (riders_apart(a, rider_reach(a), b, rider_reach(b)))
        return;
    contact_pair_rider pa, pb;
    contact_pair_prepare(a, &pa);
    contact_pair_prepare(b, &pb);
    meet(&pa, &pb, guard);
}
