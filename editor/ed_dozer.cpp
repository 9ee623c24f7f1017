// The terrain dozer: a chassis on eight wheels, each on a motor hinge, whose
// blade works the track's height field as it goes. The wheels touch the
// ground through the game's sphere contacts; the blade is a cylinder of one
// tile's radius along a segment ahead of the chassis, and what it cuts is
// pushed on downhill until it rests on slopes of at most one half.
#include "editor/ed_dozer.h"

#include "bike/contact_set.h"
#include "bike/physics_world.h"
#include "core/game_globals.h"
#include "editor/ed_brush.h"
#include "editor/ed_tile.h"
#include "track/terrain.h"
#include "track/terrain_deform.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cmath>

namespace {

// Eight wheels of 1.25 and a chassis of 7.8125 give 17.8125 in all. The wheel radius here shapes
// the wheels' mass distribution and nothing else.
const double CHASSIS_MASS = 7.8125, WHEEL_MASS = 1.25, WHEEL_RADIUS = 1.5;
const float START_HEIGHT = 2.0f, HALF_WIDTH = 5.0f, LENGTH = 10.0f;
const float BLADE_HALF_WIDTH = 6.0f, BLADE_REACH = 7.0f, BLADE_DROP = 2.0f;
const float HINGE_FORCE = 10000.0f;
// The soil's walk: every step moves one cell on in x or in z, so the edge
// ends it; this bound only guards a grid far larger than any track's.
const int SOIL_WALK_LIMIT = 4096;

// Wheels come in four rows of two: wheel / 2 is the row from back to front along z, the low bit is
// the side. Wheel 5 is row 2 on the right, so x = 5 and z = (2/3 - 0.5) * 10, about 1.67. Creation
// and placing both use this, so hinge anchors and wheel centres agree.
void start_pose(int wheel, double out[3])
{
    int i = wheel / 2;
    out[0] = (wheel & 1) ? HALF_WIDTH : -HALF_WIDTH;
    out[1] = 1.0;
    out[2] = (double(i) / 3.0 - 0.5) * LENGTH;
}

// Clearing the velocities along with the pose matters when a moving dozer is put back, as it would
// otherwise carry on with its old motion.
void rest_body(dBodyID b, double x, double y, double z)
{
    dMatrix3 identity;
    dRSetIdentity(identity);
    dBodySetPosition(b, x, y, z);
    dBodySetRotation(b, identity);
    dBodySetLinearVel(b, 0, 0, 0);
    dBodySetAngularVel(b, 0, 0, 0);
}

// The sides differ by twice the turn rate: a speed of 10 with a turn rate of 2 drives the right
// wheels at 12 and the left ones at 8. The force limit is set with the speed, since a hinge motor
// in ODE does nothing while its limit is zero.
void set_wheel_speeds(ed_dozer* d, float speed)
{
    for (int w = 0; w < 8; w++) {
        float v = (w & 1) ? speed + d->turn_rate : speed - d->turn_rate;
        dJointSetHingeParam(d->hinges[w], dParamVel, v);
        dJointSetHingeParam(d->hinges[w], dParamFMax, HINGE_FORCE);
    }
}

int grid_last(const terrain* t)
{
    return t->verts_per_side - 1;
}

// Rows run along z, so j picks the row and i the place in it. There is no bounds check: callers
// clamp the indices or test them with in_grid first.
float& height(terrain* t, int i, int j)
{
    return t->heights[size_t(j) * t->verts_per_side + i];
}

float clamped_height(terrain* t, int i, int j)
{
    int last = grid_last(t);
    return height(t, std::clamp(i, 0, last), std::clamp(j, 0, last));
}

bool in_grid(const terrain* t, int i, int j)
{
    return i >= 0 && j >= 0 && i <= grid_last(t) && j <= grid_last(t);
}

// Every height the dozer writes: inside the grid, never on a frozen
// terrain, and the terrain's range widened to hold it.
void write_height(terrain* t, int i, int j, float h)
{
    if (in_grid(t, i, j))
        ed_store_height(t, i, j, h);
}

// The window is 21 by 21 vertices, 441 samples. Beyond the edge the border height repeats, so the
// divisor stays the same everywhere.
float mean_around(terrain* t, int i, int j)
{
    double sum = 0;
    for (int dj = -10; dj <= 10; dj++)
        for (int di = -10; di <= 10; di++)
            sum += clamped_height(t, i + di, j + dj);
    return float(sum / (21.0 * 21.0));
}

}  // namespace

// The struct starts zeroed, so the blade is level and in mode 0 until ed_dozer_place or the
// setters change it. The caller owns the result and hands it to ed_dozer_destroy. The physics
// world must exist already.
ed_dozer* ed_dozer_create()
{
    ed_dozer* d = new ed_dozer{};
    dMass m;
    for (int w = 0; w < 8; w++) {
        d->wheels[w] = dBodyCreate(physics_world);
        dMassSetSphereTotal(&m, WHEEL_MASS, WHEEL_RADIUS);
        dBodySetMass(d->wheels[w], &m);
    }
    d->chassis = dBodyCreate(physics_world);
    dMassSetBoxTotal(&m, CHASSIS_MASS, 10, 5, 10);
    dBodySetMass(d->chassis, &m);
    // The bodies take their poses before the hinges are made, because ODE stores an anchor and an
    // axis relative to where the attached bodies stand at that moment.
    for (int w = 0; w < 8; w++) {
        double p[3];
        start_pose(w, p);
        rest_body(d->wheels[w], p[0], p[1], p[2]);
    }
    rest_body(d->chassis, 0, START_HEIGHT, 0);
    for (int w = 0; w < 8; w++) {
        double p[3];
        start_pose(w, p);
        d->hinges[w] = dJointCreateHinge(physics_world, nullptr);
        dJointAttach(d->hinges[w], d->chassis, d->wheels[w]);
        dJointSetHingeAnchor(d->hinges[w], p[0], p[1], p[2]);
        dJointSetHingeAxis(d->hinges[w], 1, 0, 0);
    }
    set_wheel_speeds(d, 0.0f);
    return d;
}

// The hinges belong to no joint group, so each is destroyed by hand, and before the bodies it
// connects. Null is accepted.
void ed_dozer_destroy(ed_dozer* d)
{
    if (!d)
        return;
    for (dJointID h : d->hinges)
        dJointDestroy(h);
    for (dBodyID w : d->wheels)
        dBodyDestroy(w);
    dBodyDestroy(d->chassis);
    delete d;
}

// Puts all nine bodies back in the pose the hinges were anchored in, around the world origin, and
// resets the blade. The hinge motors keep their last target speeds until the next ed_dozer_drive.
void ed_dozer_place(ed_dozer* d)
{
    for (int w = 0; w < 8; w++) {
        double p[3];
        start_pose(w, p);
        rest_body(d->wheels[w], p[0], p[1], p[2]);
    }
    rest_body(d->chassis, 0, START_HEIGHT, 0);
    d->turn_rate = 0;
    d->blade_tilt = 0.5f;
    d->tilt_target = 0.5f;
    d->tilt_rate = 0;
    d->blade_mode = 0;
}

// All nine bodies shift by the same offset, so the hinges stay aligned. Rotations and velocities
// are kept.
void ed_dozer_translate(ed_dozer* d, float dx, float dy, float dz)
{
    for (int b = 0; b < 9; b++) {
        dBodyID body = b < 8 ? d->wheels[b] : d->chassis;
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + dx, p[1] + dy, p[2] + dz);
    }
}

void ed_dozer_drive(ed_dozer* d, float speed)
{
    set_wheel_speeds(d, speed);
}

// Just stored: the motors pick it up at the next ed_dozer_drive.
void ed_dozer_set_turn(ed_dozer* d, float value)
{
    d->turn_rate = value;
}

void ed_dozer_set_tilt_target(ed_dozer* d, float value)
{
    d->tilt_target = value;
}

void ed_dozer_set_tilt_rate(ed_dozer* d, float value)
{
    d->tilt_rate = value;
}

// A value outside 0 to 3 leaves the ground alone in ed_dozer_blade_step, though the wheels still
// get their contacts.
void ed_dozer_set_mode(ed_dozer* d, int value)
{
    d->blade_mode = value;
}

dxBody* ed_dozer_chassis(ed_dozer* d)
{
    return d->chassis;
}

void ed_dozer_tilt_step(ed_dozer* d)
{
    float step = float(g_settings.step_length);
    const dReal* v = dBodyGetLinearVel(d->chassis);
    float speed = float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    // The blade moves toward its target by half the reach-relative
    // distance driven.
    float f = speed * step * d->tilt_target / BLADE_REACH;
    // f has the sign of the target, so a positive target is approached from below and a negative
    // one from above. A tilt that would pass the target, or is already beyond it, is set to the
    // target. With f = 0.01 and a target of 0.5, a tilt of 0.2 becomes 0.205.
    float g = d->blade_tilt + f / 2;
    d->blade_tilt = (f >= 0 && g <= d->tilt_target) || (f < 0 && g >= d->tilt_target) ? g : d->tilt_target;
    // The manual rate comes on top of the automatic step, and this branch is the one that holds
    // the tilt within -1 to 1.
    if (d->tilt_rate != 0)
        d->blade_tilt = std::clamp(d->blade_tilt + step * d->tilt_rate, -1.0f, 1.0f);
}

void ed_dozer_blade_step(ed_dozer* d)
{
    terrain* t = track_terrain;
    if (!t || !t->heights)
        return;
    // The contacts come before the blade's early return, so a chassis standing on end still rests
    // on its wheels.
    for (dBodyID w : d->wheels) {
        const dReal* p = dBodyGetPosition(w);
        dVector3 axis;
        // The wheel's own x axis is its axle, turned here into world space.
        dBodyVectorToWorld(w, -1, 0, 0, axis);
        const float centre[3] = {float(p[0]), float(p[1]), float(p[2])};
        const float direction[3] = {float(axis[0]), float(axis[1]), float(axis[2])};
        contact_sphere_terrain_dir(t, centre, 1.0f, 1.0f, 0.25f, direction, w);
    }

    dVector3 base, ahead;
    dBodyGetRelPointPos(d->chassis, 0, -BLADE_DROP, 0, base);
    dBodyVectorToWorld(d->chassis, 0, 0, -1, ahead);
    float flat = float(std::sqrt(ahead[0] * ahead[0] + ahead[2] * ahead[2]));
    // A chassis standing on its nose or its tail has no way ahead to lay
    // the blade across.
    if (!(flat > 1e-6f))
        return;
    float fx = float(ahead[0]) / flat, fz = float(ahead[2]) / flat;
    float c = d->blade_tilt;
    // k makes (1, c) a unit vector, so the reach is measured along the tilted blade arm. At a tilt
    // of 0.5, k is about 0.894 and the blade lies 6.26 ahead and 3.13 up.
    float k = 1.0f / std::sqrt(1.0f + c * c);
    float mx = float(base[0]) + BLADE_REACH * k * fx;
    float my = float(base[1]) + BLADE_REACH * k * c;
    float mz = float(base[2]) + BLADE_REACH * k * fz;
    // Both ends share one height and lie square to the heading. With a tilt within -1 to 1 the
    // blade is 12k long, at least 8.4, so the division by ab2 below is never by zero.
    const float a[3] = {mx - BLADE_HALF_WIDTH * k * fz, my, mz + BLADE_HALF_WIDTH * k * fx};
    const float b[3] = {mx + BLADE_HALF_WIDTH * k * fz, my, mz - BLADE_HALF_WIDTH * k * fx};
    const float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float ab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const float cell = t->cell_size, R = t->tile_size;

    int last = grid_last(t);
    // The vertices within R of the blade, as a box of indices. A blade off the grid still yields
    // edge vertices, which the distance tests below then turn down.
    int i0 = std::clamp(int(std::floor((std::min(a[0], b[0]) - R) / cell)), 0, last);
    int i1 = std::clamp(int(std::ceil((std::max(a[0], b[0]) + R) / cell)), 0, last);
    int j0 = std::clamp(int(std::floor((std::min(a[2], b[2]) - R) / cell)), 0, last);
    int j1 = std::clamp(int(std::ceil((std::max(a[2], b[2]) + R) / cell)), 0, last);
    bool worked = false;
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) {
            float x = float(i) * cell, z = float(j) * cell, h = height(t, i, j);
            // The blade's point nearest the point R below the ground here.
            float s = ((x - a[0]) * ab[0] + (h - R - a[1]) * ab[1] + (z - a[2]) * ab[2]) / ab2;
            s = std::clamp(s, 0.0f, 1.0f);
            float qx = a[0] + s * ab[0], qy = a[1] + s * ab[1], qz = a[2] + s * ab[2];
            float dh2 = (qx - x) * (qx - x) + (qz - z) * (qz - z);
            switch (d->blade_mode) {
            case 0:
            case 1: {
                if (!(R * R - dh2 > 0))
                    break;
                // The underside of a round of radius R whose lowest line runs through the blade
                // point. Straight below it the cut reaches qy; at a distance of 0.6R it reaches qy
                // + 0.2R.
                float under = qy + R - std::sqrt(R * R - dh2);
                // Cutting lowers ground and never raises it, so vertices already below the blade
                // stay as they are.
                if (!(under < h))
                    break;
                worked = true;
                write_height(t, i, j, under);
                ed_dozer_paint_tile(t, i / 2, j / 2, 0);
                // The cut height moves away from the blade. The first cell is skipped because it
                // has just been cut and would otherwise take the soil straight back.
                if (d->blade_mode == 0)
                    ed_dozer_push_soil(t, i, j, x - qx, z - qz, h - under, 1);
                break;
            }
            case 2:
                // Filling works on vertices within 0.5 of the blade line and not above it. The
                // soil is set down here and runs toward the blade.
                if (dh2 <= 0.25f && qy - h >= 0) {
                    worked = true;
                    ed_dozer_push_soil(t, i, j, qx - x, qz - z, qy - h, 0);
                    ed_dozer_paint_tile(t, i / 2, j / 2, 0);
                }
                break;
            case 3:
                if (dh2 <= 0.25f) {
                    worked = true;
                    write_height(t, i, j, mean_around(t, i, j));
                }
                break;
            default: break;
            }
        }
    // Relighting waits until the whole box is worked, so it runs once per step and not once per
    // vertex.
    if (worked) {
        terrain_relight(t, i0, j0, i1, j1);
        t->height_version++;
    }
}

void ed_dozer_push_soil(terrain* t, int i, int j, float dir_x, float dir_z, float amount, int skip_first)
{
    if (!in_grid(t, i, j) || !(amount > 0))
        return;
    const float cell = t->cell_size;
    // The signs are fixed for the whole walk, so it never returns to a cell it has left. A zero
    // component counts as positive.
    int sx = dir_x < 0 ? -1 : 1, sz = dir_z < 0 ? -1 : 1;
    bool skip = skip_first != 0;
    for (int walked = 0;; walked++) {
        // The next cell: the lower of the two ahead, z on a tie. At the
        // grid's edge (where the reads would stand still), or after the
        // walk's bound, the rest stays here.
        int xi = i + sx, zj = j + sz;
        float g = height(t, i, j);
        if (!in_grid(t, xi, j) || !in_grid(t, i, zj) || walked >= SOIL_WALK_LIMIT) {
            write_height(t, i, j, g + amount);
            return;
        }
        int ni = i, nj = zj;
        if (height(t, xi, j) < height(t, i, zj)) {
            ni = xi;
            nj = j;
        }
        float e = height(t, ni, nj);
        if (!skip) {
            if (!((amount + g - e) / cell > 0.5f)) {
                write_height(t, i, j, g + amount);
                return;
            }
            // This cell keeps what a slope of one half allows and the rest goes on. With cell 1, g
            // = 2, e = 2 and an amount of 2, it rises to 2.5 and 1.5 moves on. The maximum keeps a
            // cell already steeper than that from being lowered.
            float raised = std::max(g, e + 0.5f * cell);
            write_height(t, i, j, raised);
            amount -= raised - g;
        }
        skip = false;
        i = ni;
        j = nj;
    }
}

void ed_dozer_paint_tile(terrain* t, int x, int z, int type)
{
    int n = 1 << t->levels;
    if (x < 0 || z < 0 || x >= n || z >= n || !t->tilemap)
        return;
    // Several blade vertices fall in one tile, so this return spares the neighbours repeated work.
    // It also means that a tile already of this type leaves them untouched.
    if (t->tilemap[z * n + x] == type)
        return;
    if (!t->frozen) {
        t->modified = 1;
        t->tilemap[z * n + x] = uint8_t(type);
    }
    // The neighbours re-chosen as tile painting does.
    ed_tile_fix_corners(t, x - 1, z - 1, type, 1);
    // The last argument is a mask of the corners a neighbour shares with this tile. The diagonal
    // ones share one corner each, 1, 2, 4 or 8, and a side neighbour has the sum of the two beside
    // it, as 3 = 1 + 2 here.
    ed_tile_fix_corners(t, x, z - 1, type, 3);
    ed_tile_fix_corners(t, x + 1, z - 1, type, 2);
    ed_tile_fix_corners(t, x - 1, z, type, 5);
    ed_tile_fix_corners(t, x + 1, z, type, 10);
    ed_tile_fix_corners(t, x - 1, z + 1, type, 4);
    ed_tile_fix_corners(t, x, z + 1, type, 12);
    ed_tile_fix_corners(t, x + 1, z + 1, type, 8);
}
