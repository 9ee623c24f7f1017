/*
 * Treats a rider's engine as one speed, tied to the rear wheel by a sprung and damped coupling. A
 * drive step reads the torque curves, gets the coupling torque from the lag between drive_angle
 * and the wheel's hinge angle, loads wheel and frame with it, then integrates engine_speed and
 * drive_angle for the next step. The automatic shift picks the gear that sets the overall ratio,
 * where 0 means neutral. The joint balance stands apart and uses the feedback of the last world
 * step.
 */
#include "bike/rider_engine.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_math.h"
#include "core/game_globals.h"

#include <cmath>

using namespace rider_math;

namespace {

const float PI = 3.14159265358979f;
const float TWO_PI = 2 * PI;
// The most the coupling may twist with the clutch fully engaged, an eighth of a turn; a partly
// engaged clutch allows proportionally less.
const float WIND_UP = 0.7853982f;
const float COUPLING_DAMPING_LIMIT = 500.0f;
const float COUPLING_LIMIT = 1000000.0f;

float wrap_once(float a)
{
    if (a > PI)
        return a - TWO_PI;
    if (a < -PI)
        return a + TWO_PI;
    return a;
}

}  // namespace

// Products taken in double and rounded once: the single-precision
// constants would put the last bit off in about half of all engine speeds.
float rider_get_rpm(const rider* r)
{
    return float(double(r->engine_speed) * 9.549296585513721);
}

float rider_engine_torque(const rider* r)
{
    const float rpm = rider_get_rpm(r);
    // The curves have a point every 500 rpm: 3250 rpm gives x = 6.5, halfway between points 6 and
    // 7. On the last point j stays equal to i, which keeps the read inside the table.
    float x = clampf(float(double(rpm) * 0.002), 0.0f, float(BIKE_TORQUE_POINTS - 1));
    if (!(x == x))
        x = 0;  // an engine speed that is not a number idles
    const int i = int(std::floor(x));
    const float f = x - float(i);
    const int j = i + 1 < BIKE_TORQUE_POINTS ? i + 1 : BIKE_TORQUE_POINTS - 1;
    const float* c = r->bike.closed_throttle_torque;
    const float* u = r->bike.full_throttle_torque;
    const float closed = c[i] + (c[j] - c[i]) * f;
    const float full = u[i] + (u[j] - u[i]) * f;
    float T = closed + (full - closed) * r->throttle;
    if ((r->options & (1 << 1)) && r->front_contact.depth <= 0 && r->rear_contact.depth > 0) {
        float w[3];
        local_angular_velocity(r->body[RIDER_BODY_FRAME], w);
        if (w[0] > -1.0f / 32 && T > 0)
            T = 0;
    }
    return T;
}

float rider_overall_ratio(const rider* r)
{
    const int g = r->gear < 0 ? 0 : r->gear >= BIKE_GEARS ? BIKE_GEARS - 1 : r->gear;
    const float ratio = r->bike.gear_ratio[g];
    return ratio > 0 ? ratio * r->bike.primary_ratio * r->final_drive : 0.0f;
}

void rider_auto_shift(rider* r)
{
    if (!(r->options & RIDER_OPT_AUTO_SHIFT))
        return;
    if (!(dJointGetHingeAngle(r->joint[RIDER_JOINT_SWINGARM]) < -0.01))
        return;
    if (g_race.tick % 32 != 0)
        return;
    // Only a touching wheel that slides faster than 2 ft/s blocks the shift; a wheel in the air
    // passes.
    const wheel_contact& w = r->rear_contact;
    if (w.depth > 0 && dot(w.point_velocity, w.point_velocity) > 4.0f)
        return;
    // Taken from the wheel through the ratio, so an engine racing on a slipping clutch causes no
    // shift.
    const float rpm =
        float(dJointGetHingeAngleRate(r->joint[RIDER_JOINT_REAR_AXLE])) * rider_overall_ratio(r) * RIDER_RAD_S_TO_RPM;
    int n;
    if (rpm < r->bike.shift_down_rpm)
        n = r->gear - 1;
    else if (rpm > r->bike.shift_up_rpm)
        n = r->gear + 1;
    else
        return;
    n = n < 0 ? 0 : n > BIKE_GEARS - 1 ? BIKE_GEARS - 1 : n;
    // Missing gears are skipped downwards: shifting up from 4 into a missing 5 ends in 4 again.
    while (n > 0 && r->bike.gear_ratio[n] <= 0)
        n--;
    r->gear = n;
}

float rider_clutch_engagement(const rider* r, float rpm)
{
    const float A = r->setup[RIDER_SETUP_AUTO_CLUTCH_RPMS];
    if (rpm > A + 2000.0f)
        return r->clutch;
    return std::fmin(clampf((rpm - A) / 2000.0f, 0.0f, 1.0f), r->clutch);
}

void rider_drive(rider* r)
{
    const float dt = float(g_settings.step_length);
    dJointID axle = r->joint[RIDER_JOINT_REAR_AXLE];
    const float wheel_angle = float(dJointGetHingeAngle(axle));
    const float wheel_rate = float(dJointGetHingeAngleRate(axle));
    const float G = rider_overall_ratio(r);

    const float Te = rider_engine_torque(r);
    // Both angles lie within half a turn of zero, so one correction finds the short way round: 3.0
    // - (-3.0) = 6.0 becomes about -0.28.
    const float d = wrap_once(r->drive_angle - wheel_angle);
    float c = rider_clutch_engagement(r, rider_get_rpm(r));
    float T = clampf((r->engine_speed - wheel_rate * G) * r->bike.clutch_damping, -COUPLING_DAMPING_LIMIT,
                     COUPLING_DAMPING_LIMIT) +
              r->bike.clutch_stiffness * d;
    // When the wheel drives the engine, the lever alone decides, so engine braking lasts below the
    // auto clutch rpm.
    if (T < 0)
        c = r->clutch;
    T = clampf(T, -COUPLING_LIMIT, COUPLING_LIMIT);
    // Beyond the allowed twist the clutch slips and drive_angle is dragged along: at c = 0.5 it
    // stays within 0.39 rad of the wheel, at 0 it follows it exactly.
    if (d > c * WIND_UP)
        r->drive_angle = wheel_angle + c * WIND_UP;
    else if (d < -c * WIND_UP)
        r->drive_angle = wheel_angle - c * WIND_UP;

    const float tau = T * c * c;
    dBodyAddRelTorque(r->body[RIDER_BODY_REAR_WHEEL], -tau, 0, 0);
    dBodyAddRelTorque(r->body[RIDER_BODY_FRAME], tau, 0, 0);

    // A missing gear is neutral: the engine runs free of the wheel.
    const float reaction = G > 0 ? tau / G : 0.0f;
    // The ratio acts both ways: the engine feels the wheel torque divided by G, and its speed
    // divided by G advances the wheel-side angle.
    r->engine_speed = r->engine_speed + dt * (Te - reaction) / r->engine_inertia;
    if (G > 0) {
        float a = r->drive_angle + dt * r->engine_speed / G;
        if (std::isfinite(a)) {
            a = std::fmod(a, TWO_PI);
            a = wrap_once(a);
        } else {
            a = 0;
        }
        r->drive_angle = a;
    }
}

void rider_balance_joint_reactions(rider* r)
{
    if (g_race.tick < 2 || r->crash_counter > 0)
        return;
    float P[3];
    copy(dBodyGetPosition(r->body[RIDER_BODY_FRAME]), P);
    float F[3] = {0, 0, 0}, M[3] = {0, 0, 0};
    for (int j = 0; j < RIDER_JOINTS; j++) {
        dBodyID b1 = dJointGetBody(r->joint[j], 0), b2 = dJointGetBody(r->joint[j], 1);
        if (!b1 || !b2)
            return;
        const dJointFeedback& fb = r->joint_feedback[j];
        float p1[3], p2[3], f1[3], f2[3], t1[3], t2[3], m1[3], m2[3];
        copy(dBodyGetPosition(b1), p1);
        copy(dBodyGetPosition(b2), p2);
        copy(fb.f1, f1);
        copy(fb.f2, f2);
        copy(fb.t1, t1);
        copy(fb.t2, t2);
        for (int k = 0; k < 3; k++) {
            // Lever arms are measured from the frame's position, so the summed moment can be
            // applied there together with the force.
            p1[k] -= P[k];
            p2[k] -= P[k];
        }
        cross(p1, f1, m1);
        cross(p2, f2, m2);
        for (int k = 0; k < 3; k++) {
            F[k] += f1[k] + f2[k];
            M[k] += t1[k] + m1[k] + t2[k] + m2[k];
        }
    }
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    dBodyAddForce(frame, -F[0], -F[1], -F[2]);
    dBodyAddTorque(frame, -M[0], -M[1], -M[2]);
}
