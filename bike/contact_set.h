// Sphere sets in contact: a set against the terrain, two sets against each
// other, and a wheel's tyre against a set, all made from one primitive, the
// overlap of two spheres. A touch becomes a soft contact joint in the
// contact joint group, a pair of equal and opposite spring-damper forces
// (between the local rider and a remote one online), or is only reported.
//
// A set is placed by a position and a rotation of three rows of three
// floats: a sphere's world centre is rotation * its centre in the source set
// + position. Every call that places a set overwrites its private copy's
// centres with world positions; radius, friction, stiffness and damping are
// the set's own. A set without a source (the cached one itself) is never
// moved and touches nothing. A null body stands for the static world.
//
// Nothing non-finite reaches the physics library: a contact whose values are
// not all finite (a body flung to infinity, a shape with absurd sizes) makes
// no joint and no force, though the touch is still reported.
#pragma once

#include "track/terrain.h"

#include <ode/ode.h>

struct sphere;
struct sphere_set;
struct wheel_contact;

// What a touch between spheres does. Any mode other than JOINT, SLIDE and
// DETECT acts as SPRING.
enum {
    CONTACT_MODE_DETECT = -1,  // only report it
    CONTACT_MODE_JOINT = 0,    // one contact joint per touching pair
    CONTACT_MODE_SPRING = 1,   // pushing forces up to 1000 per pair
    // Joints without friction, for two riders: pressed into each other,
    // their parts slide apart instead of gripping together.
    CONTACT_MODE_SLIDE = 2,
};

// The contact part of a wheel_contact, in its order.
struct contact_record {
    float point[3];
    float point_velocity[3];  // of the first body at the point
    float normal[3];
    float depth;
    dJointFeedback feedback;
};

// A body's position and its rotation as three rows of three floats.
void contact_body_pose(dBodyID body, float position[3], float rotation[9]);

// Writes the set's world centres for the pose; 0 (and nothing written) for
// a set without a source.
int contact_shape_place(sphere_set* set, const float position[3], const float rotation[9]);

// contact_shape_place, and the box around the placed spheres as
// contact_shape_shape weighs it: each sphere's centre less and plus its
// size, spheres that are not numbers left out (empty for no sphere). 0,
// with the box left empty, for a set without a source.
int contact_shape_place_box(sphere_set* set, const float position[3], const float rotation[9], float lo[3],
                            float hi[3]);

// Opens (1) or closes (0) the placement memory: while it is open, a set
// placed again at the very pose it was last placed at keeps its centres
// and their box (taken while placing) instead of working them out afresh.
// Only for a stretch in which nothing writes a set's spheres but these
// routines and no set is freed or made: a race step's contacts with the
// track and its rider pairs, where each rider's sets meet the ground, the
// statues and several other riders at one pose.
void contact_placements_remember(int on);

// The deepest penetration of a sphere into the terrain: 1 with point, unit
// normal (never pointing down) and depth (> 0); 0 with the outputs
// untouched. The same search as a tyre's, over the square the sphere covers.
int contact_sphere_terrain_find(const terrain* t, const float centre[3], float radius, float point[3], float normal[3],
                                float* depth);

// 1 when any sphere of the placed set touches the terrain. With a body,
// each touching sphere gets one joint against the static world, with the
// sphere's friction and a fixed softness (spring 2500, damping 250).
int contact_shape_terrain(sphere_set* set, dBodyID body, const float position[3], const float rotation[9],
                          const terrain* t);

// Whether two spheres overlap (the sum of the radii exactly is no touch):
// 1 with the point halfway through the overlap on the line of centres, the
// unit normal from a toward b and the depth; 0 with the outputs untouched.
// Coincident centres have no line between them: the normal is then up, the
// point a's centre and the depth the sum of the radii.
int contact_sphere_overlap(const sphere* a, const sphere* b, float point[3], float normal[3], float* depth);

// Two spheres on their bodies (either may be null): 1 when they overlap.
// With a record, the touch is written into it (velocity of body a at the
// point, feedback zeroed), unless both bodies are null: static spheres only
// report. Then per mode: nothing more; a joint attached to (body b, body a)
// with the smaller friction (none for SLIDE), stiffness and damping of the
// two; or the spring-damper force F = k depth + c (v_a - v_b) . n, clamped
// to 0..1000, along n on body b and against it on body a, each only when
// enabled.
int contact_sphere_pair(const sphere* a, dBodyID body_a, const sphere* b, dBodyID body_b, int mode,
                        contact_record* record);

// 1 when any sphere of set a touches any sphere of set b, every touching
// pair acting in the mode. Sets whose bounding spheres are apart are not
// placed at all. The rider's part is set a.
int contact_shape_shape(sphere_set* a, dBodyID body_a, const float position_a[3], const float rotation_a[9],
                        sphere_set* b, dBodyID body_b, const float position_b[3], const float rotation_b[9], int mode);

// The tyre against a placed set: each sphere of the set meets a sphere of
// the tube's radius at the ring point nearest to it (friction 1, spring
// 25000, damping 2500), the wheel body first. 1 when any pair touches. When
// the wheel found no ground this step (depth exactly 0), its record takes
// the deepest of these touches, normal pointing away from the wheel.
int contact_wheel_shape(sphere_set* set, dBodyID body, const float position[3], const float rotation[9],
                        wheel_contact* wc, int mode);

// One sphere against the terrain: 1 when it touches, and with a body one
// joint as in contact_shape_terrain with the given friction.
int contact_sphere_terrain(const terrain* t, const float centre[3], float radius, float friction, dBodyID body);

// The same with a second friction value along n x direction, the first
// friction direction, when that is not zero.
int contact_sphere_terrain_dir(const terrain* t, const float centre[3], float radius, float friction, float friction2,
                               const float direction[3], dBodyID body);
