/*
 * Fills the gaps between a remote rider's received poses by shifting all its bodies together. The
 * shift starts from prev_position but reads the frame body's current velocity, so that velocity
 * has to survive the world step. The save therefore goes before the step and the restore after it,
 * through the two velocity arrays in the rider.
 */
#include "bike/rider_remote.h"

#include "bike/rider.h"
#include "core/game_globals.h"
#include "track/terrain_query.h"
#include "track/track_globals.h"

void rider_extrapolate(rider* r, int ticks)
{
    // Always from the last received pose, never from the last guess: a
    // growing count moves the rider smoothly, and the next frame replaces
    // the guess without drift.
    float t = float(g_settings.step_length) * float(ticks);
    const dReal* v = dBodyGetLinearVel(r->body[RIDER_BODY_FRAME]);
    float move[3] = {float(v[0]) * t, float(v[1]) * t, float(v[2]) * t};

    dVector3 down;
    // The tested point lies below the wheel centre along the frame's own down axis, so a leaning
    // bike is checked beside the wheel.
    dBodyVectorToWorld(r->body[RIDER_BODY_FRAME], 0, -r->rear_contact.ring_radius, 0, down);
    const float* rear = r->prev_position[RIDER_BODY_REAR_WHEEL];
    float qx = rear[0] + move[0] + float(down[0]);
    float qy = rear[1] + move[1] + float(down[1]);
    float qz = rear[2] + move[2] + float(down[2]);
    float lift = 0;
    if (track_terrain && track_terrain->heights) {
        float h = terrain_height_at(track_terrain, qx, qz);
        if (h > qy)
            lift = h - qy;
    }
    // One shared offset keeps the distances between the bodies, so their joints are not stretched.
    for (int i = 0; i < RIDER_BODIES; i++) {
        const float* p = r->prev_position[i];
        dBodySetPosition(r->body[i], p[0] + move[0], p[1] + move[1] + lift, p[2] + move[2]);
    }
}

void rider_save_velocities(rider* r)
{
    for (int i = 0; i < RIDER_BODIES; i++) {
        const dReal* v = dBodyGetLinearVel(r->body[i]);
        const dReal* w = dBodyGetAngularVel(r->body[i]);
        for (int k = 0; k < 3; k++) {
            r->saved_linear_vel[i][k] = float(v[k]);
            r->saved_angular_vel[i][k] = float(w[k]);
        }
    }
}

void rider_restore_velocities(rider* r)
{
    for (int i = 0; i < RIDER_BODIES; i++) {
        const float* v = r->saved_linear_vel[i];
        const float* w = r->saved_angular_vel[i];
        dBodySetLinearVel(r->body[i], v[0], v[1], v[2]);
        dBodySetAngularVel(r->body[i], w[0], w[1], w[2]);
    }
}
