// A rider's contacts of one step with the track: the wheels and the five
// sphere sets of bike and rider against the terrain, then against the
// statues in the grid cells around the bike. Which part meets what, with
// which grip and mode, which touches set the down flag, and the two crashes
// of a contact: landing on his back, and hitting a statue hard with the
// body. Every joint goes into the contact joint group for one world step.
#pragma once

#include <ode/ode.h>

struct rider;
struct sphere_set;

// The rider's parts, as the bits of a contact's result.
enum {
    CONTACT_PART_FRAME = 0x01,
    CONTACT_PART_FRONT_WHEEL = 0x02,
    CONTACT_PART_REAR_WHEEL = 0x04,
    CONTACT_PART_FORK_UPPER = 0x08,
    CONTACT_PART_FORK_LOWER = 0x10,
    CONTACT_PART_SWINGARM = 0x20,
    CONTACT_PART_RIDER = 0x40,
    // The front of a bike.
    CONTACT_PART_FRONT = CONTACT_PART_FRONT_WHEEL | CONTACT_PART_FORK_LOWER,
    CONTACT_PART_ALL = 0x7f,
};

// The share of the ground's grip both tyres get: 1, or in arcade mode less
// the more the bike leans, down to 0.625 at 45 degrees and beyond.
float contact_rider_grip(const rider* r);

// The step's contacts with the track: the terrain, then every statue with a
// shape in the grid cells within 6 ft of the frame, each tested once; a
// touched statue records the race tick. The result of the last statue
// tested (0 without one).
int contact_rider_track(rider* r);

// The ground contacts of wheels and sets on the loaded terrain: nonzero when
// anything touches. The fork, swingarm or rider on the ground sets the down
// flag; the rider body landing upside down faster than 5 ft/s crashes him.
// Race start and placement lift a rider while this says it touches (and
// empty the group after).
int contact_rider_terrain(rider* r);

// What a remote rider does in place of contacts: nothing; 0.
int contact_remote_rider_none(rider* r);

// The rider's parts against one placed set on its body (null = static):
// the tyres (front bit 2, rear bit 4), then frame (1), fork upper (8), fork
// lower (0x10), swingarm (0x20) and rider body (0x40). Mode as in
// contact_set; with the guard set, the front wheel and both fork parts
// only detect.
int contact_rider_shape(rider* r, sphere_set* shape, dBodyID body, const float position[3], const float rotation[9],
                        int mode, int guard);

// The same with the pose of each of the rider's bodies given (as
// contact_body_pose finds it, by body index), for a rider met by many sets
// while he stands still, and only for the parts in `tested` (bits as in the
// result): a caller passes by a part that it knows to be out of reach.
int contact_rider_shape_posed(rider* r, const float (*part_positions)[3], const float (*part_rotations)[9], int tested,
                              sphere_set* shape, dBodyID body, const float position[3], const float rotation[9],
                              int mode, int guard);

// The first test of contact_shape_shape (p and q the places of its first
// and second set, reach the sum of their bounds) and of contact_wheel_shape
// (p the set's place, q the wheel's centre, reach tube plus ring plus the
// set's bound), their sums in their order: two parts that fail it make
// those tests return at once, having touched nothing, so a caller may pass
// them by.
inline bool contact_bounds_meet(const float p[3], const float q[3], float reach)
{
    const float d[3] = {q[0] - p[0], q[1] - p[1], q[2] - p[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2] < reach * reach;
}

// contact_rider_shape in joint mode without the guard; the rider body
// meeting the object faster than 20 ft/s (relative to the object's body)
// crashes him.
int contact_rider_object(rider* r, sphere_set* shape, dBodyID body, const float position[3], const float rotation[9]);
