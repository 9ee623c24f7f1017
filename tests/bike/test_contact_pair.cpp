// Two generated riders meeting in the air above the ground: joints for the
// first touch of a tick, springs for every later one, the guard of an
// online race, and the collision timer of a head-on touch and of a ram.
#include "bike/contact_pair.h"
#include "bike/contact_rider.h"
#include "rider_contact_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Joints from any body of a to any body of b.
int joints_between(const rider* a, const rider* b)
{
    int n = 0;
    for (dBodyID x : a->body)
        for (dBodyID y : b->body)
            n += contacts_between(x, y);
    return n;
}

// The largest force on any body of the rider.
double largest_force(const rider* r)
{
    double most = 0;
    for (dBodyID body : r->body) {
        const dReal* f = dBodyGetForce(body);
        double m = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        EXPECT_TRUE(std::isfinite(m));
        most = std::fmax(most, m);
    }
    return most;
}

void set_speed(rider* r, float v)
{
    for (dBodyID body : r->body)
        dBodySetLinearVel(body, 0, 0, -v);
}

void clear_forces(rider* r)
{
    for (dBodyID body : r->body) {
        dBodySetForce(body, 0, 0, 0);
        dBodySetTorque(body, 0, 0, 0);
    }
}

}  // namespace

class RiderPair : public RiderContact {
protected:
    // A rider 3 ft clear of the ground, turned about y by `heading` (0
    // faces -z) with its frame's centre over (x, z).
    rider* rider_turned(float x, float z, float heading)
    {
        rider* r = rider_at(0, 0, -3.0f);
        const dReal* p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        float lift = float(p[1]);
        rider_reset(r);
        rider_rotate(r, 0, 1, 0, heading);
        p = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
        rider_translate(r, x - float(p[0]), lift - float(p[1]), z - float(p[2]));
        return r;
    }

    // Moves b along (dx, dz) in steps of 0.02 ft until one of a's parts
    // (the set on `body`) detects b, then 0.04 ft further in.
    static void close_in(rider* a, sphere_set* set, int body, rider* b, float dx, float dz)
    {
        for (int step = 0; step < 1000; step++) {
            float p[3], rot[9];
            contact_body_pose(a->body[body], p, rot);
            if (contact_rider_shape(b, set, a->body[body], p, rot, CONTACT_MODE_DETECT, 0)) {
                rider_translate(b, 2 * dx, 0, 2 * dz);
                return;
            }
            rider_translate(b, dx, 0, dz);
        }
        ADD_FAILURE() << "never touched";
    }

    // The pair test of a against b as they stand, then every part of a
    // tested against b: the same joints between each two of their bodies.
    // Returns how many the parts made, and whether the riders' parts come
    // near each other.
    static int expect_joints_of_every_part(rider* a, rider* b, const std::string& where, bool* near = nullptr)
    {
        struct part {
            sphere_set* set;
            int body;
        };
        const part parts[] = {
            {a->front_wheel_shape, RIDER_BODY_FRONT_WHEEL},
            {a->rear_wheel_shape, RIDER_BODY_REAR_WHEEL},
            {a->frame_shape, RIDER_BODY_FRAME},
            {a->fork_upper_shape, RIDER_BODY_FORK_UPPER},
            {a->fork_lower_shape, RIDER_BODY_FORK_LOWER},
            {a->swingarm_shape, RIDER_BODY_SWINGARM},
            {a->rider_shape, RIDER_BODY_RIDER},
        };
        auto joints = [&](int out[RIDER_BODIES][RIDER_BODIES]) {
            for (int i = 0; i < RIDER_BODIES; i++)
                for (int j = 0; j < RIDER_BODIES; j++)
                    out[i][j] = contacts_between(a->body[i], b->body[j]);
            dJointGroupEmpty(contact_joint_group);
        };
        contact_pair_rider pa, pb;
        contact_pair_prepare(a, &pa);
        contact_pair_prepare(b, &pb);
        if (near)
            *near = contact_pair_reach(&pa, &pb) != 0;
        contact_pair_meet(&pa, &pb, 0);
        int met[RIDER_BODIES][RIDER_BODIES], every[RIDER_BODIES][RIDER_BODIES];
        joints(met);
        for (const part& q : parts) {
            float position[3], rotation[9];
            contact_body_pose(a->body[q.body], position, rotation);
            contact_rider_shape(b, q.set, a->body[q.body], position, rotation, CONTACT_MODE_SLIDE, 0);
        }
        joints(every);
        int total = 0;
        for (int i = 0; i < RIDER_BODIES; i++)
            for (int j = 0; j < RIDER_BODIES; j++) {
                EXPECT_EQ(met[i][j], every[i][j]) << where << ", a's body " << i << ", b's " << j;
                total += every[i][j];
            }
        return total;
    }
};

TEST_F(RiderPair, TheFirstTouchOfATickJoinsAndLaterOnesPush)
{
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID + 0.8f, MID, 0);
    rider* c = rider_turned(MID - 0.8f, MID, 0);
    for (rider* r : {a, b, c})
        for (int k = 0; k < 4; k++)
            r->picked_ids[k] = k + 1;
    g_race.tick = 50;

    contact_rider_rider(a, b, 0);
    EXPECT_GT(joints_between(a, b), 0);
    EXPECT_EQ(largest_force(a), 0);
    EXPECT_EQ(largest_force(b), 0);
    for (rider* r : {a, b}) {
        EXPECT_EQ(r->rider_contact_tick, 50);
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(r->picked_ids[k], 0) << "a run with a rider contact earns no line credit";
    }
    EXPECT_EQ(c->rider_contact_tick, -1);
    EXPECT_EQ(c->picked_ids[0], 1);

    // c touches a, who touched b earlier in this tick: springs.
    contact_rider_rider(a, c, 0);
    EXPECT_EQ(joints_between(a, c), 0);
    EXPECT_EQ(joints_between(c, a), 0);
    double push = largest_force(c);
    EXPECT_GT(push, 0);
    EXPECT_GT(largest_force(a), 0);
    EXPECT_EQ(c->rider_contact_tick, 50);
    EXPECT_EQ(c->picked_ids[0], 0);
    // Standing still, a pair pushes with at most its spring's clamp; many
    // pairs on one body add up, but nothing runs away.
    EXPECT_LT(push, 1000.0 * 200);

    // In the next tick the first touch joins again.
    clear_forces(a);
    clear_forces(c);
    g_race.tick = 51;
    contact_rider_rider(c, a, 0);
    EXPECT_GT(joints_between(c, a), 0);
    EXPECT_EQ(largest_force(c), 0);
}

TEST_F(RiderPair, ARiderWithoutSetsTouchesNobody)
{
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID + 0.5f, MID, 0);
    sphere_set** sets[] = {&a->frame_shape, &a->fork_upper_shape,  &a->fork_lower_shape, &a->swingarm_shape,
                           &a->rider_shape, &a->front_wheel_shape, &a->rear_wheel_shape};
    for (sphere_set** s : sets) {
        std::free(*s);
        *s = nullptr;
    }
    contact_rider_rider(a, b, 0);
    EXPECT_EQ(a->rider_contact_tick, -1) << "whatever b has";
    EXPECT_EQ(joints_between(b, a), 0);
}

TEST_F(RiderPair, HeadOnBothRidersDoingTenGetTheShorterTimer)
{
    struct head_on_case {
        const char* what;
        float speed_a, speed_b;
        float timer_a, timer_b;  // before
        float want_a, want_b;
    };
    const head_on_case cases[] = {
        {"both fast", 10, 12, 0, 0, 192, 192},
        {"just below 10 ft/s", 9.9f, 10, 0, 0, 0, 192},
        {"a longer timer is kept", 20, 20, 250, 100, 250, 192},
        {"both slow", 3, 3, 0, 0, 0, 0},
    };
    for (const head_on_case& c : cases) {
        SCOPED_TRACE(c.what);
        rider* a = rider_turned(MID, MID, 0);
        rider* b = rider_turned(MID, MID - 12, float(M_PI));
        close_in(a, a->front_wheel_shape, RIDER_BODY_FRONT_WHEEL, b, 0, 0.02f);
        set_speed(a, c.speed_a);
        set_speed(b, -c.speed_b);
        a->recover_timer = c.timer_a;
        b->recover_timer = c.timer_b;
        g_race.tick++;
        contact_rider_rider(a, b, 0);
        EXPECT_EQ(a->rider_contact_tick, g_race.tick);
        EXPECT_EQ(a->recover_timer, c.want_a);
        EXPECT_EQ(b->recover_timer, c.want_b);
        dJointGroupEmpty(contact_joint_group);
        rider_translate(a, 0, 0, 100);  // out of the way of the next case
        rider_translate(b, 0, 0, 100);
    }
}

// a's front runs into b's side: only a, the rammer, gets the longer timer,
// and only when b is up and moving. Seen from b's side (b as the first
// rider), the same touch gives the second rider the timer.
TEST_F(RiderPair, OnlyTheRammerGetsTheLongerTimer)
{
    struct ram_case {
        const char* what;
        float speed_a, speed_b;
        int32_t crashed_b;
        float want_a;
    };
    const ram_case cases[] = {
        {"a ram", 10, 5, 0, 256},
        {"into a crashed rider", 10, 5, 100, 0},
        {"into one slower than 5 ft/s", 10, 4.9f, 0, 0},
        {"by one slower than 10 ft/s", 9.9f, 5, 0, 0},
    };
    for (int order = 0; order < 2; order++)
        for (const ram_case& c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(order ? "b first" : "a first");
            rider* a = rider_turned(MID, MID, 0);
            rider* b = rider_turned(MID, MID - 10, float(M_PI / 2));
            close_in(a, a->front_wheel_shape, RIDER_BODY_FRONT_WHEEL, b, 0, 0.02f);
            set_speed(a, c.speed_a);
            set_speed(b, c.speed_b);
            b->crash_counter = c.crashed_b;
            g_race.tick++;
            if (order == 0)
                contact_rider_rider(a, b, 0);
            else
                contact_rider_rider(b, a, 0);
            EXPECT_EQ(a->recover_timer, c.want_a);
            EXPECT_EQ(b->recover_timer, 0) << "the rider run into gets nothing";
            EXPECT_EQ(b->rider_contact_tick, g_race.tick) << "the touch still counts";
            EXPECT_GT(joints_between(a, b) + joints_between(b, a), 0) << "and still joins them";
            dJointGroupEmpty(contact_joint_group);
            rider_translate(a, 0, 0, 100);
            rider_translate(b, 0, 0, 100);
        }
}

// Online the local rider a is guarded: a's rear meeting a remote rider's
// front is only detected, yet the remote rider who rode into a still gets
// the ram's timer.
TEST_F(RiderPair, TheGuardOnlyDetectsTheRemoteFront)
{
    for (int guard = 0; guard < 2; guard++) {
        SCOPED_TRACE(guard);
        rider* a = rider_turned(MID, MID, 0);
        rider* b = rider_turned(MID, MID + 12, 0);  // behind a, facing the same way
        close_in(a, a->rear_wheel_shape, RIDER_BODY_REAR_WHEEL, b, 0, -0.02f);
        set_speed(a, 5);
        set_speed(b, 10);
        g_race.tick++;
        contact_rider_rider(a, b, guard);
        EXPECT_EQ(b->recover_timer, 256);
        EXPECT_EQ(a->recover_timer, 0);
        EXPECT_EQ(b->rider_contact_tick, g_race.tick);
        if (guard) {
            EXPECT_EQ(joints_between(a, b) + joints_between(b, a), 0) << "detected only";
            EXPECT_EQ(largest_force(a), 0);
            EXPECT_EQ(largest_force(b), 0);
        } else {
            EXPECT_GT(joints_between(a, b) + joints_between(b, a), 0);
        }
        dJointGroupEmpty(contact_joint_group);
        rider_translate(a, 0, 0, 100);
        rider_translate(b, 0, 0, 100);
    }
}

// Online too, the local rider's first touch of a tick joins and a later
// one pushes: the guard changes what acts, not how.
TEST_F(RiderPair, OnlineTheFirstTouchJoinsTooAndLaterOnesPush)
{
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID, MID - 10, float(M_PI / 2));  // a's front into b's side
    close_in(a, a->front_wheel_shape, RIDER_BODY_FRONT_WHEEL, b, 0, 0.02f);
    g_race.tick++;
    contact_rider_rider(a, b, 1);
    int joined = joints_between(a, b) + joints_between(b, a);
    EXPECT_GT(joined, 0) << "contact joints, not springs";
    EXPECT_EQ(largest_force(a), 0);
    EXPECT_EQ(largest_force(b), 0);

    contact_rider_rider(a, b, 1);
    EXPECT_EQ(joints_between(a, b) + joints_between(b, a), joined) << "no more joints in the same tick";
    EXPECT_GT(largest_force(b), 0) << "springs instead";
}

TEST_F(RiderPair, RidersApartDoNothing)
{
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID + 20, MID, 0);
    a->picked_ids[0] = 9;
    contact_rider_rider(a, b, 0);
    contact_rider_rider(b, a, 1);
    EXPECT_EQ(a->rider_contact_tick, -1);
    EXPECT_EQ(a->picked_ids[0], 9);
}

// The pair test passes by parts whose boxes cannot meet: over riders met
// in all manner of poses, near and touching, it makes the very joints that
// testing every part of the one against the other makes.
TEST_F(RiderPair, PassingPartsByChangesNoJoint)
{
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID, MID, 0);
    const float lift = float(dBodyGetPosition(b->body[RIDER_BODY_FRAME])[1]);
    uint32_t seed = 12345;
    auto uniform = [&seed](float lo, float hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * float(seed >> 8) / float(1u << 24);
    };
    int touching = 0, near_apart = 0;
    for (int round = 0; round < 400; round++) {
        const float x = MID + uniform(-3, 3), z = MID + uniform(-5.5f, 5.5f), y = lift + uniform(-0.7f, 0.7f);
        float axis[3] = {uniform(-0.5f, 0.5f), 1, uniform(-0.5f, 0.5f)};
        rider_reset(b);
        rider_rotate(b, axis[0], axis[1], axis[2], uniform(0, 2 * float(M_PI)));
        const dReal* p = dBodyGetPosition(b->body[RIDER_BODY_FRAME]);
        rider_translate(b, x - float(p[0]), y - float(p[1]), z - float(p[2]));
        g_race.tick++;

        bool near = false;
        const int total = expect_joints_of_every_part(a, b, "round " + std::to_string(round), &near);
        touching += total > 0;
        near_apart += near && total == 0;
    }
    // Both kinds of pose are met often.
    EXPECT_GT(touching, 50);
    EXPECT_GT(near_apart, 50);
}

// Touches only just made: b slides into a from apart in steps of 1/256 ft,
// side on (a's sets across the plane of b's tyres), from behind and head on
// (tyre into set), off to one side and at a slant (set into set), and at
// every step the pair test makes the joints that testing every part makes,
// down to touches a few thousandths of a foot deep.
TEST_F(RiderPair, TouchesOnlyJustMadeMakeTheSameJoints)
{
    struct approach {
        float x, z, heading, dx, dz;
    };
    const approach approaches[] = {
        {3.0f, 0.0f, 0.0f, -1.0f, 0.0f},          // side on
        {0.0f, 10.0f, 0.0f, 0.0f, -1.0f},         // from behind
        {0.0f, -10.0f, float(M_PI), 0.0f, 1.0f},  // head on
        {0.9f, 10.0f, 0.0f, 0.0f, -1.0f},         // from behind, off to one side
        {3.0f, 3.0f, 0.5f, -0.6f, -0.8f},         // at a slant
    };
    const float STEP = 1.0f / 256.0f;
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID, MID, 0);
    const float lift = float(dBodyGetPosition(b->body[RIDER_BODY_FRAME])[1]);
    for (const approach& w : approaches) {
        rider_reset(b);
        rider_rotate(b, 0, 1, 0, w.heading);
        const dReal* p = dBodyGetPosition(b->body[RIDER_BODY_FRAME]);
        rider_translate(b, MID + w.x - float(p[0]), lift - float(p[1]), MID + w.z - float(p[2]));
        int touching = 0, first = -1;
        for (int step = 0; step < 4000 && touching < 40; step++) {
            g_race.tick++;
            const std::string where =
                "from (" + std::to_string(w.x) + ", " + std::to_string(w.z) + "), step " + std::to_string(step);
            if (expect_joints_of_every_part(a, b, where) > 0) {
                touching++;
                if (first < 0)
                    first = step;
            }
            rider_translate(b, STEP * w.dx, 0, STEP * w.dz);
        }
        // Started apart, and went on into touching.
        EXPECT_GT(first, 0) << "from (" << w.x << ", " << w.z << ")";
        EXPECT_EQ(touching, 40) << "from (" << w.x << ", " << w.z << ")";
    }
}

// The broad phase's boxes: b slides into a from apart in steps of 1/256 ft
// (side on, from behind, head on, off to one side, at a slant, and tipped
// over), and at every step where the riders' boxes stand apart no part of
// either rider detects any part of the other. Face on, the boxes come to
// overlap only within a few inches of the first touch.
TEST_F(RiderPair, RidersWhoseBoxesStandApartTouchNothing)
{
    struct approach {
        float x, z, heading, tip, dx, dz;
        bool face_on;
    };
    const approach approaches[] = {
        {3.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, true},          // side on
        {0.0f, 10.0f, 0.0f, 0.0f, 0.0f, -1.0f, true},         // from behind
        {0.0f, -10.0f, float(M_PI), 0.0f, 0.0f, 1.0f, true},  // head on
        {0.9f, 10.0f, 0.0f, 0.0f, 0.0f, -1.0f, false},        // from behind, off to one side
        {5.0f, 5.0f, 0.5f, 0.0f, -0.6f, -0.8f, false},        // at a slant
        {6.0f, 1.0f, 0.3f, 1.2f, -1.0f, 0.0f, false},         // tipped over, side on
    };
    const float STEP = 1.0f / 256.0f;
    rider* a = rider_turned(MID, MID, 0);
    rider* b = rider_turned(MID, MID, 0);
    const float lift = float(dBodyGetPosition(b->body[RIDER_BODY_FRAME])[1]);
    auto detects = [](rider* x, rider* y) {
        sphere_set* sets[RIDER_BODIES] = {x->frame_shape,      x->front_wheel_shape, x->rear_wheel_shape,
                                          x->fork_upper_shape, x->fork_lower_shape,  x->swingarm_shape,
                                          x->rider_shape};
        int bits = 0;
        for (int body = 0; body < RIDER_BODIES; body++) {
            float p[3], rot[9];
            contact_body_pose(x->body[body], p, rot);
            bits |= contact_rider_shape(y, sets[body], x->body[body], p, rot, CONTACT_MODE_DETECT, 0);
        }
        return bits;
    };
    for (const approach& w : approaches) {
        rider_reset(b);
        rider_rotate(b, 0, 0, 1, w.tip);
        rider_rotate(b, 0, 1, 0, w.heading);
        const dReal* p = dBodyGetPosition(b->body[RIDER_BODY_FRAME]);
        rider_translate(b, MID + w.x - float(p[0]), lift - float(p[1]), MID + w.z - float(p[2]));
        int first_overlap = -1, first_touch = -1;
        for (int step = 0; step < 4000 && first_touch < 0; step++) {
            contact_pair_rider pa, pb;
            contact_pair_prepare_placed(a, &pa);
            contact_pair_prepare_placed(b, &pb);
            float lo_a[3], hi_a[3], lo_b[3], hi_b[3];
            ASSERT_TRUE(contact_pair_box(&pa, lo_a, hi_a));
            ASSERT_TRUE(contact_pair_box(&pb, lo_b, hi_b));
            bool overlap = true;
            for (int k = 0; k < 3; k++)
                overlap = overlap && lo_a[k] < hi_b[k] && lo_b[k] < hi_a[k];
            const bool touch = detects(a, b) || detects(b, a);
            if (overlap && first_overlap < 0)
                first_overlap = step;
            if (touch)
                first_touch = step;
            EXPECT_TRUE(overlap || !touch) << "from (" << w.x << ", " << w.z << "), step " << step;
            rider_translate(b, STEP * w.dx, 0, STEP * w.dz);
        }
        EXPECT_GT(first_overlap, 0) << "from (" << w.x << ", " << w.z << ")";
        EXPECT_GE(first_touch, first_overlap) << "from (" << w.x << ", " << w.z << ")";
        // An eighth of a foot of margin, and a little more where the
        // touching parts are not the boxes' outermost.
        if (w.face_on) {
            EXPECT_LT(first_touch - first_overlap, 128) << "from (" << w.x << ", " << w.z << ")";
        }
    }
}
