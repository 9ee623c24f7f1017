/*
 * Turns the springs, dampers and brakes of the bike into ODE joints and motor limits. For the
 * seat, rider_seat_springs measures the body's offset in the frame's axes, gets stiffness and
 * damping from two helpers, and makes a soft contact joint for each direction. The fork and
 * swingarm get a computed force, which becomes the strength of their joint motor. The brakes are
 * motors toward zero speed. All of it acts at the next world step, so it has to be set again each
 * tick.
 */
#include "bike/rider_suspension.h"

#include "bike/physics_world.h"
#include "bike/rider.h"
#include "bike/rider_math.h"
#include "core/game_globals.h"

#include <cmath>

using namespace rider_math;

namespace {

const float CATCH_STIFFNESS = 2500.0f;
// Constant of the fork's air spring: the pressure of the gap at rest.
const float AIR_SPRING = 82.4616928100586f;
const float AIR_EXPONENT = 1.4f;
// A motor pushing "as hard as allowed" is a motor toward a speed it never
// reaches.
const float PUSH_VELOCITY = 100.0f;

// One-sided contact joint pulling the rider body along +-n toward the
// target: the normal takes the error's sign, which makes it two-sided.
void seat_joint(rider* r, const float P[3], const float n[3], const rider_seat_spring& s)
{
    const double dt = g_settings.step_length;
    dContact c = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    // Without friction each joint acts only along its own normal, so the two seat directions stay
    // independent.
    c.surface.mu = 0;
    // The usual conversion of a spring and damper to ODE's softness: cfm = 1 / (c + k dt), erp = k
    // dt / (c + k dt). A pure spring gives an erp of 1. c and k must not both be zero, which the
    // caller checks.
    const float cfm = float(1.0 / (s.c + s.k * dt));
    c.surface.soft_cfm = cfm;
    c.surface.soft_erp = float(s.k * dt * cfm);
    const float sign = s.e < 0 ? -1.0f : 1.0f;
    for (int k = 0; k < 3; k++) {
        c.geom.pos[k] = P[k];
        c.geom.normal[k] = sign * n[k];
    }
    c.geom.depth = std::fabs(s.e);
    dJointID j = dJointCreateContact(physics_world, contact_joint_group, &c);
    dJointAttach(j, r->body[RIDER_BODY_RIDER], r->body[RIDER_BODY_FRAME]);
}

float mass_scale(const rider* r)
{
    return r->bike.rider_mass * RIDER_SEAT_MASS_FACTOR;
}

}  // namespace

rider_seat_spring rider_seat_fore_aft(const rider* r, float ydot, float zdot)
{
    rider_seat_spring s;
    // The wanted offset follows the lean input and, more strongly while dabbing, the body's
    // height. With no dab, ydot 0.2 and lean 0.5 it is 0.1 - 0.5 = -0.4.
    float t = clampf((0.5f + 0.5f * r->dab) * ydot - r->lean, -0.75f, 0.75f);
    s.e = zdot - t;
    if (zdot >= -0.75f && zdot <= 0.75f) {
        s.k = r->zspring * 600.0f + std::fabs(s.e) * 100.0f;
        s.c = 0.0f;
    } else {
        // Outside the normal range the body is caught by a stiff, heavily damped spring, whatever
        // the rider's own settings.
        s.k = s.c = CATCH_STIFFNESS;
    }
    s.k *= mass_scale(r);
    s.c *= mass_scale(r);
    return s;
}

rider_seat_spring rider_seat_vertical(const rider* r, float ydot)
{
    rider_seat_spring s;
    // ydot is how far the seat point lies above the body, so the body rests 0.125 above that
    // point, and 0.375 below it at full dab.
    s.e = ydot + 0.125f - 0.5f * r->dab;
    if (ydot >= -0.75f && ydot <= 0.5f) {
        s.k = r->yspring * 400.0f;
        s.c = r->ydamping * 100.0f;
    } else {
        s.k = s.c = CATCH_STIFFNESS;
    }
    s.k *= mass_scale(r);
    s.c *= mass_scale(r);
    return s;
}

void rider_seat_springs(rider* r)
{
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    float y[3], z[3], P[3], W[3], seat[3];
    world_vector(frame, 0, 1, 0, y);
    world_vector(frame, 0, 0, 1, z);
    copy(dBodyGetPosition(r->body[RIDER_BODY_RIDER]), P);
    seat_point_local(r->bike.rider_rest, r->bike.frame_centre, seat);
    world_point(frame, seat, W);
    const float D[3] = {W[0] - P[0], W[1] - P[1], W[2] - P[2]};
    const float ydot = dot(y, D), zdot = dot(z, D);

    rider_seat_spring fore = rider_seat_fore_aft(r, ydot, zdot);
    // The damping is zero within the normal range, so a zspring of 0 with no error would divide by
    // zero in seat_joint.
    if (fore.k > 0)
        seat_joint(r, P, z, fore);
    rider_seat_spring up = rider_seat_vertical(r, ydot);
    if (up.k + up.c > 0)
        seat_joint(r, P, y, up);

    dJointID j = r->joint[RIDER_JOINT_RIDER];
    // With an ERP of 0 the suspension does not pull toward a position, and the CFM of 1 / c leaves
    // a pure damper. The added 5 keeps c above zero when zdamping is 0.
    dJointSetHinge2Param(j, dParamSuspensionERP, 0);
    dJointSetHinge2Param(j, dParamSuspensionCFM, 1.0 / ((r->zdamping * 30.0f + 5.0f) * mass_scale(r)));
}

float rider_fork_force(const rider* r, float x, float v)
{
    const float travel = r->bike.fork_travel;
    // x goes negative as the fork compresses, so -x adds to the preload. A positive v is the fork
    // extending, which the rebound damping resists.
    float F1 = (r->fork_preload - x) * r->fork_spring_rate - v * (v >= 0 ? r->fork_rebound : r->fork_compression);
    float q = clampf(-x, 0.0f, travel);
    float gap = travel + r->fork_oil_level;
    // The air gap shrinks by the compression. With a travel of 1, an oil level of 0.5 and q = 0.5
    // the ratio is 1.5, and the force about 63. A closed gap gives no air force instead of an
    // infinite one.
    float A = gap - q > 0 ? AIR_SPRING * (std::pow(gap / (gap - q), AIR_EXPONENT) - 1.0f) : 0.0f;
    // Fades the whole force in over the first 1/32 of the travel, so preload does not hammer a
    // fully extended fork against its stop.
    float g = travel > 0 ? clampf(-32.0f * x / travel, 0.0f, 1.0f) : 0.0f;
    return (F1 + A) * g;
}

float rider_shock_torque(const rider* r, float a, float w)
{
    const float R = r->bike.swingarm_travel;
    if (!(R > 0))
        return 0.0f;
    const float V0 = r->bike.shock_linkage[0], V1 = r->bike.shock_linkage[1];
    float c = -a / R;
    float L = V0 + (V1 - V0) * c / R;
    // D is the integral of the lever L over c, so it stays in step with a lever that changes from
    // V0 to V1.
    float D = V0 * c + 0.5f * (V1 - V0) * c * c / R;
    float T = (D + r->shock_preload) * r->shock_spring_rate * L -
              w * (w >= 0 ? r->shock_rebound : r->shock_compression) * L * L;
    return T * clampf(-32.0f * a / R, 0.0f, 1.0f);
}

void rider_suspension_motors(rider* r)
{
    dJointID fork = r->joint[RIDER_JOINT_FORK];
    float F = rider_fork_force(r, float(dJointGetSliderPosition(fork)), float(dJointGetSliderPositionRate(fork)));
    // A negative force means damping outweighs the spring. The motor then aims for zero speed and
    // can only slow the fork, not drive it the other way.
    dJointSetSliderParam(fork, dParamVel, F >= 0 ? PUSH_VELOCITY : 0.0f);
    dJointSetSliderParam(fork, dParamFMax, std::fabs(F));

    dJointID arm = r->joint[RIDER_JOINT_SWINGARM];
    float T = rider_shock_torque(r, float(dJointGetHingeAngle(arm)), float(dJointGetHingeAngleRate(arm)));
    dJointSetHingeParam(arm, dParamVel, T >= 0 ? PUSH_VELOCITY : 0.0f);
    dJointSetHingeParam(arm, dParamFMax, std::fabs(T));
}

namespace {

bool sliding(const wheel_contact& w)
{
    // Slipping means a contact point moving at more than 2 ft/s while the wheel touches the
    // ground.
    return w.depth > 0 && dot(w.point_velocity, w.point_velocity) > 4.0f;
}

}  // namespace

float rider_front_brake_torque(const rider* r)
{
    float t = r->setup[RIDER_SETUP_BRAKE_TORQUE] * r->front_brake;
    if ((r->options & RIDER_OPT_FRONT_ANTILOCK) && sliding(r->front_contact))
        t = 0;
    // With this option set, the front brake lets go as soon as the rear wheel is off the ground,
    // which lets the rear drop back.
    if ((r->options & (1 << 2)) && r->front_contact.depth > 0 && r->rear_contact.depth <= 0)
        t = 0;
    return t;
}

float rider_rear_brake_torque(const rider* r)
{
    float t = r->setup[RIDER_SETUP_REAR_BRAKE_TORQUE] * r->rear_brake;
    if ((r->options & RIDER_OPT_REAR_ANTILOCK) && sliding(r->rear_contact))
        t = 0;
    return t;
}

void rider_brakes(rider* r)
{
    dJointID front = r->joint[RIDER_JOINT_FRONT_AXLE];
    // A motor toward zero speed stops the wheel but does not turn it backwards, and its force
    // limit is the brake torque.
    dJointSetHingeParam(front, dParamVel, 0);
    dJointSetHingeParam(front, dParamFMax, rider_front_brake_torque(r));
    dJointID rear = r->joint[RIDER_JOINT_REAR_AXLE];
    dJointSetHingeParam(rear, dParamVel, 0);
    dJointSetHingeParam(rear, dParamFMax, rider_rear_brake_torque(r));
}

void rider_wobble_damping(rider* r)
{
    dBodyID wheel = r->body[RIDER_BODY_FRONT_WHEEL];
    float w[3], a[3];
    copy(dBodyGetAngularVel(wheel), w);
    world_vector(wheel, 1, 0, 0, a);
    const float k = r->setup[RIDER_SETUP_STEERING_DAMPING];
    const float s = dot(w, a);
    float t[3];
    for (int i = 0; i < 3; i++)
        t[i] = k * (s * a[i] - w[i]);
    // Keeps the spin about the wheel's own x axis and damps the rest, so rolling is not slowed.
    // The frame takes the opposite torque.
    dBodyAddTorque(wheel, t[0], t[1], t[2]);
    dBodyAddTorque(r->body[RIDER_BODY_FRAME], -t[0], -t[1], -t[2]);
}
