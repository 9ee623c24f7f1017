// Small operations on a rider's rigid bodies, shared by the physics step,
// the steering controller, the contacts, the upright assist, the robots,
// the gate update and the poses. They keep no state. A bike at rest faces
// -z with y up, so +x is its right side.
#pragma once

#include <ode/ode.h>

struct bike_wheel;

// The body's roll in radians, -pi/2..pi/2: 0 upright, negative leaning to
// its right (+x), positive to its left. A body pointing straight up or down
// has no roll to speak of and gives 0.
float rider_lean_angle(dBodyID body);

// Pushes the body's horizontal velocity toward the target: nothing within
// 0.25 ft/s, the full gain from 1.5 ft/s of difference on.
void rider_pull_toward(dBodyID body, float gain, const float target_velocity[3]);

// A rope between two body-local points: a contact joint in the contact
// joint group pulls them together once they are farther apart than the
// maximum length; it never pushes.
void rider_spring_bodies(dBodyID body_a, const float point_a[3], dBodyID body_b, const float point_b[3],
                         float max_length);

// A wheel body's mass: a hub sphere at the centre and the tyre as 16 equal
// spheres on the ring about the axle (local x).
void rider_set_wheel_mass(dBodyID body, const bike_wheel* wheel);
