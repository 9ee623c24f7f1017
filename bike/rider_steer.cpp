/*
 * Works out a torque about the fork axis and applies it to the front wheel and frame. The balance
 * path adds a levelling part from lean and roll rate to a part from the rider's input, then clamps
 * the sum to bounds that the slip angle can narrow. The arcade path feeds the slip angle to the
 * servo and rights the frame with a motor. Both end in rider_apply_steer_torque. land_damping
 * carries over from step to step, while steer_limit is worked out afresh.
 */
#include "bike/rider_steer.h"

#include "bike/physics_world.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_math.h"
#include "core/game_globals.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

#include <cmath>

using namespace rider_math;

namespace {

const float PI = 3.14159265358979f;
const float QUARTER_PI = PI / 4;

// The steering axis, lower to upper fork centre, in world coordinates;
// zero when the bike has none.
void steering_axis(const rider* r, float a[3])
{
    const bike_info& b = r->bike;
    float l[3];
    for (int k = 0; k < 3; k++)
        l[k] = b.fork_upper_centre[k] - b.fork_lower_centre[k];
    normalize(l);
    world_vector(r->body[RIDER_BODY_FRAME], l[0], l[1], l[2], a);
}

// Shifts the input as well as cutting it, so the output grows from zero at the edge without a
// jump: 0.5 with a width of 0.125 gives 0.375.
float dead_zone(float x, float w)
{
    return x > w ? x - w : x < -w ? x + w : 0.0f;
}

float front_wheel_radius(const rider* r)
{
    return r->bike.front_wheel.ring_radius + r->bike.front_wheel.tube_radius;
}

float ground_height(float x, float z)
{
    const terrain* t = track_terrain;
    return t && t->heights ? terrain_height_at(t, x, z) : 0.0f;
}

float ground_friction(float x, float z)
{
    const terrain* t = track_terrain;
    if (!t || !t->heights)
        return 1.0f;
    return t->friction_mu[terrain_tile_at(t, x, z)][0];
}

}  // namespace

// The two torques are equal and opposite, so steering adds no net spin to the bike as a whole.
void rider_apply_steer_torque(rider* r, float torque)
{
    float a[3];
    steering_axis(r, a);
    dBodyAddTorque(r->body[RIDER_BODY_FRONT_WHEEL], torque * a[0], torque * a[1], torque * a[2]);
    dBodyAddTorque(r->body[RIDER_BODY_FRAME], -torque * a[0], -torque * a[1], -torque * a[2]);
}

float rider_steer_slip_angle(const rider* r)
{
    const dReal* vw = dBodyGetLinearVel(r->body[RIDER_BODY_FRONT_WHEEL]);
    dVector3 ul;
    dBodyVectorFromWorld(r->body[RIDER_BODY_FORK_UPPER], vw[0], vw[1], vw[2], ul);
    float u[3], a[3];
    copy(ul, u);
    steering_axis(r, a);
    const float f = u[2] * a[1] - u[1] * a[2];
    // Near standstill the direction of travel is mostly noise, so the angle is dropped below a
    // squared speed of 1.
    if (u[0] * u[0] + f * f <= 1.0f)
        return 0.0f;
    return -std::atan2(u[0], -f);
}

// A position error sets a wanted rate, and the rate error sets the command. With the bar still, an
// error of 0.1 rad asks for (0.1 - 1/32) * 8 = 0.55 rad/s and returns about 0.275. The wanted rate
// cannot exceed 1.75 rad/s.
float rider_steer_servo(const rider* r, float target)
{
    dJointID j = r->joint[RIDER_JOINT_STEERING];
    float c = clampf(target - float(dJointGetHingeAngle(j)), -0.25f, 0.25f);
    float rate = dead_zone(c, 1.0f / 32) * 8.0f;
    float e = rate - float(dJointGetHingeAngleRate(j));
    return clampf(0.5f * dead_zone(e, 0.0004166666666666667f), -2.0f / 3, 2.0f / 3);
}

float rider_steer_max_lean(float s, float roll_limit_angle, float K)
{
    const float TWO_PI = 2 * PI;
    if (s <= 0)
        return 0.0f;
    // Tested before the divisions below, so K is above s, and therefore positive, when they run.
    if (s >= K)
        return TWO_PI;
    if (s <= 15.0f) {
        float q = 1.0f - s * s / (K * K);
        return roll_limit_angle * (1.0f - q * q * q * q);
    }
    // Here 15 < s < K, so the band is not empty.
    return roll_limit_angle + (TWO_PI - roll_limit_angle) * clampf((s * s - 225.0f) / (K * K - 225.0f), 0.0f, 1.0f);
}

float rider_steer_lock_limit(const rider* r, float v, float mu)
{
    // The floor of 1 keeps the reciprocal finite at rest and when rolling backwards.
    const float vv = v > 1.0f ? v : 1.0f;
    const float F = r->setup[RIDER_SETUP_FULL_LOCK_SPEED];
    float R = r->setup[RIDER_SETUP_RESTRICTED_LOCK_SPEED];
    // Keeps the two speeds at least 1 apart, so the divisor in k does not vanish.
    if (!(R > F + 1.0f))
        R = F + 1.0f;
    // Blends in 1 / speed, so the lock shrinks quickly at first and slowly later. With F = 10, R =
    // 40 and v = 20, k is (0.05 - 0.025) / (0.1 - 0.025) = 1/3.
    const float k = clampf((1.0f / vv - 1.0f / R) / (1.0f / F - 1.0f / R), 0.0f, 1.0f);
    if (mu < 0.125f)
        mu = 0.125f;
    float Lr = r->setup[RIDER_SETUP_RESTRICTED_LOCK] / mu;
    if (Lr > QUARTER_PI)
        Lr = QUARTER_PI;
    return Lr + (QUARTER_PI - Lr) * k;
}

void rider_steer_balance(rider* r)
{
    // Cleared before the crash test, so a crashed rider does not keep the last step's value.
    r->steer_limit = 0;
    if (r->crash_counter >= 1)
        return;
    const float* setup = r->setup;
    const float dt = float(g_settings.step_length);
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dJointID axle = r->joint[RIDER_JOINT_FRONT_AXLE];
    const float axle_rate = float(dJointGetHingeAngleRate(axle));
    const float v = front_wheel_radius(r) * axle_rate;
    const float lean = rider_lean_angle(frame);
    float w[3];
    local_angular_velocity(frame, w);
    const float w_roll = w[2];
    const float delta = float(dJointGetHingeAngle(r->joint[RIDER_JOINT_STEERING]));
    const float beta = rider_steer_slip_angle(r);
    const float s = std::sqrt(speed2(frame));

    float hi = setup[RIDER_SETUP_MAX_STEERING_FORCE], lo = -hi;
    const float strength = setup[RIDER_SETUP_STEERING_STRENGTH];
    const float direct = setup[RIDER_SETUP_DIRECT_STEERING];
    float D = strength * r->steer * direct;

    float wheel[3];
    copy(dBodyGetPosition(r->body[RIDER_BODY_FRONT_WHEEL]), wheel);
    const float L = rider_steer_lock_limit(r, v, ground_friction(wheel[0], wheel[2]));

    // Height of the tyre's lowest point above the ground. As it rises to 0.5 the slip limit below
    // widens from L to 45 degrees.
    const float y = wheel[1] - ground_height(wheel[0], wheel[2]) - front_wheel_radius(r);
    if (v > 1.0f && y < 0.5f) {
        const float lim = L + (QUARTER_PI - L) * clampf(2 * y, 0.0f, 1.0f);
        const float c = 1.125f * lim + 0.015f;
        if (beta > lim) {
            float u = clampf((beta - c) / (lim - c), 0.0f, 1.0f);
            // Past the limit the bound moves through zero to the other side. At beta = lim u is 1
            // and lo stays -hi; at beta = c u is 0 and lo is +0.25 hi, which forces a torque that
            // way whatever the controller asks. The other branch mirrors this with hi.
            lo = -hi * (1.25f * u - 0.25f);
        } else if (beta < -lim) {
            float u = clampf((beta + c) / (c - lim), 0.0f, 1.0f);
            hi = hi * (1.25f * u - 0.25f);
        }
    }

    float base;
    // With the front wheel off the ground or barely turning, balancing by steering has no hold, so
    // the bar is only centred. Landing damping is rearmed here for the next touchdown.
    if (r->front_contact.depth <= 0 || axle_rate <= QUARTER_PI) {
        r->land_damping = setup[RIDER_SETUP_LAND_DAMPING_FACTOR];
        base = -50.0f * delta;
        if (!(r->options & RIDER_OPT_AIR_STEER))
            D = 0;
    } else {
        const float factor = setup[RIDER_SETUP_LAND_DAMPING_FACTOR];
        const float falloff = setup[RIDER_SETUP_LAND_DAMPING_FALLOFF];
        if (r->land_damping > 1.0f) {
            if (falloff > 0) {
                // Fades linearly to 1 over falloff seconds: a factor of 3 and a falloff of 0.5
                // lose 4 per second, so the extra damping is gone after half a second.
                float d = r->land_damping - (factor - 1.0f) * dt / falloff;
                r->land_damping = d > 1.0f ? d : 1.0f;
            } else {
                r->land_damping = 1.0f;
            }
        }
        float f = 1.0f;
        const float slow_speed = setup[RIDER_SETUP_SLOW_DAMPING_SPEED];
        if (s < slow_speed) {
            const float sf = setup[RIDER_SETUP_SLOW_DAMPING_FACTOR];
            f = sf + (1.0f - sf) * clampf(s / slow_speed, 0.0f, 1.0f);
        }
        const float limit_angle = setup[RIDER_SETUP_ROLL_LIMIT_ANGLE];
        float d = w_roll * setup[RIDER_SETUP_ROLL_DAMPING] * r->land_damping * f;
        // Equal signs mean the bike is still rolling further over. Past the limit angle that
        // motion is damped harder, while rolling back up is not.
        if ((w_roll >= 0) == (lean >= 0) && std::fabs(lean) > limit_angle)
            d *= (std::fabs(lean) - limit_angle) * setup[RIDER_SETUP_ROLL_LIMIT_FACTOR] + 1.0f;
        base = lean * setup[RIDER_SETUP_LEVELING] * f + d;

        if (direct < 1.0f) {
            const float Lmax = rider_steer_max_lean(s, limit_angle, setup[RIDER_SETUP_MAX_DAB_SPEED]);
            // The input picks a lean, and the lean error becomes a wanted roll rate. Leaning
            // further is held to a lower rate than coming back up, and X then turns the rate error
            // into a share of strength between -1 and 1.
            float E = (Lmax * -r->steer - lean) * 2.5f;
            const bool increases = (E >= 0) == (lean >= 0);
            const float bound = increases ? 3.9269909858703613f : 9.817477226257324f;
            E = clampf(E, -bound, bound);
            const float X = clampf(-4.0f * dead_zone(E - w_roll, 0.125f), -1.0f, 1.0f);
            D = X * strength * (1.0f - direct) + D * direct;
        }
    }

    const float timer = r->recover_timer;
    // Above 192 the levelling is reversed, fading to nothing as the timer falls to 192. Below that
    // it returns under a growing cap: at 96 the cap is 100, at the end 200. Both sides meet at
    // zero, so there is no jump.
    if (timer > 192)
        base *= -clampf((timer - 192) / 64, 0.0f, 1.0f);
    else if (timer > 0) {
        const float m = 200.0f * clampf((192 - timer) / 192, 0.0f, 1.0f);
        base = clampf(base, -m, m);
    }

    const float q = clampf((v - 5.0f) / 10.0f, 0.0f, 1.0f);
    // B - A is (0.375 q + 0.125) L, which stays positive for a positive L, so the divisions below
    // are sound even at low speed.
    const float A = 0.25f * q * L, B = (0.625f * q + 0.125f) * L;
    float wl, g;
    if (lean >= 0) {
        wl = clampf((-beta - A) / (B - A), 0.0f, 1.0f);
        // Starts at a bar angle of 15 degrees and is full at 30.
        g = clampf((delta - PI / 12) * 12 / PI, 0.0f, 1.0f);
    } else {
        wl = clampf((beta - A) / (B - A), 0.0f, 1.0f);
        g = clampf((-delta - PI / 12) * 12 / PI, 0.0f, 1.0f);
    }
    r->steer_limit = wl > g ? wl : g;

    rider_apply_steer_torque(r, clampf(1.5f * (base + D), lo, hi));
}

void rider_steer_arcade(rider* r)
{
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const float lean = rider_lean_angle(frame);
    const float Y = clampf((r->setup[RIDER_SETUP_ROLL_DAMPING] - 40.0f) * 0.025f, 0.0f, 1.0f);
    const float T = -r->steer * QUARTER_PI;
    const float e = lean - T;
    // The speed is proportional to the error up to 1/16 rad and constant beyond it, so the frame
    // settles on the target lean instead of overshooting.
    float m = std::fmin(std::fabs(e), 1.0f / 16) * (1.5f - 0.5f * Y) * 16.0f;
    if (!(lean < T))
        m = -m;
    float axis[3];
    world_vector(frame, 0, 0, 1, axis);
    // A motor in the contact group is gone when the group is emptied, so it has to be made again
    // each step. Attached to no second body, it turns the frame against the world.
    dJointID motor = dJointCreateAMotor(physics_world, contact_joint_group);
    dJointAttach(motor, frame, nullptr);
    dJointSetAMotorNumAxes(motor, 1);
    dJointSetAMotorAxis(motor, 0, 0, axis[0], axis[1], axis[2]);
    dJointSetAMotorParam(motor, dParamVel, m);
    dJointSetAMotorParam(motor, dParamFMax, 1000);

    const float beta = rider_steer_slip_angle(r);
    rider_apply_steer_torque(r, rider_steer_servo(r, beta - 0.5f * r->steer) * r->setup[RIDER_SETUP_STEERING_STRENGTH]);

    dVector3 tail;
    // Drag at a point 20 behind the frame centre swings the bike's tail into line with its motion,
    // like the feathers of an arrow.
    dBodyGetRelPointVel(frame, 0, 0, 20, tail);
    dBodyAddForceAtRelPos(frame, -0.25 * tail[0], -0.25 * tail[1], -0.25 * tail[2], 0, 0, 20);
}
