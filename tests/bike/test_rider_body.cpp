// The body helpers on free bodies of the physics world: lean angle, the
// velocity pull, the rope and the wheel mass.
#include "bike/bike_info.h"
#include "bike/rider_body.h"
#include "physics_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A body of unit mass at an arbitrary place, destroyed with the scope.
struct free_body {
    dBodyID id = dBodyCreate(physics_world);
    free_body(dReal x = 3.25, dReal y = 1.5, dReal z = -7.75) { dBodySetPosition(id, x, y, z); }
    ~free_body() { dBodyDestroy(id); }
};

void set_rotation(dBodyID body, const dReal rows[9])
{
    dMatrix3 m = {rows[0], rows[1], rows[2], 0, rows[3], rows[4], rows[5], 0, rows[6], rows[7], rows[8], 0};
    dBodySetRotation(body, m);
}

TEST(RiderBody, LeanAngleIsTheRollWhateverTheHeading)
{
    struct {
        double roll;     // about the heading; positive leans to the left (-x at rest)
        double heading;  // about y
        double pitch;    // about x, nose up
    } cases[] = {
        {0, 0, 0},    {0.3, 0, 0},   {-0.3, 0, 0},    {1.2, 0, 0},
        {-1.5, 0, 0}, {0.3, 2.0, 0}, {-0.7, -2.5, 0}, {0.4, 1.0, 0.5},
    };
    for (const auto& c : cases) {
        free_body b;
        // Roll about the body's heading first, then pitch, then heading.
        dMatrix3 roll, pitch, yaw, tmp, all;
        dRFromAxisAndAngle(roll, 0, 0, -1, -c.roll);
        dRFromAxisAndAngle(pitch, 1, 0, 0, c.pitch);
        dRFromAxisAndAngle(yaw, 0, 1, 0, c.heading);
        dMultiply0_333(tmp, pitch, roll);
        dMultiply0_333(all, yaw, tmp);
        dBodySetRotation(b.id, all);
        EXPECT_NEAR(rider_lean_angle(b.id), c.roll, 1e-5)
            << "roll " << c.roll << " heading " << c.heading << " pitch " << c.pitch;
    }
    free_body b;
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, 0.3);  // top of the body toward -x: the bike's left
    dBodySetRotation(b.id, r);
    EXPECT_GT(rider_lean_angle(b.id), 0);
}

TEST(RiderBody, LeanAngleOfABodyPointingStraightUpIsZero)
{
    // Forward (-z) turned exactly onto +y and onto -y: no horizontal heading.
    const dReal nose_up[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    const dReal nose_down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    for (const dReal* rows : {nose_up, nose_down}) {
        free_body b;
        set_rotation(b.id, rows);
        const float lean = rider_lean_angle(b.id);
        EXPECT_FALSE(std::isnan(lean));
        EXPECT_EQ(lean, 0.0f);
    }
}

TEST(RiderBody, PullTowardGrowsFromAQuarterToOneAndAHalfFeetASecond)
{
    const float target[3] = {1, 0, 2};
    struct {
        double difference;  // ft/s, along (3, 0, 4) / 5
        double share;       // of the gain
    } cases[] = {{0.2, 0}, {0.25, 0}, {0.875, 0.5}, {1.5, 1}, {9, 1}};
    for (const auto& c : cases) {
        free_body b;
        const double ux = 0.6, uz = 0.8;
        // A vertical difference adds to the length but is never pushed.
        dBodySetLinearVel(b.id, target[0] + c.difference * ux, 0, target[2] + c.difference * uz);
        rider_pull_toward(b.id, 100, target);
        const dReal* f = dBodyGetForce(b.id);
        EXPECT_NEAR(f[0], -100 * c.share * ux, 1e-9) << c.difference;
        EXPECT_EQ(f[1], 0) << c.difference;
        EXPECT_NEAR(f[2], -100 * c.share * uz, 1e-9) << c.difference;
    }
}

TEST(RiderBody, RopePullsOnlyWhenStretched)
{
    const float origin[3] = {0, 0, 0};
    const float ahead[3] = {0, 0, -1};  // body-local point
    struct {
        double gap;  // between the bodies along x
        float max_length;
        bool joint;
    } cases[] = {{1.5, 2, false}, {2, 2, false}, {2.01, 2, true}, {4, 2, true}};
    for (const auto& c : cases) {
        free_body a(0, 0, 1), b(c.gap, 0, 0);
        // Point a is at (0, 0, 0) in the world: the rope's length is the gap.
        rider_spring_bodies(a.id, ahead, b.id, origin, c.max_length);
        ASSERT_EQ(dBodyGetNumJoints(a.id), c.joint ? 1 : 0) << c.gap;
        if (c.joint) {
            dJointID j = dBodyGetJoint(a.id, 0);
            EXPECT_EQ(dJointGetType(j), dJointTypeContact);
            EXPECT_EQ(dJointGetBody(j, 0), a.id);
            EXPECT_EQ(dJointGetBody(j, 1), b.id);
            // The rope draws the two bodies together in one step.
            dWorldStep(physics_world, 1.0 / 128);
            EXPECT_GT(dBodyGetLinearVel(a.id)[0], 0);
            EXPECT_LT(dBodyGetLinearVel(b.id)[0], 0);
        }
        dJointGroupEmpty(contact_joint_group);
    }
}

TEST(RiderBody, WheelMassMatchesTheHandSum)
{
    for (const bike_wheel* w : {&bike_info_table[0]->front_wheel, &bike_info_table[0]->rear_wheel}) {
        free_body b;
        rider_set_wheel_mass(b.id, w);
        dMass m;
        dBodyGetMass(b.id, &m);
        const double hub = w->hub_mass, tyre = w->tyre_mass;
        const double R = w->ring_radius, r = w->tube_radius, h = w->hub_radius;
        EXPECT_NEAR(m.mass, hub + tyre, 1e-9);
        // Sixteen spheres on the ring: all of them R from the axle, and the
        // cosines squared of the sixteen angles sum to 8.
        const double axle = 0.4 * hub * h * h + tyre * (0.4 * r * r + R * R);
        const double across = 0.4 * hub * h * h + tyre * (0.4 * r * r + R * R / 2);
        EXPECT_NEAR(m.I[0], axle, 1e-9);
        EXPECT_NEAR(m.I[5], across, 1e-9);
        EXPECT_NEAR(m.I[10], across, 1e-9);
        EXPECT_NEAR(m.I[1], 0, 1e-12);
        EXPECT_NEAR(m.I[6], 0, 1e-12);
        // The physics library takes no mass whose centre is off the origin.
        EXPECT_EQ(m.c[0], 0);
        EXPECT_EQ(m.c[1], 0);
        EXPECT_EQ(m.c[2], 0);
    }
}

}  // namespace
