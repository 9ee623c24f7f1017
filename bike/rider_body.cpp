/*
 * Reads and drives a rider's rigid bodies through the physics library, turning body-local points
 * and axes into world space first. The lean angle only reads. The pull adds a force that lasts for
 * the next physics step alone, and the rope adds a contact joint for the solver to work on. The
 * wheel mass is set-up work that replaces whatever mass the body had.
 */
#include "bike/rider_body.h"

#include "bike/bike_info.h"
#include "bike/physics_world.h"
#include "core/game_globals.h"

#include <cmath>

namespace {

const int TYRE_SPHERES = 16;

// Rope softness: stiff enough to hold a thrown rider, damped so it does not
// snap back.
const double ROPE_SPRING = 5000.0;
const double ROPE_DAMPING = 500.0;

void world_axis(dBodyID body, dReal lx, dReal ly, dReal lz, dReal out[3])
{
    dVector3 p;
    dBodyGetRelPointPos(body, lx, ly, lz, p);
    const dReal* o = dBodyGetPosition(body);
    for (int k = 0; k < 3; k++)
        out[k] = p[k] - o[k];
}

}  // namespace

float rider_lean_angle(dBodyID body)
{
    dReal u[3], f[3];
    world_axis(body, 0, 1, 0, u);
    world_axis(body, 0, 0, -1, f);
    const dReal h2 = f[0] * f[0] + f[2] * f[2];
    // Negated so that a heading that is not a number gives 0 as well.
    if (!(h2 > 0))
        return 0.0f;
    const dReal h = std::sqrt(h2);
    // The horizontal direction to the body's right, square to its heading.
    const dReal sx = -f[2] / h, sz = f[0] / h;
    dReal c = u[0] * sx + u[2] * sz;
    // Rounding can carry the dot product just past 1, where acos gives not a number.
    c = c < -1 ? -1 : c > 1 ? 1 : c;
    // Upright gives c = 0 and so 0; c = 0.5 gives 1.047 - 1.571 = -0.524, which is 30 degrees to
    // the right.
    return (float)(std::acos(c) - M_PI / 2);
}

void rider_pull_toward(dBodyID body, float gain, const float target_velocity[3])
{
    const dReal* v = dBodyGetLinearVel(body);
    dReal dv[3];
    for (int k = 0; k < 3; k++)
        dv[k] = v[k] - target_velocity[k];
    const dReal m2 = dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2];
    if (m2 < 1.0 / 16.0)
        return;
    const dReal m = std::sqrt(m2);
    // A difference of 1 along x gives h = 0.6 and a force of -0.6 * gain. The vertical difference
    // counts in m, though no vertical force is applied.
    dReal h = (m - 0.25) * 0.8;
    h = h < 0 ? 0 : h > 1 ? 1 : h;
    dBodyAddForce(body, -gain * h * dv[0] / m, 0, -gain * h * dv[2] / m);
}

void rider_spring_bodies(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3],
                         float max_length)
{
    dVector3 a, b;
    dBodyGetRelPointPos(body_a, point_a[0], point_a[1], point_a[2], a);
    dBodyGetRelPointPos(body_b, point_b[0], point_b[1], point_b[2], b);
    const dReal d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const dReal len2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (len2 <= (dReal)max_length * max_length)
        return;
    const dReal len = std::sqrt(len2);
    const double dt = g_settings.step_length;

    dContact c = {};
    c.surface.mode = dContactSoftERP | dContactSoftCFM;
    c.surface.mu = 0;
    // These turn a spring and damper into the solver's terms, so they depend on the step: at 0.01
    // s, cfm is 1 / 550 and erp 50 / 550.
    const float cfm = (float)(1.0 / (ROPE_SPRING * dt + ROPE_DAMPING));
    c.surface.soft_cfm = cfm;
    c.surface.soft_erp = (float)(ROPE_SPRING * dt * cfm);
    for (int k = 0; k < 3; k++) {
        // The normal runs from a to b, so the contact drives body_a toward body_b. Both points lie
        // on that line, so placing the contact at a gives body_b the same torque as placing it at
        // b.
        c.geom.pos[k] = a[k];
        c.geom.normal[k] = d[k] / len;
    }
    c.geom.depth = len - max_length;
    dJointID j = dJointCreateContact(physics_world, contact_joint_group, &c);
    dJointAttach(j, body_a, body_b);
}

void rider_set_wheel_mass(dBodyID body, const bike_wheel* wheel)
{
    dMass total, part;
    dMassSetSphereTotal(&total, wheel->hub_mass, wheel->hub_radius);
    for (int i = 0; i < TYRE_SPHERES; i++) {
        // Sixteen steps of pi/8 close the circle; a different TYRE_SPHERES needs a different step.
        const double a = i * (M_PI / 8);
        dMassSetSphereTotal(&part, wheel->tyre_mass / TYRE_SPHERES, wheel->tube_radius);
        dMassTranslate(&part, 0, wheel->ring_radius * std::cos(a), wheel->ring_radius * std::sin(a));
        dMassAdd(&total, &part);
    }
    // The ring sums to a centre a rounding error off the origin, and the
    // physics library refuses any body mass whose centre is not at it.
    total.c[0] = total.c[1] = total.c[2] = 0;
    dBodySetMass(body, &total);
}
