// The rider step's parts one by one, each edge as a row: steering limits,
// engine curve ends, shift spacing, seat spring bands, limb reach and the
// loose feet; then the crash and recovery with the knockout table, the
// rider joint's feedback over a crash, a rider whose state is not finite,
// and a scripted ride that repeats bit for bit.
#include "bike/rider_crash.h"
#include "bike/rider_engine.h"
#include "bike/rider_feet.h"
#include "bike/rider_pose.h"
#include "bike/rider_steer.h"
#include "bike/rider_suspension.h"
#include "bike/rider_upright.h"
#include "ride_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const float PI = 3.14159265f;

float dist(const float a[3], const float b[3])
{
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

}  // namespace

// Calls the two limit functions with the same speed, a lean of pi/4 and the same dab speed K. An
// exact row needs both to agree: 0 at rest, a full turn at or above K. A row with want -1 tests
// that both are finite and that the lean lies between 0 and 2 pi.
TEST(RiderSteerLimits, MaxLeanAndUprightLimitAreDefinedForEveryDabSpeed)
{
    struct {
        const char* what;
        float s, K, want;
    } cases[] = {
        {"at rest", 0, 30, 0},
        {"dab speed of 15 leaves no middle band", 15, 15, 2 * PI},
        {"just below a dab speed of 15", 14.9f, 15, -1},
        {"at the dab speed a full turn", 30, 30, 2 * PI},
        {"between 15 ft/s and the dab speed", 22.5f, 30, -1},
        {"a dab speed below 15", 12, 10, 2 * PI},
    };
    for (auto& c : cases) {
        float lean = rider_steer_max_lean(c.s, PI / 4, c.K);
        // The upright limit takes the speed squared, the steering limit the plain speed: 14.9 ft/s
        // goes in here as 222.01. Passing the plain speed would put the row in the wrong band.
        float up = rider_upright_lean_limit(c.s * c.s, PI / 4, c.K);
        EXPECT_TRUE(std::isfinite(lean)) << c.what;
        EXPECT_TRUE(std::isfinite(up)) << c.what;
        if (c.want >= 0) {
            EXPECT_FLOAT_EQ(lean, c.want) << c.what;
            EXPECT_FLOAT_EQ(up, c.want) << c.what;
        } else {
            EXPECT_GE(lean, 0) << c.what;
            EXPECT_LE(lean, 2 * PI) << c.what;
        }
    }
    // An exact value inside the band below the dab speed: 1 - 225/900 is 0.75, its fourth power
    // 0.3164, so the limit is 0.6836 of pi/4, about 0.537 rad.
    EXPECT_FLOAT_EQ(rider_steer_max_lean(15, PI / 4, 30), PI / 4 * (1 - std::pow(1 - 225.0f / 900, 4.0f)));
}

// The lock goes from pi/4 at low speed to the restricted lock at high speed, divided by the
// friction. With a lock of 0.05 and mu 0.01 the divisor is held at 0.125, giving 0.4 instead of 5;
// a lock of 0.5 with mu 0.1 would give 4 and is cut to pi/4.
TEST_F(Ride, SteeringLockLimits)
{
    rider* r = new_rider();
    struct {
        const char* what;
        float full, restricted, lock, v, mu, want;
    } cases[] = {
        {"slow: full lock", 10, 50, 0.1f, 5, 1, PI / 4},
        {"fast: the restricted lock", 10, 50, 0.1f, 60, 1, 0.1f},
        {"restricted speed not above full is full + 1", 10, 10, 0.1f, 11, 1, 0.1f},
        {"slippery ground divides by at least 0.125", 10, 50, 0.05f, 60, 0.01f, 0.4f},
        {"never more than pi/4", 10, 50, 0.5f, 60, 0.1f, PI / 4},
    };
    for (auto& c : cases) {
        // One rider serves all rows, so the three setup values are written anew for each and
        // nothing carries over from the row before.
        r->setup[RIDER_SETUP_FULL_LOCK_SPEED] = c.full;
        r->setup[RIDER_SETUP_RESTRICTED_LOCK_SPEED] = c.restricted;
        r->setup[RIDER_SETUP_RESTRICTED_LOCK] = c.lock;
        EXPECT_NEAR(rider_steer_lock_limit(r, c.v, c.mu), c.want, 1e-5) << c.what;
    }
    r->crash_counter = 5;
    // A limit left from riding: the 0 expected below must be written by rider_steer_balance, not
    // be there already.
    r->steer_limit = 0.7f;
    rider_steer_balance(r);
    EXPECT_EQ(r->steer_limit, 0) << "a crashed rider gets no steering";
    EXPECT_EQ(dBodyGetTorque(r->body[RIDER_BODY_FRAME])[1], 0);
}

// The servo's answer by size of error. 0.03 is under the dead zone of 1/32, so it gives 0. For
// 0.05 the part beyond the dead zone is 0.01875, times 8 is 0.15, less the small constant and
// halved about 0.0748. Errors of 1 and -1 stop at 2/3 either way.
TEST_F(Ride, SteeringServo)
{
    rider* r = new_rider();  // bars straight and still
    struct {
        const char* what;
        float target, want;
    } cases[] = {
        {"inside the dead zone", 0.03f, 0},
        {"a small error", 0.05f, 0.5f * ((0.05f - 1.0f / 32) * 8 - 0.0004166666666666667f)},
        {"a large error is limited", 1, 2.0f / 3},
        {"and the other way", -1, -2.0f / 3},
    };
    for (auto& c : cases)
        EXPECT_NEAR(rider_steer_servo(r, c.target), c.want, 1e-6) << c.what;
}

// Directions of no length give defined values: a bike whose fork centres
// coincide has no steering axis, and a lifted foot already at its target
// has nowhere to go.
TEST_F(Ride, DegenerateDirectionsGiveDefinedValues)
{
    rider* r = rider_at(512, 512);
    run(8);
    bike_info& b = r->bike;
    // b refers to the rider's own bike data, so this removes the steering axis for the calls
    // below: the vector between the two centres now has length 0, and normalizing it unguarded
    // would divide by zero.
    std::memcpy(b.fork_upper_centre, b.fork_lower_centre, sizeof b.fork_upper_centre);
    // ODE adds torques up in each body until the next world step. Starting from zero, what is read
    // below comes from the two steering calls alone.
    for (dBodyID body : r->body)
        dBodySetTorque(body, 0, 0, 0);
    // The wheel moves 3 sideways for 20 forward, so there is real slip to steer against. The zero
    // torque then comes from the lack of an axis, not from a wheel running straight.
    dBodySetLinearVel(r->body[RIDER_BODY_FRONT_WHEEL], 3, 0, -20);
    EXPECT_TRUE(std::isfinite(rider_steer_slip_angle(r)));
    rider_apply_steer_torque(r, 100);
    rider_steer_balance(r);
    for (int body : {RIDER_BODY_FRONT_WHEEL, RIDER_BODY_FRAME})
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(dBodyGetTorque(r->body[body])[k], 0) << "no axis, no steering torque";

    r->crash_counter = 300;
    for (int side = 0; side < 2; side++) {
        // The lifted foot's target in the frame's coordinates, 3 ft above the peg and 1 ft toward
        // the rear. Both feet are put there in world coordinates, and with a velocity of 7 so that
        // a stop can be seen.
        const float lifted[3] = {b.peg[side][0], b.peg[side][1] + 3, b.peg[side][2] + 1};
        dVector3 p;
        dBodyGetRelPointPos(r->body[RIDER_BODY_FRAME], lifted[0], lifted[1], lifted[2], p);
        for (int k = 0; k < 3; k++) {
            r->foot[side].position[k] = float(p[k]);
            r->foot[side].velocity[k] = 7;
        }
    }
    rider_pull_back(r);
    // The lean picks the foot to test: side 1, the right, when the bike is upright or leans left,
    // else side 0. The other foot has a different job during the pull back and is not checked.
    const int side = lean(r) >= 0 ? 1 : 0;
    for (float v : r->foot[side].velocity)
        EXPECT_EQ(v, 0) << "a foot at its target stops";
    r->crash_counter = 0;
}

// Torque is read from a curve with a point each 500 rpm, held at its end points outside its range.
// 750 rpm is halfway between points 1 and 2, hence their mean. Full throttle keeps the
// closed-throttle curve out of the result.
TEST_F(Ride, EngineCurveEndsAndClutch)
{
    rider* r = new_rider();
    const bike_info& b = r->bike;
    r->throttle = 1;
    struct {
        const char* what;
        float rpm, want;
    } cases[] = {
        {"negative speed uses the first point", -3000, b.full_throttle_torque[0]},
        {"0 rpm", 0, b.full_throttle_torque[0]},
        {"above 24500 the last point", 40000, b.full_throttle_torque[BIKE_TORQUE_POINTS - 1]},
        {"between points", 750, (b.full_throttle_torque[1] + b.full_throttle_torque[2]) / 2},
    };
    for (auto& c : cases) {
        // The engine speed is kept in rad/s, so the row's rpm is converted back before the call.
        r->engine_speed = c.rpm / RIDER_RAD_S_TO_RPM;
        EXPECT_NEAR(rider_engine_torque(r), c.want, 1e-3) << c.what;
    }
    // With the input at 1 the rpm alone sets the engagement: none at 4999, half at 6000, full at
    // 9000. At 9000 an input of 0.3 then gives exactly 0.3, so the automatic part does not
    // override the rider's hand.
    r->clutch = 1;
    EXPECT_EQ(rider_clutch_engagement(r, 4999), 0) << "below the auto clutch rpm";
    EXPECT_FLOAT_EQ(rider_clutch_engagement(r, 6000), 0.5f);
    EXPECT_FLOAT_EQ(rider_clutch_engagement(r, 9000), 1);
    r->clutch = 0.3f;
    EXPECT_FLOAT_EQ(rider_clutch_engagement(r, 9000), 0.3f);
}

// The rpm and the position on the curves are each one product rounded
// once to single precision, not a product of single-precision constants
// (which puts the last bit off at most engine speeds).
TEST_F(Ride, RpmAndCurvePositionAreRoundedOnce)
{
    rider* r = new_rider();
    for (float speed : {100.0f, 250.0f, 1000.0f}) {
        r->engine_speed = speed;
        EXPECT_EQ(rider_get_rpm(r), float(double(speed) * 9.549296585513721)) << speed << " rad/s";
    }
    // A curve that rises by a million between 7000 and 7500 rpm shows the
    // position's last bit as a whole unit of torque.
    std::fill(r->bike.closed_throttle_torque, r->bike.closed_throttle_torque + BIKE_TORQUE_POINTS, 0.0f);
    std::fill(r->bike.full_throttle_torque, r->bike.full_throttle_torque + BIKE_TORQUE_POINTS, 0.0f);
    // Point 15 is 7500 rpm. Its neighbours are 0, so between 7000 and 7500 the torque is the
    // fraction past point 14 times a million.
    r->bike.full_throttle_torque[15] = 1000000;
    r->throttle = 1;
    r->engine_speed = 733.3f;
    const float x = float(double(rider_get_rpm(r)) * 0.002);
    // The expected torque below holds between points 14 and 15 alone. 733.3 rad/s is about 7002.5
    // rpm, a position of about 14.005.
    ASSERT_EQ(int(x), 14);
    // Near 14 neighbouring floats are about 0.00000095 apart, which the curve turns into about
    // 0.95 of torque. A position wrong in its last bit therefore misses the 0.1 tolerance, while
    // the right one gives about 5000.
    EXPECT_NEAR(rider_engine_torque(r), (x - 14) * 1000000, 0.1f);
}

// A shift happens on ticks divisible by 32, by one gear at a time, and the rpm must lie beyond the
// limit, not on it. Gear 0 is first and 4 the top, and neither end is passed. The rows set tick,
// gear and wheel rate by hand and call rider_auto_shift directly, with no world step between.
TEST_F(Ride, AutoShiftSpacing)
{
    rider* r = rider_at(512, 512);
    run(64);  // settled, rear suspension loaded
    ASSERT_LT(dJointGetHingeAngle(r->joint[RIDER_JOINT_SWINGARM]), -0.01) << "the shock carries the bike";
    rider_set_auto_shift(r, 1);
    const bike_info& b = r->bike;
    // The rear wheel's rate that makes the given wheel rpm in first.
    auto spin = [&](float rpm) {
        dJointID j = r->joint[RIDER_JOINT_REAR_AXLE];
        (void)j;
        // The inverse of wheel rate times overall ratio times the rad/s to rpm factor.
        return rpm / (rider_overall_ratio(r) * RIDER_RAD_S_TO_RPM);
    };
    struct {
        const char* what;
        int tick;
        int gear;
        float rpm;
        int want;
    } cases[] = {
        {"above shift-up on a 32nd tick", 64, 0, b.shift_up_rpm + 500, 1},
        {"above shift-up between", 65, 0, b.shift_up_rpm + 500, 0},
        {"exactly at shift-up", 64, 0, b.shift_up_rpm, 0},
        {"below shift-down", 96, 2, b.shift_down_rpm - 500, 1},
        {"below shift-down in first", 96, 0, b.shift_down_rpm - 500, 0},
        {"from the top gear", 128, 4, b.shift_up_rpm + 500, 4},
    };
    for (auto& c : cases) {
        r->gear = c.gear;
        g_race.tick = c.tick;
        // The rate rider_auto_shift reads from the axle: spin the wheel
        // relative to the swingarm.
        dBodySetAngularVel(r->body[RIDER_BODY_REAR_WHEEL], 0, 0, 0);
        // The axle's rate is relative, wheel against swingarm, so a swingarm still moving from the
        // settling would add to it.
        dBodySetAngularVel(r->body[RIDER_BODY_SWINGARM], 0, 0, 0);
        float rate = spin(c.rpm);
        float got = float(dJointGetHingeAngleRate(r->joint[RIDER_JOINT_REAR_AXLE]));
        dBodySetAngularVel(r->body[RIDER_BODY_REAR_WHEEL], 1, 0, 0);
        // How much the hinge rate changes per 1 rad/s of wheel spin about x, sign included.
        // Dividing by it gives the wanted hinge rate whichever way the axle's axis points: with a
        // unit of -1 the wheel is spun at minus the rate.
        float unit = float(dJointGetHingeAngleRate(r->joint[RIDER_JOINT_REAR_AXLE])) - got;
        dBodySetAngularVel(r->body[RIDER_BODY_REAR_WHEEL], rate / unit, 0, 0);
        // Depth 0 stands for a wheel off the ground, so the contact left from settling has no part
        // in the shift.
        r->rear_contact.depth = 0;
        rider_auto_shift(r);
        EXPECT_EQ(r->gear, c.want) << c.what;
    }
}

// Stiffness is checked per unit of seat mass m, with springs and damping at half. In the rows the
// fore-aft value is 300, plus 100 per unit of fore-aft error and 50 per unit of vertical error, so
// 0.51 gives 325.5. Past its own band each spring jumps to 2500; an error in the other direction
// does not cause the jump.
TEST_F(Ride, SeatSpringBands)
{
    rider* r = new_rider();
    const float m = r->bike.rider_mass * RIDER_SEAT_MASS_FACTOR;
    r->zspring = 0.5f;
    r->yspring = 0.5f;
    r->ydamping = 0.5f;
    struct {
        const char* what;
        float ydot, zdot, k_fore, k_up;
    } cases[] = {
        {"on target", -0.125f, 0, 300 + 0.0625f * 100, 200},
        {"fore-aft band edge", 0, 0.75f, 300 + 75, 200},
        {"beyond the fore-aft band", 0, 0.76f, 2500, 200},
        {"vertical band top", 0.5f, 0, 300 + 25, 200},
        {"above the vertical band", 0.51f, 0, 300 + 25.5f, 2500},
        {"below the vertical band", -0.76f, 0, 300 + 38, 2500},
    };
    for (auto& c : cases) {
        rider_seat_spring f = rider_seat_fore_aft(r, c.ydot, c.zdot);
        rider_seat_spring u = rider_seat_vertical(r, c.ydot);
        EXPECT_NEAR(f.k, c.k_fore * m, 1e-3) << c.what;
        EXPECT_NEAR(u.k, c.k_up * m, 1e-3) << c.what;
    }
    r->zspring = 0;
    EXPECT_EQ(rider_seat_fore_aft(r, 0, 0).k, 0) << "no fore-aft joint at zero error without a spring";
    EXPECT_EQ(rider_fork_force(r, 0, 0), 0) << "a fully extended fork gets no force";
    // A negative x is a compressed fork. The expected force is the preloaded spring plus a term
    // that grows as the column of travel and oil level shortens, and half of that sum applies
    // here. With 0 at full extension the force fades in, so the preload cannot push on a fork that
    // is fully out.
    const float x = -r->bike.fork_travel / 64;
    EXPECT_NEAR(rider_fork_force(r, x, 0),
                0.5f * ((r->fork_preload - x) * r->fork_spring_rate +
                        82.4616928100586f * (std::pow((r->bike.fork_travel + r->fork_oil_level) /
                                                          (r->bike.fork_travel + r->fork_oil_level + x),
                                                      1.4f) -
                                             1)),
                1e-2)
        << "half the force at 1/64 of travel";
}

// Two bones of 1.5 from the root R to the target T, bent toward the hint H, here -z. The target is
// out of reach at 5 ft, in reach at 1.5, and on the root, where it gives no direction at all. In
// all three the joint must stay one bone from the root, on the hint's side.
TEST(RiderLimb, Reach)
{
    const float R[3] = {0, 0, 0}, H[3] = {0, 0, -1};
    struct {
        const char* what;
        float T[3];
    } cases[] = {
        {"beyond reach", {0, -5, 0}},
        {"within reach", {0, -1.5f, 0}},
        {"on the root", {0, 0, 0}},
    };
    for (auto& c : cases) {
        float j[3];
        rider_solve_limb(j, R, 1.5f, c.T, 1.5f, H);
        EXPECT_NEAR(dist(j, R), 1.5f, 1e-4) << c.what;
        EXPECT_LE(j[2], 1e-6f) << c.what << ": bent toward the hint";
        for (float v : j)
            EXPECT_TRUE(std::isfinite(v)) << c.what;
    }
    float j[3];
    const float T[3] = {0, -5, 0};
    rider_solve_limb(j, R, 1.5f, T, 1.5f, H);
    // The target is brought in to 0.95 * 3 = 2.85 ft. With equal bones the joint sits above the
    // middle, at 1.425 along the line, and about 0.47 out toward the hint, so the limb keeps a
    // slight bend.
    EXPECT_NEAR(j[1], -0.95f * 1.5f, 1e-4) << "the limb shortened to 0.95 (a + b)";
}

// Two states of rider_update_loose_feet: seated, it just raises the dabbing foot; crashed, it
// moves the feet as free points that fall, stop at the ground and are held within a leg's reach of
// the body. The reach itself is tested directly through rider_foot_constrain.
TEST_F(Ride, LooseFeet)
{
    rider* r = rider_at(512, 512);
    r->foot_down = 0.5f;
    r->foot[0].position[1] = 77;
    rider_update_loose_feet(r);
    // One call takes off 1/32, from 0.5 to 0.46875. From 0.01 it would go below zero and must stop
    // at exactly 0.
    EXPECT_FLOAT_EQ(r->foot_down, 0.46875f);
    EXPECT_EQ(r->foot[0].position[1], 77) << "not crashed: the feet stay";
    r->foot_down = 0.01f;
    rider_update_loose_feet(r);
    EXPECT_EQ(r->foot_down, 0);

    // A foot 10 ft up falls and stops 0.25 ft above the ground; the body
    // stands, the hips far above so neither reach nor plane holds it.
    r->crash_counter = 600;
    dBodySetPosition(r->body[RIDER_BODY_RIDER], 512, 40, 512);
    for (rider_foot& f : r->foot) {
        f.position[0] = 512;
        f.position[1] = 10;
        f.position[2] = 512;
        std::memset(f.velocity, 0, sizeof f.velocity);
    }
    // A foot 5 ft from its anchor comes to the reach along the same line.
    {
        float A[3] = {0, 50, 0}, p[3] = {3, 54, 0}, v[3] = {1, 1, 1};
        // The body sits on the anchor and is still, so the anchor has no speed of its own and the
        // foot's outward speed must end at 0.
        dBodySetPosition(r->body[RIDER_BODY_RIDER], 0, 50, 0);
        dBodySetLinearVel(r->body[RIDER_BODY_RIDER], 0, 0, 0);
        dBodySetAngularVel(r->body[RIDER_BODY_RIDER], 0, 0, 0);
        rider_foot_constrain(r->body[RIDER_BODY_RIDER], A, 3.029f, p, v);
        // The offset (3, 4) is 5 long and is scaled by 3.029 / 5 to about (1.82, 2.42), which
        // keeps the ratio 3/4.
        EXPECT_NEAR(dist(p, A), 3.029f, 1e-5);
        EXPECT_NEAR(p[0] / (p[1] - 50), 0.75f, 1e-5) << "along the same line";
        // (0.6, 0.8) is the outward direction. The velocity starts with 1.4 along it, and that
        // part must go or the foot would leave the reach again on the next step.
        EXPECT_NEAR(v[0] * 0.6f + v[1] * 0.8f, 0, 1e-5) << "the outward speed is the body's, 0";
    }
    // Puts the hips 90 ft above foot 0, which starts its fall again from rest at 10 ft.
    dBodySetPosition(r->body[RIDER_BODY_RIDER], 512, 100, 512);
    r->foot[0].position[1] = 10;
    std::memset(r->foot[0].velocity, 0, sizeof r->foot[0].velocity);
    int steps = 0;
    // With the body far above, the reach would hold the foot: give it legs
    // long enough to fall.
    r->bike.thigh_length = r->bike.shin_length = 100;
    while (r->foot[0].position[1] > 0.25f + 1e-4f && steps < 1000) {
        rider_update_loose_feet(r);
        steps++;
    }
    EXPECT_FLOAT_EQ(r->foot[0].position[1], 0.25f);
    EXPECT_EQ(r->foot[0].velocity[1], 0);
    // The fall is 9.75 ft. At 3.75 ft/s it takes 2.6 s, about 333 ticks of 1/128 s, so 512 leaves
    // room for gaining speed; the loop's bound of 1000 ends a foot that hangs.
    EXPECT_LT(steps, 512) << "the damping holds the fall near 3.75 ft/s";

    // Exactly on its anchor a foot has no direction: it stays defined.
    float p[3] = {1, 2, 3}, v[3] = {0, 0, 0};
    const float A[3] = {1, 2, 3};
    rider_foot_constrain(r->body[RIDER_BODY_RIDER], A, 0, p, v);
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(std::isfinite(p[k]) && std::isfinite(v[k]));
}

// With no foot down the target is the peg as the frame carries it, turned and moved into world
// coordinates. With foot_down at 1 it is 0.125 ft above the ground on both sides, as an upright
// bike has no lower side to choose.
TEST_F(Ride, FootTargetsOnThePegsAndWhileDabbing)
{
    rider* r = rider_at(512, 512);
    float L[3], R[3], wl, wr;
    rider_foot_targets(r, L, R, &wl, &wr);
    EXPECT_EQ(wl, 0);
    EXPECT_EQ(wr, 0);
    dVector3 peg;
    dBodyGetRelPointPos(r->body[RIDER_BODY_FRAME], r->bike.peg[0][0], r->bike.peg[0][1], r->bike.peg[0][2], peg);
    EXPECT_NEAR(L[1], peg[1], 1e-5);
    r->foot_down = 1;
    rider_foot_targets(r, L, R, &wl, &wr);
    EXPECT_NEAR(L[1], 0.125f, 1e-4) << "upright, both feet go down";
    EXPECT_NEAR(R[1], 0.125f, 1e-4);
}

// Two crashes of one rider, the first using entry 0 and the second entry 1: counters of 612 and
// 812. Recovery cannot end before the counter has run down, but may take up to 255 ticks more, so
// the first lasts 612 to 867 ticks.
TEST_F(Ride, CrashRecoveryTimingWithKnockoutEntries)
{
    rider* r = rider_at(512, 512);
    run(128);
    knockout_table[0] = 100;
    knockout_table[1] = 300;
    for (int crash = 0; crash < 2; crash++) {
        rider_crash(r);
        EXPECT_EQ(r->crash_counter, 512 + knockout_table[crash]);
        EXPECT_EQ(dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0), nullptr) << "the rider is off the bike";
        int ticks = 0;
        while (r->crash_counter > 0 && ticks < 4000) {
            tick();
            ticks++;
        }
        EXPECT_GE(ticks, 512 + knockout_table[crash]) << "crash " << crash;
        EXPECT_LT(ticks, 512 + knockout_table[crash] + 256) << "crash " << crash;
        EXPECT_EQ(dJointGetBody(r->joint[RIDER_JOINT_RIDER], 0), r->body[RIDER_BODY_RIDER]) << "seated again";
        // Must be read before the next tick: ODE fills the feedback at each world step, and the
        // seated joint's own forces would then hide a stale report.
        const dJointFeedback& fb = r->joint_feedback[RIDER_JOINT_RIDER];
        EXPECT_EQ(fb.f1[0], 0) << "no report from before the crash";
        EXPECT_EQ(fb.t2[2], 0);
        run(128);
        EXPECT_EQ(r->crash_counter, 0) << "stays seated";
    }
    EXPECT_EQ(r->crash_count, 2);
}

// The counter is 512 plus the entry, kept between 1 and the largest int32. An entry of -600 would
// give -88 and becomes 1; the largest entry would overflow and stays at the maximum.
TEST_F(Ride, KnockoutEntriesAreClamped)
{
    rider* r = rider_at(512, 512);
    struct {
        const char* what;
        int32_t entry;
        int32_t count;
        int32_t want;
    } cases[] = {
        {"an entry that ends the crash at once", -600, 0, 1},
        {"the most negative entry", std::numeric_limits<int32_t>::min(), 0, 1},
        {"an entry that would overflow", std::numeric_limits<int32_t>::max(), 0, std::numeric_limits<int32_t>::max()},
        {"the 17th crash uses the last entry", 0, 16, 512 + 7},
    };
    for (auto& c : cases) {
        std::fill(knockout_table, knockout_table + KNOCKOUT_ENTRIES, 0);
        // Crash counts from 15 up share entry 15. For the row with count 16 that entry gets 7 and
        // the entry column is not used; the other entries are 0, so reading a wrong one would give
        // 512 instead of 519.
        knockout_table[c.count < 15 ? c.count : 15] = c.count >= 15 ? 7 : c.entry;
        r->crash_count = c.count;
        r->crash_counter = 0;
        rider_crash(r);
        EXPECT_EQ(r->crash_counter, c.want) << c.what;
        // A counter of 0 means seated, so a crash that set 0 or less would leave the rider off the
        // bike with no recovery running.
        EXPECT_GT(r->crash_counter, 0) << c.what;
    }
}

TEST_F(Ride, AStateThatIsNotANumberIsResetNotStepped)
{
    rider* r = rider_at(300, 600);
    run(16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One bad component in one body is enough: the joints would spread it to the whole bike in a
    // single world step. The assertion after it shows that the finite check looks at this body
    // too.
    dBodySetLinearVel(r->body[RIDER_BODY_FORK_LOWER], nan, 0, 0);
    ASSERT_FALSE(rider_state_finite(r));
    // As if the world step had left it so: the rider step comes next.
    rider_step(r, 1);
    // rider_step was called outside tick(), so the race clock is moved on by hand.
    g_race.tick++;
    run(256);  // would end the program inside the world step
    EXPECT_TRUE(rider_state_finite(r));
    // The reset keeps the place and is no crash: the counter is still 0 after two seconds of
    // normal steps.
    EXPECT_NEAR(pos(r)[0], 300, 1.0) << "set back where it was";
    EXPECT_NEAR(pos(r)[2], 600, 2.0);
    EXPECT_EQ(r->crash_counter, 0);
}

// Two riders through the same 60 s script: every body state bit for bit.
TEST_F(Ride, ScriptedRideRepeatsBitForBit)
{
    auto ride = [&](std::vector<double>& out) {
        shape(GROUND_RAMP, 0.2f);
        // The automatic shift goes by the tick number, so both rides must start from the same one,
        // on ground shaped anew.
        g_race.tick = 0;
        rider* r = rider_at(512, 1000);
        rider_set_auto_shift(r, 1);
        rider_set_auto_dab(r, 1);
        rider_set_clutch(r, 1);
        for (int t = 0; t < 128 * 60; t++) {
            // The second of the ride. In each ten, seconds 0 to 6 are at full throttle, 7 coasts,
            // 8 and 9 brake; in each four, second 1 steers left and 3 right. Second 17 thus coasts
            // while steering left.
            int s = t / 128;
            rider_set_throttle(r, s % 10 < 7 ? 1.0f : 0.0f);
            rider_set_front_brake(r, s % 10 >= 8 ? 1.0f : 0.0f);
            rider_set_steering(r, s % 4 == 1 ? 0.2f : s % 4 == 3 ? -0.2f : 0.0f);
            tick();
        }
        // 13 numbers per body: position, both velocities and the quaternion. Widening to double is
        // exact, so no difference is lost on the way.
        for (dBodyID b : r->body) {
            for (const dReal* v : {dBodyGetPosition(b), dBodyGetLinearVel(b), dBodyGetAngularVel(b)})
                out.insert(out.end(), v, v + 3);
            const dReal* q = dBodyGetQuaternion(b);
            out.insert(out.end(), q, q + 4);
        }
        out.push_back(r->engine_speed);
        out.push_back(r->gear);
        out.push_back(r->crash_count);
        // The last tick's contact joints still hold on to the rider's bodies, so they go first.
        // Clearing the list then leaves the second ride with its own rider alone.
        dJointGroupEmpty(contact_joint_group);
        rider_free(r);
        riders.clear();
    };
    std::vector<double> a, b;
    ride(a);
    ride(b);
    ASSERT_EQ(a.size(), b.size());
    // The sizes are asserted first because this reads the same length from both. Comparing bytes
    // is stricter than ==, as 0.0 and -0.0 differ.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0);
}

// Each brake gives its setup torque times the input unless an option cuts it to 0. Antilock acts
// on a wheel that touches the ground and slides: 1.9 still brakes, 3 does not. The stoppie cut
// takes the front brake away while the rear wheel is up, and leaves the rear brake alone.
TEST_F(Ride, BrakesAntilockAndStoppieCut)
{
    rider* r = new_rider();
    r->setup[RIDER_SETUP_BRAKE_TORQUE] = 200;
    r->setup[RIDER_SETUP_REAR_BRAKE_TORQUE] = 100;
    struct {
        const char* what;
        uint8_t options;
        float brake, front_depth, front_slide, rear_depth, rear_slide, want_front, want_rear;
    } cases[] = {
        {"no input: the axle turns freely", 0, 0, 1, 0, 1, 0, 0, 0},
        {"full brakes", 0, 1, 1, 0, 1, 0, 200, 100},
        {"antilock cuts a sliding front", RIDER_OPT_FRONT_ANTILOCK, 1, 1, 3, 1, 0, 0, 100},
        {"antilock lets a gripping front brake", RIDER_OPT_FRONT_ANTILOCK, 1, 1, 1.9f, 1, 0, 200, 100},
        {"antilock does nothing in the air", RIDER_OPT_FRONT_ANTILOCK, 1, 0, 3, 1, 0, 200, 100},
        {"rear antilock cuts a sliding rear", RIDER_OPT_REAR_ANTILOCK, 1, 1, 0, 1, 3, 200, 0},
        {"stoppie cut with the rear in the air", 1 << 2, 1, 1, 0, 0, 0, 0, 100},
        {"stoppie cut not with both wheels down", 1 << 2, 1, 1, 0, 1, 0, 200, 100},
    };
    for (auto& c : cases) {
        r->options = c.options;
        r->front_brake = r->rear_brake = c.brake;
        r->front_contact.depth = c.front_depth;
        r->rear_contact.depth = c.rear_depth;
        // The slide is put along z alone; the other two components are cleared so that the row's
        // number is the whole sliding speed.
        std::memset(r->front_contact.point_velocity, 0, sizeof(float) * 3);
        std::memset(r->rear_contact.point_velocity, 0, sizeof(float) * 3);
        r->front_contact.point_velocity[2] = c.front_slide;
        r->rear_contact.point_velocity[2] = c.rear_slide;
        EXPECT_EQ(rider_front_brake_torque(r), c.want_front) << c.what;
        EXPECT_EQ(rider_rear_brake_torque(r), c.want_rear) << c.what;
    }
}

TEST_F(Ride, FrontAntilockKeepsASlidingFrontRolling)
{
    // A hard front brake on slippery ground locks the wheel; with antilock
    // the wheel keeps turning.
    ground.t->friction_mu[0][0] = 0.3f;
    float spin[2];
    for (int antilock = 0; antilock < 2; antilock++) {
        rider* r = rider_at(512, 900);
        rider_set_clutch(r, 1);
        rider_set_throttle(r, 1);
        run(256);
        // The engine is taken off the wheels before braking, so the two runs differ in the
        // antilock setting alone.
        rider_set_throttle(r, 0);
        rider_set_clutch(r, 0);
        rider_set_front_antilock(r, antilock);
        rider_set_front_brake(r, 1);
        float slow = 0;
        for (int i = 0; i < 64; i++) {
            tick();
            // The size of the rate is averaged over half a second, as its sign depends on which
            // way the axle's axis points.
            slow += std::fabs(float(dJointGetHingeAngleRate(r->joint[RIDER_JOINT_FRONT_AXLE])));
        }
        spin[antilock] = slow / 64;
        dJointGroupEmpty(contact_joint_group);
        rider_free(r);
        riders.clear();
    }
    EXPECT_GT(spin[1], spin[0] * 2) << "the front wheel turns on with antilock";
}

TEST_F(Ride, OverridesLastOneStepAndRemoteRidersKeepNoForce)
{
    rider* r = rider_at(512, 512);
    run(32);
    rider_set_auto_dab(r, 1);
    // Written straight into the rider so that the values after the tick can be compared exactly.
    // Auto dab replaces them inside the step and must put them back, or its override would stay on
    // as if the player had held it.
    r->dab = 0.25f;
    r->front_brake = 0.125f;
    r->rear_brake = 0;
    tick();
    EXPECT_EQ(r->dab, 0.25f) << "the auto dab's override is undone";
    EXPECT_EQ(r->front_brake, 0.125f);
    EXPECT_EQ(r->rear_brake, 0);
    EXPECT_GT(r->foot_down, 0) << "but it put a foot down";
    rider_set_back_up(r, 1);
    tick();
    EXPECT_EQ(r->dab, 0.25f);

    dBodyAddForce(r->body[RIDER_BODY_FRAME], 10, 0, 0);
    g_race.start_tick = 0;
    // Far past the start, so that a rider at rest counts as down. The flag is cleared first to
    // show that this step sets it.
    g_race.tick = 10000;
    r->down = 0;
    // The second argument 0 makes this the step of a remote rider. The force of 10 just added to
    // the frame must be gone afterwards, or the next world step would apply it.
    rider_step(r, 0);
    EXPECT_EQ(r->down, 1) << "slow after the start";
    for (dBodyID b : r->body) {
        const dReal* f = dBodyGetForce(b);
        EXPECT_EQ(f[0], 0);
    }
}

// A call of rider_upright_assist lowers the feet by 1/16, so 16 calls put them fully down. That
// happens when crashed or dabbing, and not while seated without a dab.
TEST_F(Ride, UprightAssistAndAutoAlign)
{
    rider* r = rider_at(512, 512);
    run(16);
    r->crash_counter = 5;
    r->foot_down = 0;
    rider_upright_assist(r);
    EXPECT_FLOAT_EQ(r->foot_down, 1.0f / 16) << "crashed: the feet go down, nothing else";
    r->crash_counter = 0;
    r->foot_down = 0;
    r->dab = 0;
    rider_upright_assist(r);
    EXPECT_EQ(r->foot_down, 0) << "no dab, nothing";
    r->dab = 1;
    rider_set_arcade(r, 1);
    rider_upright_assist(r);
    EXPECT_FLOAT_EQ(r->foot_down, 1.0f / 16) << "arcade: the feet go down";
    EXPECT_EQ(dBodyGetForce(r->body[RIDER_BODY_FRAME])[0], 0);

    // A target straight behind: the motor at full torque and both grounded
    // wheels lifted with the whole weight.
    const dReal* p = pos(r);
    // The bike faces -z, so 20 ft toward +z is behind it.
    const float behind[3] = {float(p[0]), float(p[1]), float(p[2] + 20)};
    int done = 0;
    r->front_contact.depth = r->rear_contact.depth = 0.1f;
    dBodySetForce(r->body[RIDER_BODY_REAR_WHEEL], 0, 0, 0);
    ASSERT_EQ(rider_auto_align_turn(r, behind, &done), 1);
    EXPECT_EQ(done, 1);
    EXPECT_NEAR(dBodyGetForce(r->body[RIDER_BODY_REAR_WHEEL])[1], 32 * r->total_mass, 1e-3);
    const float ahead[3] = {float(p[0]), float(p[1]), float(p[2] - 20)};
    // Clears the lift of the call before, since forces add up. done still holds 1 from that call,
    // so the 0 expected next must be written by this one.
    dBodySetForce(r->body[RIDER_BODY_REAR_WHEEL], 0, 0, 0);
    EXPECT_EQ(rider_auto_align_turn(r, ahead, &done), 1);
    EXPECT_EQ(done, 0) << "straight ahead: no lift, the upright force goes on";
    EXPECT_EQ(dBodyGetForce(r->body[RIDER_BODY_REAR_WHEEL])[1], 0);
}

// The arm and leg calls fill different rows of the same arrays, which start uninitialised, so both
// must run before the check of the eight bones.
TEST_F(Ride, HeadAndLimbPosesAreDefinedAtRest)
{
    rider* r = rider_at(512, 512);
    float t[9][3], rot[9][9], head[3], head_rot[9];
    rider_draw_arm_poses(r, t, rot);
    rider_draw_leg_poses(r, t, rot);
    rider_draw_head_pose(r, head, head_rot);
    for (int b = 0; b < 8; b++)
        for (int k = 0; k < 9; k++)
            EXPECT_TRUE(std::isfinite(rot[b][k])) << "bone " << b;
    for (float v : head_rot)
        EXPECT_TRUE(std::isfinite(v));
    // The head's columns are unit vectors.
    for (int c = 0; c < 3; c++) {
        float l = 0;
        for (int k = 0; k < 3; k++)
            l += head_rot[3 * c + k] * head_rot[3 * c + k];
        // A column is three numbers in a row, column c starting at 3 * c. A length other than 1
        // would stretch the drawn head.
        EXPECT_NEAR(l, 1, 1e-4);
    }
    float d[3];
    for (int k = 0; k < 3; k++)
        d[k] = t[2][k] - t[0][k];
    EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), r->bike.upper_arm_length, 1e-3)
        << "elbow an upper arm from the shoulder";
}
