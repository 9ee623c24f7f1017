// Scenario rides of the generated bike, each a row of one table: the bike
// on flat, sloped and ramped ground, stepped as a race steps it, with the
// inputs of the row and what must hold at its end.
#include "bike/rider_crash.h"
#include "bike/rider_engine.h"
#include "ride_fixture.h"
#include "track/terrain_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <memory>

namespace {

const float PI = 3.14159265f;

// The rpm where the full-throttle curve falls to zero: the engine's end.
float torque_end_rpm(const bike_info& b)
{
    const float* c = b.full_throttle_torque;
    for (int i = 1; i < BIKE_TORQUE_POINTS; i++)
        if (c[i] <= 0 && c[i - 1] > 0)
            return 500.0f * (float(i - 1) + c[i - 1] / (c[i - 1] - c[i]));
    return 500.0f * (BIKE_TORQUE_POINTS - 1);
}

// Leans the whole bike (at rest, before it is placed) by `angle` to its left.
void lean_rest_pose(rider* r, float angle)
{
    rider_rotate(r, 0, 0, 1, angle);
}

}  // namespace

struct ride_case {
    const char* what;
    ride_ground ground;
    float grade;
    float z;                                  // start of the frame centre, x is 512
    float lift;                               // ft above the ground
    std::function<void(rider*)> prepare;      // before placing: pose and options
    std::function<void(Ride&, rider*)> ride;  // inputs and ticks
    std::function<void(Ride&, rider*)> check;
};

TEST_F(Ride, Scenarios)
{
    const ride_case cases[] = {
        {"released leaning with a foot down, it settles upright", GROUND_FLAT, 0, 512, 0,
         [](rider* r) { lean_rest_pose(r, 0.25f); },
         [](Ride& t, rider* r) {
             rider_set_dab(r, 1);
             t.run(512);
         },
         [](Ride&, rider* r) {
             EXPECT_LT(std::fabs(lean(r)), 0.1f);
             EXPECT_EQ(r->crash_counter, 0);
             EXPECT_LT(speed(r), 0.5f);
         }},
        {"released leaning without a foot down, it tips over and rests", GROUND_FLAT, 0, 512, 0,
         [](rider* r) { lean_rest_pose(r, 0.25f); }, [](Ride& t, rider*) { t.run(768); },
         [](Ride&, rider* r) {
             EXPECT_GT(lean(r), 0.8f) << "lying on its left";
             EXPECT_LT(speed(r), 0.5f);
         }},
        {"full throttle in first launches it forward", GROUND_FLAT, 0, 900, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_clutch(r, 1);
             rider_set_throttle(r, 1);
             t.run(256);
         },
         [](Ride&, rider* r) {
             EXPECT_GT(speed(r), 15.0f);
             EXPECT_LT(pos(r)[2], 890.0);
             EXPECT_EQ(rider_get_gear(r), 0);
             EXPECT_EQ(r->crash_counter, 0);
             EXPECT_LT(std::fabs(lean(r)), 0.05f);
         }},
        {"in first gear the top speed is where the torque ends", GROUND_FLAT, 0, 1000, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_clutch(r, 1);
             rider_set_throttle(r, 1);
             t.run(128 * 9);
         },
         [](Ride&, rider* r) {
             float end = torque_end_rpm(r->bike);
             EXPECT_NEAR(rider_get_rpm(r), end, end * 0.03f);
             float wheel_rpm = float(dJointGetHingeAngleRate(r->joint[RIDER_JOINT_REAR_AXLE])) *
                               rider_overall_ratio(r) * RIDER_RAD_S_TO_RPM;
             EXPECT_NEAR(wheel_rpm, end, end * 0.05f) << "the clutch no longer slips";
             EXPECT_EQ(r->crash_counter, 0);
         }},
        // The input steers the bars; the bike answers by countersteering:
        // bars to the left first, then a lean and a turn to the right.
        {"steering the bars left leans it right and turns it right", GROUND_FLAT, 0, 900, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_clutch(r, 1);
             rider_set_throttle(r, 0.6f);
             t.run(256);
             rider_set_steering(r, 0.25f);
             t.run(8);
             EXPECT_GT(dJointGetHingeAngle(r->joint[RIDER_JOINT_STEERING]), 0.0) << "bars to the left";
             t.run(120);
         },
         [](Ride&, rider* r) {
             EXPECT_LT(lean(r), -0.1f);
             EXPECT_GT(heading_x(r), 0.05f) << "heading toward +x, the bike's right";
             EXPECT_EQ(r->crash_counter, 0);
         }},
        {"steering the bars right leans it left and turns it left", GROUND_FLAT, 0, 900, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_clutch(r, 1);
             rider_set_throttle(r, 0.6f);
             t.run(256);
             rider_set_steering(r, -0.25f);
             t.run(8);
             EXPECT_LT(dJointGetHingeAngle(r->joint[RIDER_JOINT_STEERING]), 0.0) << "bars to the right";
             t.run(120);
         },
         [](Ride&, rider* r) {
             EXPECT_GT(lean(r), 0.1f);
             EXPECT_LT(heading_x(r), -0.05f);
             EXPECT_EQ(r->crash_counter, 0);
         }},
        {"both brakes stop it", GROUND_FLAT, 0, 900, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_clutch(r, 1);
             rider_set_throttle(r, 1);
             t.run(256);
             EXPECT_GT(speed(r), 15.0f);
             rider_set_throttle(r, 0);
             rider_set_clutch(r, 0);
             rider_set_front_brake(r, 1);
             rider_set_rear_brake(r, 1);
             t.run(384);
         },
         [](Ride&, rider* r) {
             EXPECT_LT(speed(r), 0.5f);
             EXPECT_EQ(r->crash_counter, 0);
         }},
        {"dropped 2 ft it lands without a crash", GROUND_FLAT, 0, 512, 2, nullptr, [](Ride& t, rider*) { t.run(256); },
         [](Ride&, rider* r) { EXPECT_EQ(r->crash_count, 0); }},
        {"landing upside down crashes", GROUND_FLAT, 0, 512, 6, [](rider* r) { lean_rest_pose(r, PI); },
         [](Ride& t, rider*) { t.run(256); }, [](Ride&, rider* r) { EXPECT_GE(r->crash_count, 1); }},
        {"off a ramp's lip at speed it flies and lands", GROUND_RAMP, 0.25f, 520, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_clutch(r, 1);
             rider_set_throttle(r, 1);
             t.run(640);
         },
         [](Ride&, rider* r) {
             EXPECT_LT(pos(r)[2], 390.0) << "past the ramp";
             EXPECT_GT(speed(r), 10.0f);
         }},
        {"on a slope with both brakes and a foot down it holds", GROUND_SLOPE, 0.15f, 512, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_dab(r, 1);
             rider_set_front_brake(r, 1);
             rider_set_rear_brake(r, 1);
             t.run(384);
         },
         [](Ride&, rider* r) {
             EXPECT_LT(speed(r), 0.25f);
             EXPECT_EQ(r->crash_counter, 0);
         }},
        {"on a slope without brakes it rolls back", GROUND_SLOPE, 0.15f, 512, 0, nullptr,
         [](Ride& t, rider* r) {
             rider_set_dab(r, 1);
             t.run(384);
         },
         [](Ride&, rider* r) { EXPECT_GT(pos(r)[2], 514.0); }},
    };
    for (const ride_case& c : cases) {
        SCOPED_TRACE(c.what);
        shape(c.ground, c.grade);
        g_race.tick = 0;
        rider* r = new_rider();
        if (c.prepare)
            c.prepare(r);
        if (c.prepare) {
            // A turned pose: its lowest body 1.5 ft over the ground plus the lift.
            float low = 1e9f;
            for (dBodyID b : r->body)
                low = std::min(low, float(dBodyGetPosition(b)[1]));
            const bike_info& b = r->bike;
            rider_translate(r, 512 - b.frame_centre[0], height(512, c.z) - low + 1.5f + c.lift,
                            c.z - b.frame_centre[2]);
        } else {
            place(r, 512, c.z, c.lift);
        }
        c.ride(*this, r);
        c.check(*this, r);
        dJointGroupEmpty(contact_joint_group);
        rider_free(r);
        riders.clear();
    }
}

// A fall at 96 ft/s lands hard enough to throw the rider off.
TEST_F(Ride, DroppedFrom150FtItCrashes)
{
    rider* r = rider_at(512, 512, 150);
    run(512);
    EXPECT_GE(r->crash_count, 1);
}

// The generated starter track: a scripted rider rides off, is thrown off
// the bike, lies knocked out, is drawn back and seated again, and rides on.
TEST_F(Ride, RidesCrashesAndRecoversOnTheStarterTrack)
{
    std::unique_ptr<terrain> starter(new terrain);
    terrain_reset(starter.get());
    ASSERT_EQ(terrain_load(starter.get(), "@starter", TERRAIN_TEX_SOFT), 1);
    track_terrain = starter.get();
    const float w = starter->world_size;
    rider* r = rider_at(w * 0.5f, w * 0.5f, 0.2f);
    rider_set_clutch(r, 1);
    rider_set_throttle(r, 0.5f);
    run(256);
    EXPECT_GT(speed(r), 5.0f) << "it rides";
    const int crashes = r->crash_count;
    // Thrown off the bike as by a hard hit.
    rider_crash(r);
    tick();
    EXPECT_EQ(r->crash_count, crashes + 1);
    EXPECT_GT(r->crash_counter, 0);
    rider_set_throttle(r, 0);
    int ticks = 0;
    while (r->crash_counter > 0 && ticks < 128 * 20) {
        tick();
        ticks++;
    }
    EXPECT_EQ(r->crash_counter, 0) << "seated again";
    EXPECT_GE(ticks, 511);
    EXPECT_EQ(dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0), r->body[RIDER_BODY_RIDER]);
    EXPECT_TRUE(rider_state_finite(r));
    dJointGroupEmpty(contact_joint_group);
    rider_free(r);
    riders.clear();
    track_terrain = ground.t.get();
    terrain_free(starter.get());
}

namespace {

int lcp_messages = 0;

void count_lcp_message(int, const char* msg, va_list)
{
    if (std::strncmp(msg, "LCP", 3) == 0)
        lcp_messages++;
}

}  // namespace

// When the solver gives up on a step it drops the rows it had not reached
// yet (wheel contacts among them) and says so through its message handler;
// a drop and a plain ride must never get there.
TEST_F(Ride, ADropAndARideLeaveTheSolverNothingToReport)
{
    rider* r = rider_at(512, 900, 3);
    lcp_messages = 0;
    dMessageFunction* saved = dGetMessageHandler();
    dSetMessageHandler(count_lcp_message);
    rider_set_dab(r, 1);
    run(256);
    rider_set_dab(r, 0);
    rider_set_clutch(r, 1);
    rider_set_throttle(r, 0.6f);
    run(256);
    rider_set_steering(r, 0.1f);
    run(64);
    rider_set_steering(r, 0);
    rider_set_throttle(r, 0);
    run(128);
    dSetMessageHandler(saved);
    EXPECT_EQ(lcp_messages, 0);
    EXPECT_EQ(r->crash_count, 0);
}
