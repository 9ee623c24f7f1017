// The terrain dozer: a crawler of nine rigid bodies in the physics world
// whose blade cuts, pushes, fills or smooths the track's height field as it
// drives, repainting the tiles it works with ground type 0. Nothing in the
// game creates one; its tests drive it. The caller steps the world and
// empties the contact joint group after each blade step, as the race step
// does.
#pragma once

#include <ode/ode.h>

struct terrain;

struct ed_dozer {
    dBodyID wheels[8];  // 2i on the left (x = -5), 2i + 1 on the right (x = +5)
    dBodyID chassis;
    dJointID hinges[8];  // hinge i: the chassis and wheel i
    float turn_rate;     // added to the right wheels' target speed, taken from the left's
    float blade_tilt;    // rise of the blade per unit of forward reach, -1..1
    float tilt_target;   // where the automatic tilt moves the blade
    float tilt_rate;     // manual tilt per second
    int blade_mode;      // 0 cut and push, 1 cut, 2 fill, 3 smooth
};

ed_dozer* ed_dozer_create();
void ed_dozer_destroy(ed_dozer* d);
void ed_dozer_place(ed_dozer* d);
void ed_dozer_translate(ed_dozer* d, float dx, float dy, float dz);
void ed_dozer_drive(ed_dozer* d, float speed);
void ed_dozer_set_turn(ed_dozer* d, float value);
void ed_dozer_set_tilt_target(ed_dozer* d, float value);
void ed_dozer_set_tilt_rate(ed_dozer* d, float value);
void ed_dozer_set_mode(ed_dozer* d, int value);
dxBody* ed_dozer_chassis(ed_dozer* d);
void ed_dozer_tilt_step(ed_dozer* d);
// The wheels' ground contacts (joints in the contact joint group) and the
// blade's work on the track's terrain.
void ed_dozer_blade_step(ed_dozer* d);
// Soil of `amount` feet set down at vertex (i, j) slides on toward the lower
// of the two cells ahead in the direction's quadrant until it rests on a
// slope of at most one half; the rest stays at the grid's edge. With
// skip_first the first cell takes none.
void ed_dozer_push_soil(terrain* t, int i, int j, float dir_x, float dir_z, float amount, int skip_first);
// Tile (x, z) takes the type and its neighbours the matching transitions.
void ed_dozer_paint_tile(terrain* t, int x, int z, int type);
