// The one physics world every rider body lives in, and the one joint group
// that holds the contact joints (and the motors) made afresh in every step.
// The main program makes both at start-up and destroys them at shutdown;
// the group is emptied right after each world step.
#pragma once

#include <ode/ode.h>

// Gravity in ft/s^2.
const double PHYSICS_GRAVITY_Y = -32.0;

// Null until physics_world_create.
extern dWorldID physics_world;
extern dJointGroupID contact_joint_group;

// Starts the physics library (once per run) and makes the world with its
// gravity and the contact joint group.
void physics_world_create();

// Destroys the group and the world and closes the library. Riders must have
// been freed before.
void physics_world_destroy();
