// Remote riders between frames: extrapolation from the last received pose
// with the lift out of the ground, and velocities kept across a world step.
#include "bike/rider_frame.h"
#include "bike/rider_remote.h"
#include "ride_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class RiderRemote : public Ride {
protected:
    // A rider at rest on the ground at (x, z), its last received pose where
    // it stands now.
    rider* remote_at(float x, float z, float lift = 0.2f)
    {
        rider* r = rider_at(x, z, lift);
        for (int i = 0; i < RIDER_BODIES; i++)
            for (int k = 0; k < 3; k++)
                r->prev_position[i][k] = float(pos(r, i)[k]);
        return r;
    }
    static void set_velocity(rider* r, float vx, float vy, float vz)
    {
        dBodySetLinearVel(r->body[RIDER_BODY_FRAME], vx, vy, vz);
    }
    static void expect_moved(rider* r, float dx, float dy, float dz, const std::string& what)
    {
        const float d[3] = {dx, dy, dz};
        for (int i = 0; i < RIDER_BODIES; i++)
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(r->prev_position[i][k] + d[k], pos(r, i)[k], 1e-3)
                    << what << ": body " << i << " axis " << k;
    }
};

TEST_F(RiderRemote, MovesFromTheLastReceivedPose)
{
    struct row {
        const char* what;
        float v[3];
        int ticks;
        float move[3];
    };
    const row rows[] = {
        {"at rest, one tick", {0, 0, 0}, 1, {0, 0, 0}},
        {"32 ft/s along x for 64 ticks", {32, 0, 0}, 64, {16, 0, 0}},
        {"climbing, 8 ticks", {0, 16, -8}, 8, {0, 1, -0.5f}},
    };
    for (const row& c : rows) {
        rider* r = remote_at(500, 500);
        set_velocity(r, c.v[0], c.v[1], c.v[2]);
        // A guess from an earlier step is not the base of the next one.
        rider_extrapolate(r, 3);
        rider_extrapolate(r, c.ticks);
        expect_moved(r, c.move[0], c.move[1], c.move[2], c.what);
        const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
        EXPECT_EQ(c.v[0], float(v[0])) << c.what << ": velocity kept";
    }
}

TEST_F(RiderRemote, ARearTyreBelowTheGroundLiftsEveryBody)
{
    rider* r = remote_at(500, 500, 0.0f);
    // The lowest point of the rear tyre ring, in the frame's down direction.
    float ring_bottom = r->prev_position[RIDER_BODY_REAR_WHEEL][1] - r->rear_contact.ring_radius;
    struct row {
        const char* what;
        float ground, vy;
        float lift;
    };
    const row rows[] = {
        {"probe 0.5 ft under the ground", ring_bottom + 0.5f, 0, 0.5f},
        {"falling into the ground", ring_bottom + 0.5f, -32, 0.5f + 0.25f},
        {"ground below the probe", ring_bottom - 0.5f, 0, 0},
    };
    for (const row& c : rows) {
        ground.fill(c.ground);
        set_velocity(r, 0, c.vy, 0);
        rider_extrapolate(r, 1);
        float dy = c.vy / 128.0f;
        expect_moved(r, 0, dy + c.lift, 0, c.what);
    }
}

TEST_F(RiderRemote, SavedVelocitiesComeBackAfterTheWorldStep)
{
    rider* r = remote_at(500, 500, 3.0f);
    for (int i = 0; i < RIDER_BODIES; i++) {
        dBodySetLinearVel(r->body[i], i, 2 * i, -i);
        dBodySetAngularVel(r->body[i], -i, 0.5 * i, 3);
    }
    rider_save_velocities(r);
    // Falling, pushed and twisted: the step changes every velocity.
    dBodyAddForce(r->body[RIDER_BODY_FRAME], 5000, 0, 0);
    dBodyAddTorque(r->body[RIDER_BODY_REAR_WHEEL], 300, 0, 0);
    run(1);
    rider_restore_velocities(r);
    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* v = dBodyGetLinearVel(r->body[i]);
        const dReal* w = dBodyGetAngularVel(r->body[i]);
        EXPECT_EQ(dReal(i), v[0]) << "body " << i;
        EXPECT_EQ(dReal(2 * i), v[1]) << "body " << i;
        EXPECT_EQ(dReal(-i), v[2]) << "body " << i;
        EXPECT_EQ(dReal(-i), w[0]) << "body " << i;
        EXPECT_EQ(dReal(0.5 * i), w[1]) << "body " << i;
        EXPECT_EQ(dReal(3), w[2]) << "body " << i;
    }
}

}  // namespace
