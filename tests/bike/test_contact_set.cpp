// Sphere sets in contact with the ground, with each other and with a tyre,
// in each of the three modes, on bodies of their own; and a seeded sweep of
// random and degenerate inputs through every kernel and mode that must
// never leave a non-finite value in a record, a force or a body.
#include "bike/contact_geom.h"
#include "bike/contact_set.h"
#include "bike/contact_wheel.h"
#include "bike/physics_world.h"
#include "bike/rider.h"
#include "core/game_globals.h"
#include "core/shape.h"
#include "physics_fixture.h"
#include "terrain_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

const float INF = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float ORIGIN[3] = {0, 0, 0};
const float SENTINEL = 777.0f;

// A private copy of a set built in code, with its source beside it.
struct test_set {
    std::vector<sphere> local, world;
    sphere_set source{}, copy{};

    explicit test_set(std::vector<sphere> spheres) : local(spheres), world(spheres)
    {
        float bound = 0;
        for (const sphere& s : local)
            bound = std::fmax(bound, std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z) + s.radius);
        source = {const_cast<char*>("test"), int(local.size()), local.data(), nullptr, bound};
        copy = {const_cast<char*>("test"), int(world.size()), world.data(), &source, bound};
    }
    sphere_set* operator->() { return &copy; }
    sphere_set* get() { return &copy; }
};

sphere ball(float x, float y, float z, float radius, float friction = 1, float stiffness = 2500, float damping = 250)
{
    return {x, y, z, radius, friction, stiffness, damping};
}

// Bodies made for one test and destroyed after it, with the contact group
// emptied as the race step empties it.
class ContactSet : public ::testing::Test {
protected:
    std::vector<dBodyID> bodies;

    void SetUp() override { g_settings.step_length = 1.0 / 128; }
    void TearDown() override
    {
        dJointGroupEmpty(contact_joint_group);
        for (dBodyID b : bodies)
            dBodyDestroy(b);
    }
    dBodyID body_at(float x, float y, float z)
    {
        dBodyID b = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 1.0, 0.5);
        dBodySetMass(b, &m);
        dBodySetPosition(b, x, y, z);
        bodies.push_back(b);
        return b;
    }
};

// The contact joints on a body, and how many of them have `other` as their
// second body.
struct joint_count {
    int contacts = 0;
    int with_other = 0;
};

joint_count contacts_of(dBodyID body, dBodyID other)
{
    joint_count n;
    for (int i = 0; i < dBodyGetNumJoints(body); i++) {
        dJointID j = dBodyGetJoint(body, i);
        if (dJointGetType(j) != dJointTypeContact)
            continue;
        n.contacts++;
        dBodyID b0 = dJointGetBody(j, 0), b1 = dJointGetBody(j, 1);
        if ((b0 == body && b1 == other) || (b1 == body && b0 == other))
            n.with_other++;
    }
    return n;
}

void expect_force(dBodyID body, double x, double y, double z, double tol, const std::string& what)
{
    const dReal* f = dBodyGetForce(body);
    EXPECT_NEAR(f[0], x, tol) << what << " x";
    EXPECT_NEAR(f[1], y, tol) << what << " y";
    EXPECT_NEAR(f[2], z, tol) << what << " z";
}

// The front tyre of the bike table on the body, upright along x.
wheel_contact front_tyre_on(dBodyID body)
{
    wheel_contact wc{};
    wc.body = body;
    wc.axle[0] = 1;
    wc.ring_radius = 0.8333333f;
    wc.tube_radius = 0.3333333f;
    return wc;
}

bool finite3(const float v[3])
{
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

}  // namespace

TEST_F(ContactSet, TwoSpheresOverlapOnTheirLineOfCentres)
{
    struct overlap_case {
        const char* what;
        sphere a, b;
        int touches;
        float point[3], normal[3], depth;
    };
    const overlap_case cases[] = {
        {"apart", ball(0, 0, 0, 1), ball(3, 0, 0, 1), 0, {}, {}, 0},
        {"exactly the sum of the radii apart", ball(0, 0, 0, 1), ball(0, 2, 0, 1), 0, {}, {}, 0},
        {"overlapping by 0.5", ball(0, 0, 0, 1), ball(0, 0, 1.5f, 1), 1, {0, 0, 0.75f}, {0, 0, 1}, 0.5f},
        // The point lies halfway through the overlap, so nearer the smaller.
        {"unequal radii", ball(1, 1, 1, 2), ball(1, -1, 1, 0.5f), 1, {1, -0.75f, 1}, {0, -1, 0}, 0.5f},
        {"coincident centres lift along +y", ball(2, 3, 4, 1), ball(2, 3, 4, 0.5f), 1, {2, 3, 4}, {0, 1, 0}, 1.5f},
        {"centres 1e-30 apart count as coincident",
         ball(0, 0, 0, 1),
         ball(1e-30f, 0, 0, 1),
         1,
         {0, 0, 0},
         {0, 1, 0},
         2},
        {"a centre that is not a number", ball(NaN, 0, 0, 1), ball(0, 0, 0, 1), 0, {}, {}, 0},
        {"an infinite centre", ball(INF, 0, 0, 1), ball(0, 0, 0, 1), 0, {}, {}, 0},
        {"a radius that is not a number", ball(0, 0, 0, NaN), ball(0, 0, 0, 1), 0, {}, {}, 0},
    };
    for (const overlap_case& c : cases) {
        SCOPED_TRACE(c.what);
        float point[3] = {SENTINEL, SENTINEL, SENTINEL}, normal[3] = {SENTINEL, SENTINEL, SENTINEL};
        float depth = SENTINEL;
        ASSERT_EQ(contact_sphere_overlap(&c.a, &c.b, point, normal, &depth), c.touches);
        if (!c.touches) {
            EXPECT_EQ(point[0], SENTINEL);
            EXPECT_EQ(depth, SENTINEL);
            continue;
        }
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(point[k], c.point[k], 1e-6) << k;
            EXPECT_NEAR(normal[k], c.normal[k], 1e-6) << k;
        }
        EXPECT_NEAR(depth, c.depth, 1e-6);
    }
}

TEST_F(ContactSet, SetsArePlacedByRotationThenPosition)
{
    test_set s({ball(1, 0, 0, 0.5f), ball(0, 2, 3, 0.25f)});
    // A quarter turn about y: local x goes to world -z, local z to world +x.
    const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const float at[3] = {10, 20, 30};
    ASSERT_EQ(contact_shape_place(s.get(), at, turn), 1);
    EXPECT_FLOAT_EQ(s.world[0].x, 10);
    EXPECT_FLOAT_EQ(s.world[0].z, 29);
    EXPECT_FLOAT_EQ(s.world[1].x, 13);
    EXPECT_FLOAT_EQ(s.world[1].y, 22);
    EXPECT_FLOAT_EQ(s.world[1].z, 30);
    EXPECT_FLOAT_EQ(s.world[1].radius, 0.25f) << "only centres move";
    EXPECT_FLOAT_EQ(s.local[0].x, 1) << "the source keeps the body-space centres";

    // The cached set itself has no source to place from.
    EXPECT_EQ(contact_shape_place(&s.source, at, turn), 0);
    EXPECT_FLOAT_EQ(s.local[0].x, 1);
}

// Each centre is the row-by-row sum ((r0 x + r1 y) + r2 z) + p to the bit,
// far from the origin and with centres and radii that are not numbers, and
// the box around the placed spheres is each one's centre less and plus its
// size, spheres that are not numbers left out, whether or not the placement
// memory is open.
TEST_F(ContactSet, PlacedCentresAndTheirBoxAreTheRowByRowSums)
{
    std::mt19937 rng(7);
    auto pick = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 500; round++) {
        SCOPED_TRACE(round);
        std::vector<sphere> spheres;
        for (int i = 0; i < 9; i++) {
            sphere s = ball(pick(-3, 3), pick(-3, 3), pick(-3, 3), pick(-0.5f, 1));
            if (rng() % 24 == 0)
                (rng() % 2 ? s.y : s.radius) = rng() % 2 ? NaN : INF;
            spheres.push_back(s);
        }
        test_set set(spheres);
        float rot[9], at[3];
        for (float& v : rot)
            v = pick(-1.5f, 1.5f);
        for (float& v : at)
            v = pick(-5000, 5000);
        float lo[3], hi[3];
        ASSERT_EQ(contact_shape_place_box(set.get(), at, rot, lo, hi), 1);
        float want_lo[3] = {INF, INF, INF}, want_hi[3] = {-INF, -INF, -INF};
        for (size_t i = 0; i < spheres.size(); i++) {
            const sphere& l = set.local[i];
            const float c[3] = {rot[0] * l.x + rot[1] * l.y + rot[2] * l.z + at[0],
                                rot[3] * l.x + rot[4] * l.y + rot[5] * l.z + at[1],
                                rot[6] * l.x + rot[7] * l.y + rot[8] * l.z + at[2]};
            ASSERT_EQ(std::memcmp(&set.world[i].x, c, sizeof c), 0) << "sphere " << i;
            const float size = std::fabs(l.radius);
            for (int k = 0; k < 3; k++) {
                want_lo[k] = std::min(want_lo[k], c[k] - size);
                want_hi[k] = std::max(want_hi[k], c[k] + size);
            }
        }
        EXPECT_EQ(std::memcmp(lo, want_lo, sizeof lo), 0);
        EXPECT_EQ(std::memcmp(hi, want_hi, sizeof hi), 0);
        // With the placement memory open, as in the race step, the box is
        // grown while the spheres are placed: the same centres and box.
        test_set remembered(spheres);
        contact_placements_remember(1);
        const int placed = contact_shape_place_box(remembered.get(), at, rot, lo, hi);
        contact_placements_remember(0);
        ASSERT_EQ(placed, 1);
        EXPECT_EQ(std::memcmp(remembered.world.data(), set.world.data(), spheres.size() * sizeof(sphere)), 0);
        EXPECT_EQ(std::memcmp(lo, want_lo, sizeof lo), 0) << "placements remembered";
        EXPECT_EQ(std::memcmp(hi, want_hi, sizeof hi), 0) << "placements remembered";
    }
}

TEST_F(ContactSet, SetsWhoseBoundsAreApartAreNotEvenPlaced)
{
    test_set a({ball(0, 0, 0, 1)}), b({ball(0, 0, 0, 1)});
    a.world[0].x = b.world[0].x = SENTINEL;
    const float pa[3] = {0, 0, 0}, pb[3] = {2.001f, 0, 0};
    EXPECT_EQ(contact_shape_shape(a.get(), nullptr, pa, IDENTITY, b.get(), nullptr, pb, IDENTITY, CONTACT_MODE_JOINT),
              0);
    EXPECT_EQ(a.world[0].x, SENTINEL);
    EXPECT_EQ(b.world[0].x, SENTINEL);
}

// A rider's frame against a statue: one joint per overlapping pair, on the
// frame's body against the static world.
TEST_F(ContactSet, StaticSetAgainstABodyMakesOneJointPerTouchingPair)
{
    dBodyID frame = body_at(0, 1, 0);
    test_set bike({ball(0, 0, 0, 0.5f), ball(0, 0, -1, 0.5f), ball(0, 0, 5, 0.5f)});
    test_set statue({ball(0.8f, 0, 0, 0.5f), ball(0.8f, 0, -1, 0.5f)});
    float p[3], rot[9];
    contact_body_pose(frame, p, rot);
    const float at[3] = {0, 1, 0};
    // Pairs (0, 0) and (1, 1) overlap by 0.2; (0, 1) and (1, 0) are 1.28 apart.
    EXPECT_EQ(contact_shape_shape(bike.get(), frame, p, rot, statue.get(), nullptr, at, IDENTITY, CONTACT_MODE_JOINT),
              1);
    joint_count n = contacts_of(frame, nullptr);
    EXPECT_EQ(n.contacts, 2);
    EXPECT_EQ(n.with_other, 2) << "attached to the static world";
    expect_force(frame, 0, 0, 0, 0, "a joint adds no force");
}

TEST_F(ContactSet, StaticSpheresOnlyReport)
{
    const sphere a = ball(0, 0, 0, 1), b = ball(1, 0, 0, 1);
    contact_record rec;
    std::memset(&rec, 0, sizeof rec);
    rec.depth = SENTINEL;
    EXPECT_EQ(contact_sphere_pair(&a, nullptr, &b, nullptr, CONTACT_MODE_JOINT, &rec), 1);
    EXPECT_EQ(rec.depth, SENTINEL) << "no record for a static pair";

    test_set s({a}), t({b});
    EXPECT_EQ(contact_shape_shape(s.get(), nullptr, ORIGIN, IDENTITY, t.get(), nullptr, ORIGIN, IDENTITY,
                                  CONTACT_MODE_SPRING),
              1);
}

TEST_F(ContactSet, DetectFillsTheRecordAndActsOnNothing)
{
    dBodyID a = body_at(0, 0, 0), b = body_at(1.5f, 0, 0);
    dBodySetLinearVel(a, 0, 2, 0);
    const sphere sa = ball(0, 0, 0, 1), sb = ball(1.5f, 0, 0, 1);
    contact_record rec;
    std::memset(&rec, 0x7f, sizeof rec);  // stale feedback must be cleared
    EXPECT_EQ(contact_sphere_pair(&sa, a, &sb, b, CONTACT_MODE_DETECT, &rec), 1);
    EXPECT_FLOAT_EQ(rec.depth, 0.5f);
    EXPECT_FLOAT_EQ(rec.point[0], 0.75f);
    EXPECT_FLOAT_EQ(rec.normal[0], 1);
    EXPECT_FLOAT_EQ(rec.point_velocity[1], 2) << "body a's velocity at the point";
    const dReal* fb = &rec.feedback.f1[0];
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(fb[k], 0);
    EXPECT_EQ(rec.feedback.t2[2], 0);
    EXPECT_EQ(contacts_of(a, b).contacts, 0);
    expect_force(a, 0, 0, 0, 0, "a");
    expect_force(b, 0, 0, 0, 0, "b");
}

TEST_F(ContactSet, JointPairsAttachTheSecondBodyFirst)
{
    dBodyID a = body_at(0, 0, 0), b = body_at(1.5f, 0, 0);
    const sphere sa = ball(0, 0, 0, 1), sb = ball(1.5f, 0, 0, 1);
    ASSERT_EQ(contact_sphere_pair(&sa, a, &sb, b, CONTACT_MODE_JOINT, nullptr), 1);
    ASSERT_EQ(dBodyGetNumJoints(a), 1);
    dJointID j = dBodyGetJoint(a, 0);
    EXPECT_EQ(dJointGetBody(j, 0), b) << "b is pushed along the normal from a toward b";
    EXPECT_EQ(dJointGetBody(j, 1), a);
}

// A joint grips: a step of a sphere sliding over another takes off some of
// its sliding speed; without friction the joint only holds them apart.
TEST_F(ContactSet, SlidingJointsHaveNoFriction)
{
    for (int mode : {CONTACT_MODE_JOINT, CONTACT_MODE_SLIDE}) {
        SCOPED_TRACE(mode);
        dBodyID a = body_at(0, 0, 0), b = body_at(0, 1.9f, 0);
        dBodySetLinearVel(b, 5, 0, 0);
        const sphere sa = ball(0, 0, 0, 1, 1, 25000, 250), sb = ball(0, 1.9f, 0, 1, 1, 25000, 250);
        ASSERT_EQ(contact_sphere_pair(&sa, a, &sb, b, mode, nullptr), 1);
        EXPECT_EQ(contacts_of(a, b).with_other, 1);
        dWorldStep(physics_world, g_settings.step_length);
        dJointGroupEmpty(contact_joint_group);
        double sliding = dBodyGetLinearVel(b)[0] - dBodyGetLinearVel(a)[0];
        if (mode == CONTACT_MODE_SLIDE)
            EXPECT_NEAR(sliding, 5.0, 1e-9);
        else
            EXPECT_LT(sliding, 4.75);
        EXPECT_GT(dBodyGetLinearVel(b)[1] - dBodyGetLinearVel(a)[1], 0.0) << "pushed apart either way";
        dBodyDestroy(a);
        dBodyDestroy(b);
        bodies.clear();
    }
}

TEST_F(ContactSet, SpringForcesAreClampedAndSkipDisabledBodies)
{
    struct spring_case {
        const char* what;
        float depth;        // overlap along x
        float closing;      // a's speed toward b, ft/s
        float stiffness_b;  // the pair takes the smaller values
        float damping_b;
        int mode;
        bool disable_a, disable_b;
        double force;  // on b along +x; a gets the opposite
    };
    const spring_case cases[] = {
        {"spring only", 0.1f, 0, 5000, 250, CONTACT_MODE_SPRING, false, false, 500},
        {"spring and damping", 0.1f, 2, 5000, 100, CONTACT_MODE_SPRING, false, false, 500 + 200},
        {"deep and fast is held at 1000", 1.5f, 50, 25000, 2500, CONTACT_MODE_SPRING, false, false, 1000},
        {"parting slower than the spring pushes less", 0.1f, -2, 5000, 100, CONTACT_MODE_SPRING, false, false,
         500 - 200},
        // A contact never pulls the two together.
        {"parting faster than the spring pushes nothing", 0.1f, -6, 5000, 100, CONTACT_MODE_SPRING, false, false, 0},
        {"parting fast pulls nothing", 0.01f, -50, 25000, 2500, CONTACT_MODE_SPRING, false, false, 0},
        {"any other mode acts as springs", 0.1f, 0, 5000, 250, 7, false, false, 500},
        {"a disabled body gets nothing", 0.1f, 0, 5000, 250, CONTACT_MODE_SPRING, true, false, 500},
        {"either of them", 0.1f, 0, 5000, 250, CONTACT_MODE_SPRING, false, true, 500},
    };
    for (const spring_case& c : cases) {
        SCOPED_TRACE(c.what);
        float gap = 2 - c.depth;
        dBodyID a = body_at(0, 0, 0), b = body_at(gap, 0, 0);
        dBodySetLinearVel(a, c.closing, 0, 0);
        if (c.disable_a)
            dBodyDisable(a);
        if (c.disable_b)
            dBodyDisable(b);
        const sphere sa = ball(0, 0, 0, 1, 1, 25000, 2500), sb = ball(gap, 0, 0, 1, 1, c.stiffness_b, c.damping_b);
        ASSERT_EQ(contact_sphere_pair(&sa, a, &sb, b, c.mode, nullptr), 1);
        expect_force(b, c.disable_b ? 0 : c.force, 0, 0, 1e-3, "b");
        expect_force(a, c.disable_a ? 0 : -c.force, 0, 0, 1e-3, "a");
        EXPECT_EQ(contacts_of(a, b).contacts, 0) << "springs make no joint";
        // A step with the force in it would move b along +x, away from a.
        dBodySetForce(a, 0, 0, 0);
        dBodySetForce(b, 0, 0, 0);
    }
}

// Two parts pressed into each other and parting, held by springs alone: the
// overlap pushes them apart and they come free. A damping that also pulled
// (while they part faster than the overlap pushes) would keep them in an
// overlap that shrinks but never ends.
TEST_F(ContactSet, SpringsLetPartingPartsComeFree)
{
    dBodyID a = body_at(0, 0, 0), b = body_at(1.8f, 0, 0);
    dMass m;
    dMassSetSphereTotal(&m, 8.0, 1.0);
    for (dBodyID body : {a, b}) {
        dBodySetMass(body, &m);
        dBodySetGravityMode(body, 0);
    }
    dBodySetLinearVel(b, 1, 0, 0);
    auto touch = [&](int mode) {
        const sphere sa = ball(float(dBodyGetPosition(a)[0]), 0, 0, 1);
        const sphere sb = ball(float(dBodyGetPosition(b)[0]), 0, 0, 1);
        return contact_sphere_pair(&sa, a, &sb, b, mode, nullptr);
    };
    for (int t = 0; t < 64; t++) {
        touch(CONTACT_MODE_SPRING);
        dWorldStep(physics_world, g_settings.step_length);
    }
    EXPECT_EQ(touch(CONTACT_MODE_DETECT), 0) << "apart half a second later";
    EXPECT_GT(dBodyGetLinearVel(b)[0] - dBodyGetLinearVel(a)[0], 1.0) << "sprung apart, not held back";
}

TEST_F(ContactSet, SetOnTheGroundMakesJointsOnlyWithABody)
{
    test_terrain g(3, 2.0f, 0.0f);
    test_set s({ball(0, 0, 0, 0.5f), ball(2, 0, 0, 0.5f), ball(4, 3, 0, 0.5f)});
    const float at[3] = {5, 0.3f, 5};  // two spheres sunk 0.2 ft, one 3 ft up
    EXPECT_EQ(contact_shape_terrain(s.get(), nullptr, at, IDENTITY, g.t.get()), 1);

    dBodyID body = body_at(5, 0.3f, 5);
    EXPECT_EQ(contact_shape_terrain(s.get(), body, at, IDENTITY, g.t.get()), 1);
    joint_count n = contacts_of(body, nullptr);
    EXPECT_EQ(n.contacts, 2);
    EXPECT_EQ(n.with_other, 2);

    const float high[3] = {5, 10, 5};
    EXPECT_EQ(contact_shape_terrain(s.get(), body, high, IDENTITY, g.t.get()), 0);
    EXPECT_EQ(contacts_of(body, nullptr).contacts, 2);
}

TEST_F(ContactSet, SphereAgainstTheTerrainTakesTheDeepestTriangle)
{
    test_terrain g(3, 2.0f, 0.0f);
    g.set(4, 4, 1.0f);  // a bump at (8, 8), sloping 1 in 2
    struct find_case {
        const char* what;
        float centre[3];
        float radius;
        int found;
        float depth;
        float normal_y_min;
    };
    const find_case cases[] = {
        {"resting on flat ground", {5, 0.4f, 5}, 0.5f, 1, 0.1f, 1},
        {"centred on a grid vertex", {4, 0, 4}, 0.5f, 1, 0.5f, 1},
        {"centred on a cell's edge", {5, 0, 4}, 0.5f, 1, 0.5f, 1},
        {"centred on a cell's diagonal", {5, 0, 5}, 0.5f, 1, 0.5f, 1},
        {"clear of it", {5, 0.6f, 5}, 0.5f, 0, 0, 0},
        {"sunk below the surface", {5, -0.25f, 5}, 0.5f, 1, 0.75f, 1},
        {"on a slope", {7.5f, 1.0f, 7}, 0.5f, 1, -1, 0.5f},
        {"beyond the border", {-6, 0.2f, -6}, 0.5f, 1, 0.3f, 1},
        {"far off the grid", {5e9f, 0.2f, 5}, 0.5f, 0, 0, 0},
        {"not a number", {NaN, 0, 5}, 0.5f, 0, 0, 0},
        {"an infinite radius", {5, 0, 5}, INF, 0, 0, 0},
    };
    for (const find_case& c : cases) {
        SCOPED_TRACE(c.what);
        float point[3] = {SENTINEL, SENTINEL, SENTINEL}, normal[3] = {SENTINEL, SENTINEL, SENTINEL};
        float depth = SENTINEL;
        ASSERT_EQ(contact_sphere_terrain_find(g.t.get(), c.centre, c.radius, point, normal, &depth), c.found);
        if (!c.found) {
            EXPECT_EQ(depth, SENTINEL);
            continue;
        }
        if (c.depth > 0) {
            EXPECT_NEAR(depth, c.depth, 1e-5);
        }
        EXPECT_GE(normal[1], c.normal_y_min - 1e-6);
        EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1, 1e-5);
    }
}

TEST_F(ContactSet, SingleSpheresOnTheGround)
{
    test_terrain g(3, 2.0f, 0.0f);
    const float centre[3] = {5, 0.3f, 5}, clear[3] = {5, 3, 5};
    EXPECT_EQ(contact_sphere_terrain(g.t.get(), centre, 0.5f, 0.8f, nullptr), 1) << "a hit without a body";
    dBodyID body = body_at(5, 0.3f, 5);
    EXPECT_EQ(contact_sphere_terrain(g.t.get(), clear, 0.5f, 0.8f, body), 0);
    EXPECT_EQ(contact_sphere_terrain(g.t.get(), centre, 0.5f, 0.8f, body), 1);
    EXPECT_EQ(contacts_of(body, nullptr).contacts, 1);

    // With a direction across the normal, and with one along it (no
    // friction direction then, still a joint).
    const float across[3] = {1, 0, 0}, along[3] = {0, 1, 0}, none[3] = {0, 0, 0};
    for (const float* dir : {across, along, none})
        EXPECT_EQ(contact_sphere_terrain_dir(g.t.get(), centre, 0.5f, 0.8f, 0.3f, dir, body), 1);
    EXPECT_EQ(contacts_of(body, nullptr).contacts, 4);
    const float bad[3] = {NaN, 0, 0};
    EXPECT_EQ(contact_sphere_terrain_dir(g.t.get(), centre, 0.5f, 0.8f, 0.3f, bad, body), 1);
    EXPECT_EQ(contacts_of(body, nullptr).contacts, 5) << "a direction that is not a number gives none";
}

// A wheel against a statue beside it: the tyre at the ring point nearest
// each sphere, and the ground contact kept when there is one.
class WheelShape : public ContactSet {
protected:
    wheel_contact wc{};
    dBodyID wheel = nullptr;

    void SetUp() override
    {
        ContactSet::SetUp();
        wheel = body_at(0, 1.2f, 0);
        wc = front_tyre_on(wheel);
    }
};

TEST_F(WheelShape, TheDeepestTouchFillsAWheelWithoutGround)
{
    // Straight ahead of the wheel (-z), 0.1 into the tyre, and a shallower
    // one below it.
    float ahead = 0.8333333f + 0.3333333f + 0.5f - 0.1f;
    test_set statue({ball(0, 0, -ahead, 0.5f, 0.5f, 5000, 100), ball(0, -ahead - 0.05f, 0, 0.5f)});
    const float at[3] = {0, 1.2f, 0};

    wc.depth = 0.02f;  // it stands on the ground
    wc.normal[1] = 1;
    EXPECT_EQ(contact_wheel_shape(statue.get(), nullptr, at, IDENTITY, &wc, CONTACT_MODE_DETECT), 1);
    EXPECT_FLOAT_EQ(wc.depth, 0.02f) << "the ground contact stays";
    EXPECT_FLOAT_EQ(wc.normal[1], 1);

    wc.depth = 0;
    std::memset(&wc.feedback, 0x7f, sizeof wc.feedback);
    dBodySetLinearVel(wheel, 0, 0, -3);
    EXPECT_EQ(contact_wheel_shape(statue.get(), nullptr, at, IDENTITY, &wc, CONTACT_MODE_DETECT), 1);
    EXPECT_NEAR(wc.depth, 0.1f, 1e-5);
    EXPECT_NEAR(wc.normal[2], -1, 1e-6) << "pointing away from the wheel, toward the statue";
    EXPECT_NEAR(wc.point[2], -(0.8333333f + 0.3333333f - 0.05f), 1e-5);
    EXPECT_NEAR(wc.point_velocity[2], -3, 1e-5);
    EXPECT_EQ(wc.feedback.f1[0], 0);
    EXPECT_EQ(dBodyGetNumJoints(wheel), 0) << "detect makes no joint";
}

TEST_F(WheelShape, TheTyreSphereTakesTheSmallerValues)
{
    float ahead = 0.8333333f + 0.3333333f + 0.5f - 0.1f;
    test_set statue({ball(0, 0, -ahead, 0.5f, 0.5f, 5000, 100)});
    dBodyID block = body_at(0, 1.2f, 0);
    const float at[3] = {0, 1.2f, 0};
    dBodySetLinearVel(wheel, 0, 0, -2);  // closing at 2 ft/s
    EXPECT_EQ(contact_wheel_shape(statue.get(), block, at, IDENTITY, &wc, CONTACT_MODE_SPRING), 1);
    // k = min(25000, 5000), c = min(2500, 100): 5000 * 0.1 + 100 * 2.
    expect_force(block, 0, 0, -700, 0.05, "the statue's body");
    expect_force(wheel, 0, 0, 700, 0.05, "the wheel");

    EXPECT_EQ(contact_wheel_shape(statue.get(), block, at, IDENTITY, &wc, CONTACT_MODE_JOINT), 1);
    EXPECT_EQ(contacts_of(wheel, block).with_other, 1);

    const float far[3] = {0, 1.2f, -4};
    EXPECT_EQ(contact_wheel_shape(statue.get(), block, far, IDENTITY, &wc, CONTACT_MODE_JOINT), 0);
}

TEST_F(WheelShape, ASphereOnTheAxleStillMeetsTheTyre)
{
    // The sphere's centre lies on the axle line, where every ring point is
    // equally near: the ring point along y serves.
    test_set statue({ball(0.3f, 0, 0, 1.0f)});
    const float at[3] = {0.3f, 1.2f, 0};
    wc.depth = 0;
    EXPECT_EQ(contact_wheel_shape(statue.get(), nullptr, at, IDENTITY, &wc, CONTACT_MODE_DETECT), 1);
    EXPECT_TRUE(finite3(wc.normal) && finite3(wc.point) && std::isfinite(wc.depth));
    EXPECT_GT(wc.depth, 0);
}

// Random poses and sizes, and the degenerate ones the physics can produce
// (coincident centres, centres on triangle edges and corners, a lying
// wheel, bodies flung to infinity), through every kernel and mode. Nothing
// that is not finite may come out, and the world must step with whatever
// went in.
TEST_F(ContactSet, FuzzedInputsGiveFiniteResults)
{
    test_terrain g(3, 2.0f, 0.0f);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto pick = [&](float lo, float hi) { return lo + (hi - lo) * unit(rng); };
    // Sizes the world could still step with, and the degenerate ones.
    const float specials[] = {0.0f, -0.0f, 1e-30f, 2.0f, INF, -INF, NaN};
    auto value = [&](float lo, float hi) {
        return unit(rng) < 0.1f ? specials[rng() % (sizeof specials / sizeof *specials)] : pick(lo, hi);
    };
    for (int k = 0; k < g.V * g.V; k++)
        g.heights[size_t(k)] = pick(-1, 1);

    dBodyID a = body_at(8, 1, 8), b = body_at(8, 1, 8);
    wheel_contact wc = front_tyre_on(a);

    for (int round = 0; round < 3000; round++) {
        SCOPED_TRACE(round);
        // The bodies near the middle of the ground, turning and moving.
        dBodySetPosition(a, pick(4, 12), pick(-1, 2), pick(4, 12));
        dBodySetPosition(b, pick(4, 12), pick(-1, 2), pick(4, 12));
        dMatrix3 rot;
        dRFromAxisAndAngle(rot, pick(-1, 1), pick(-1, 1), pick(-1, 1) + 1e-3f, pick(-4, 4));
        dBodySetRotation(a, rot);
        dBodySetLinearVel(a, pick(-60, 60), pick(-60, 60), pick(-60, 60));
        dBodySetAngularVel(a, 0, 0, 0);
        dBodySetLinearVel(b, 0, 0, 0);
        dBodySetAngularVel(b, pick(-20, 20), pick(-20, 20), pick(-20, 20));
        dBodySetRotation(b, rot);

        // Two small sets, one in a degenerate arrangement every few rounds.
        std::vector<sphere> sa, sb;
        for (int i = 0; i < 3; i++) {
            sa.push_back(ball(value(-1, 1), value(-1, 1), value(-1, 1), value(0, 1), value(0, 2), value(0, 30000),
                              value(0, 3000)));
            sb.push_back(ball(value(-1, 1), value(-1, 1), value(-1, 1), value(0, 1), value(0, 2), value(0, 30000),
                              value(0, 3000)));
        }
        if (round % 4 == 0)
            sb[0] = sa[0];  // coincident centres once placed at one pose
        test_set A(sa), B(sb);
        float pa[3], ra[9], pb[3], rb[9];
        contact_body_pose(a, pa, ra);
        contact_body_pose(b, pb, rb);
        const float* pose_b = round % 4 == 0 ? pa : pb;
        const float* rot_b = round % 4 == 0 ? ra : rb;
        int mode = int(rng() % 5) - 1;  // detect, joint, spring, slide, and 3 as spring

        contact_shape_shape(A.get(), a, pa, ra, B.get(), round % 3 ? b : nullptr, pose_b, rot_b, mode);
        contact_shape_terrain(A.get(), a, pa, ra, g.t.get());
        wc.depth = 0;
        contact_wheel_shape(B.get(), b, pose_b, rot_b, &wc, mode);
        if (wc.depth != 0) {
            EXPECT_TRUE(finite3(wc.point) && finite3(wc.normal) && finite3(wc.point_velocity));
            EXPECT_TRUE(std::isfinite(wc.depth));
        }

        // Single spheres against single spheres, with a record.
        contact_record rec;
        std::memset(&rec, 0, sizeof rec);
        if (contact_sphere_pair(&A.world[0], a, &B.world[0], b, CONTACT_MODE_DETECT, &rec) && finite3(&A.world[0].x) &&
            finite3(&B.world[0].x)) {
            EXPECT_TRUE(finite3(rec.point) && finite3(rec.normal) && finite3(rec.point_velocity));
            EXPECT_TRUE(std::isfinite(rec.depth));
        }

        // Spheres on the ground's edges and corners, and anywhere.
        float centre[3] = {float(rng() % 9) * 2.0f, g.heights[0], float(rng() % 9) * 2.0f};
        if (round % 2)
            centre[0] += 1, centre[1] = value(-3, 3);
        if (round % 5 == 0)
            centre[2] = value(-20, 40);
        float point[3], normal[3], depth;
        if (contact_sphere_terrain_find(g.t.get(), centre, value(0, 2), point, normal, &depth)) {
            EXPECT_TRUE(finite3(point) && finite3(normal) && std::isfinite(depth) && depth > 0);
            EXPECT_GE(normal[1], 0);
        }
        const float dir[3] = {value(-1, 1), value(-1, 1), value(-1, 1)};
        contact_sphere_terrain_dir(g.t.get(), centre, value(0, 2), value(0, 2), value(0, 2), dir, b);

        for (dBodyID body : {a, b}) {
            const dReal* f = dBodyGetForce(body);
            const dReal* t = dBodyGetTorque(body);
            ASSERT_TRUE(std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2])) << "force";
            ASSERT_TRUE(std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2])) << "torque";
        }
        // The physics library aborts on a NaN in any joint it solves.
        dWorldStep(physics_world, 1.0 / 128);
        dJointGroupEmpty(contact_joint_group);
        for (dBodyID body : {a, b}) {
            const dReal* p = dBodyGetPosition(body);
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "position";
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    }
}

namespace {

// The plain forms the routines must agree with bit for bit, whatever ground
// or spheres they pass by on the way: every sphere of one set against every
// sphere of the other, every sphere of a set against the tyre, and every
// triangle under a sphere.
int plain_shape_shape(test_set& a, dBodyID body_a, const float pa[3], const float ra[9], test_set& b, dBodyID body_b,
                      const float pb[3], const float rb[9], int mode)
{
    const float d[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};
    float reach = a->bound + b->bound;
    if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach))
        return 0;
    contact_shape_place(a.get(), pa, ra);
    contact_shape_place(b.get(), pb, rb);
    int result = 0;
    for (sphere& x : a.world)
        for (sphere& y : b.world)
            result |= contact_sphere_pair(&x, body_a, &y, body_b, mode, nullptr);
    return result;
}

int plain_wheel_shape(test_set& s, dBodyID body, const float p[3], const float rot[9], wheel_contact* wc, int mode)
{
    const dReal* c = dBodyGetPosition(wc->body);
    const float W[3] = {float(c[0]), float(c[1]), float(c[2])};
    const float d[3] = {W[0] - p[0], W[1] - p[1], W[2] - p[2]};
    float reach = wc->tube_radius + wc->ring_radius + s->bound;
    if (!(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach))
        return 0;
    dVector3 tip;
    dBodyGetRelPointPos(wc->body, wc->axle[0], wc->axle[1], wc->axle[2], tip);
    const float a[3] = {float(tip[0] - c[0]), float(tip[1] - c[1]), float(tip[2] - c[2])};
    contact_shape_place(s.get(), p, rot);
    int result = 0;
    contact_record kept{}, scratch{};
    float best = 0;
    for (sphere& x : s.world) {
        float P[3];
        contact_ring_nearest_point(P, W, a, wc->ring_radius, &x.x);
        const sphere tyre = ball(P[0], P[1], P[2], wc->tube_radius, 1, 25000, 2500);
        if (!contact_sphere_pair(&tyre, wc->body, &x, body, mode, &scratch))
            continue;
        result = 1;
        if (scratch.depth > best) {
            best = scratch.depth;
            kept = scratch;
        }
    }
    if (best > 0 && wc->depth == 0) {
        std::memcpy(wc->point, kept.point, sizeof wc->point);
        std::memcpy(wc->point_velocity, kept.point_velocity, sizeof wc->point_velocity);
        std::memcpy(wc->normal, kept.normal, sizeof wc->normal);
        wc->depth = kept.depth;
        wc->feedback = kept.feedback;
    }
    return result;
}

struct ground_hit {
    int found;
    float point[3], normal[3], depth;
};

ground_hit plain_sphere_ground(const terrain* t, const float centre[3], float radius)
{
    ground_hit h = {0, {SENTINEL, SENTINEL, SENTINEL}, {SENTINEL, SENTINEL, SENTINEL}, SENTINEL};
    if (!finite3(centre) || !std::isfinite(radius))
        return h;
    contact_window w = contact_search_window(t, centre[0], centre[2], radius);
    float best = 0;
    for (int j = w.j0; j <= w.j1; j++)
        for (int i = w.i0; i <= w.i1; i++) {
            float tris[2][9];
            contact_cell_triangles(t, i, j, tris[0], tris[1]);
            for (const float* tri : tris) {
                float p[3], n[3];
                float d = contact_sphere_triangle(p, n, centre, radius, tri);
                if (d > best) {
                    best = d;
                    std::memcpy(h.point, p, sizeof p);
                    std::memcpy(h.normal, n, sizeof n);
                }
            }
        }
    if (!(best > 0) || !std::isfinite(best)) {
        std::fill(h.point, h.point + 3, SENTINEL);
        std::fill(h.normal, h.normal + 3, SENTINEL);
        return h;
    }
    contact_normal_correct(h.normal);
    h.found = 1;
    h.depth = best;
    return h;
}

ground_hit sphere_ground(const terrain* t, const float centre[3], float radius)
{
    ground_hit h = {0, {SENTINEL, SENTINEL, SENTINEL}, {SENTINEL, SENTINEL, SENTINEL}, SENTINEL};
    h.found = contact_sphere_terrain_find(t, centre, radius, h.point, h.normal, &h.depth);
    return h;
}

// The force and torque on the body since the last call, which clears them.
std::vector<dReal> take_load(dBodyID body)
{
    std::vector<dReal> out(dBodyGetForce(body), dBodyGetForce(body) + 3);
    out.insert(out.end(), dBodyGetTorque(body), dBodyGetTorque(body) + 3);
    dBodySetForce(body, 0, 0, 0);
    dBodySetTorque(body, 0, 0, 0);
    return out;
}

}  // namespace

// Sets a hair apart or deep in each other, tyres among spheres, spheres over
// and under rough ground, some of odd sizes (none, negative, not a number):
// the results, forces and records are exactly those of the plain forms.
TEST_F(ContactSet, ShortcutsPastSpheresAndGroundOutOfReachChangeNothing)
{
    test_terrain g(3, 2.0f, 0.0f);
    std::mt19937 rng(38);
    auto pick = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (float& h : g.heights)
        h = rng() % 6 == 0 ? pick(-3, 3) : pick(-0.4f, 0.4f);
    auto odd_radius = [&] {
        switch (rng() % 16) {
        case 0: return 0.0f;
        case 1: return -pick(0, 0.5f);
        case 2: return NaN;
        default: return pick(0.05f, 0.6f);
        }
    };
    dBodyID a = body_at(8, 1, 8), b = body_at(8, 1, 8);
    wheel_contact wc = front_tyre_on(a);
    int touches = 0, ground = 0, sphere_clear = 0;
    for (int round = 0; round < 4000; round++) {
        SCOPED_TRACE(round);
        dBodySetPosition(a, pick(6, 10), pick(-0.5f, 2.5f), pick(6, 10));
        const dReal* pa_ = dBodyGetPosition(a);
        dBodySetPosition(b, pa_[0] + pick(-2.5f, 2.5f), pa_[1] + pick(-2.5f, 2.5f), pa_[2] + pick(-2.5f, 2.5f));
        dMatrix3 rot;
        dRFromAxisAndAngle(rot, pick(-1, 1), pick(-1, 1), pick(-1, 1) + 1e-3f, pick(-4, 4));
        dBodySetRotation(a, rot);
        dRFromAxisAndAngle(rot, pick(-1, 1), pick(-1, 1) + 1e-3f, pick(-1, 1), pick(-4, 4));
        dBodySetRotation(b, rot);
        dBodySetLinearVel(a, pick(-30, 30), pick(-30, 30), pick(-30, 30));
        dBodySetLinearVel(b, pick(-30, 30), pick(-30, 30), pick(-30, 30));
        std::vector<sphere> sa, sb;
        for (int i = 0; i < 8; i++) {
            sa.push_back(ball(pick(-1.2f, 1.2f), pick(-1.2f, 1.2f), pick(-1.2f, 1.2f), odd_radius(), pick(0, 1),
                              pick(1000, 30000), pick(10, 3000)));
            sb.push_back(ball(pick(-1.2f, 1.2f), pick(-1.2f, 1.2f), pick(-1.2f, 1.2f), odd_radius(), pick(0, 1),
                              pick(1000, 30000), pick(10, 3000)));
        }
        float pa[3], ra[9], pb[3], rb[9];
        contact_body_pose(a, pa, ra);
        contact_body_pose(b, pb, rb);

        test_set A1(sa), B1(sb), A2(sa), B2(sb);
        int got = contact_shape_shape(A1.get(), a, pa, ra, B1.get(), b, pb, rb, CONTACT_MODE_SPRING);
        std::vector<dReal> got_a = take_load(a), got_b = take_load(b);
        int want = plain_shape_shape(A2, a, pa, ra, B2, b, pb, rb, CONTACT_MODE_SPRING);
        ASSERT_EQ(got, want) << "set against set";
        ASSERT_EQ(got_a, take_load(a));
        ASSERT_EQ(got_b, take_load(b));
        touches += got;

        wheel_contact w1 = wc, w2 = wc;
        w1.depth = w2.depth = round % 3 ? 0.0f : 0.02f;
        got = contact_wheel_shape(B1.get(), b, pb, rb, &w1, CONTACT_MODE_SPRING);
        got_a = take_load(a), got_b = take_load(b);
        want = plain_wheel_shape(B2, b, pb, rb, &w2, CONTACT_MODE_SPRING);
        ASSERT_EQ(got, want) << "tyre against set";
        ASSERT_EQ(got_a, take_load(a));
        ASSERT_EQ(got_b, take_load(b));
        ASSERT_EQ(std::memcmp(&w1, &w2, sizeof w1), 0) << "the wheel's record";
        touches += got;

        int on_ground = 0;
        contact_shape_place(A2.get(), pa, ra);
        for (const sphere& s : A2.world) {
            ground_hit h = sphere_ground(g.t.get(), &s.x, s.radius), p = plain_sphere_ground(g.t.get(), &s.x, s.radius);
            ASSERT_EQ(std::memcmp(&h, &p, sizeof h), 0) << "sphere on the ground";
            on_ground |= h.found;
            sphere_clear += !h.found;
        }
        ASSERT_EQ(contact_shape_terrain(A1.get(), nullptr, pa, ra, g.t.get()), on_ground) << "set on the ground";
        // With the placement memory open, as in the race step, the box
        // around the placed spheres stands in for them over the ground.
        test_set A3(sa);
        contact_placements_remember(1);
        const int remembered = contact_shape_terrain(A3.get(), nullptr, pa, ra, g.t.get());
        contact_placements_remember(0);
        ASSERT_EQ(remembered, on_ground) << "set on the ground, placements remembered";
        ground += on_ground;
    }
    // The sweep must reach touches and misses of every kind.
    EXPECT_GT(touches, 1000);
    EXPECT_GT(ground, 500);
    EXPECT_GT(sphere_clear, 5000);
}

// The rider pairs of a race step place each rider's sets again and again at
// one pose: with the placement memory open, a set met again at the pose it
// stands at keeps its centres, one met at another pose is placed anew, and
// every result is the plain one.
TEST_F(ContactSet, APlacementRememberedIsThePlacementItSpares)
{
    dBodyID a = body_at(0, 1, 0), b = body_at(0.8f, 1.3f, 0.2f);
    const std::vector<sphere> sa = {ball(0, 0, 0, 0.5f), ball(0.6f, 0.1f, 0, 0.4f), ball(0, 0.5f, 0.5f, 0.3f)};
    const std::vector<sphere> sb = {ball(0, 0, 0, 0.4f), ball(-0.3f, 0, 0.3f, 0.5f)};
    test_set A(sa), B(sb), plain_a(sa), plain_b(sb);
    const float turn[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    const float p1[3] = {0, 1, 0}, p2[3] = {0.2f, 1.1f, -0.1f}, pb[3] = {0.8f, 1.3f, 0.2f};
    contact_placements_remember(1);
    const float* poses[] = {p1, p1, p2, p1, p2, p2};
    int touches = 0;
    for (const float* pa : poses) {
        SCOPED_TRACE(pa == p1 ? "first pose" : "second pose");
        const float* rot = pa == p1 ? IDENTITY : turn;
        int got = contact_shape_shape(A.get(), a, pa, rot, B.get(), b, pb, IDENTITY, CONTACT_MODE_SPRING);
        std::vector<dReal> got_a = take_load(a), got_b = take_load(b);
        int want = plain_shape_shape(plain_a, a, pa, rot, plain_b, b, pb, IDENTITY, CONTACT_MODE_SPRING);
        EXPECT_EQ(got, want);
        EXPECT_EQ(got_a, take_load(a));
        EXPECT_EQ(got_b, take_load(b));
        EXPECT_EQ(std::memcmp(A.world.data(), plain_a.world.data(), sa.size() * sizeof(sphere)), 0);
        touches += got;
    }
    EXPECT_GT(touches, 0);
    // It trusts that nothing else writes the spheres while it is open...
    A.world[1].x = SENTINEL;
    contact_shape_place(A.get(), p2, turn);
    EXPECT_EQ(A.world[1].x, SENTINEL);
    // ...and forgets everything once closed.
    contact_placements_remember(0);
    contact_shape_place(A.get(), p2, turn);
    EXPECT_EQ(A.world[1].x, plain_a.world[1].x);
}
