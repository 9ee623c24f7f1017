/*
 * Starts the physics library before making anything from it, and closes it only after the joint
 * group and the world are gone.
 */
#include "bike/physics_world.h"

dWorldID physics_world = nullptr;
dJointGroupID contact_joint_group = nullptr;

void physics_world_create()
{
    dInitODE2(0);
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0.0, PHYSICS_GRAVITY_Y, 0.0);
    contact_joint_group = dJointGroupCreate(0);
}

void physics_world_destroy()
{
    if (contact_joint_group)
        dJointGroupDestroy(contact_joint_group);
    if (physics_world)
        dWorldDestroy(physics_world);
    contact_joint_group = nullptr;
    physics_world = nullptr;
    dCloseODE();
}
