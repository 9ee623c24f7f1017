// Robot driving: a robot is an ordinary rider whose controls the program
// sets. Each tick it aims at a point of its own line, asks for the lean the
// turn needs (limited by the grip of the ground ahead), yields to riders in
// its way, gets ready for jumps, and steers toward that lean. Also the
// personalities the robots race with and the small geometry the robot step
// and the gate update share.
#pragma once

#include <cstdint>

struct rider;

// How a robot races: the cost mode (lines_analysis.h) it picks lines by
// while it does not lead the second rider by more than the gap, the one it
// picks by when it does, and how long after the gate drop it launches.
struct robot_personality {
    const char* name;
    int32_t mode_near;
    int32_t mode_far;
    float gap;         // seconds
    float launch_min;  // seconds after the gate drop
    float launch_max;
};

const int ROBOT_PERSONALITIES = 5;
// Row 0 is no robot at all.
extern const robot_personality robot_personality_table[ROBOT_PERSONALITIES];

// A rider's axes along its motion: row 0 sideways (its right when moving
// straight), row 1 up, row 2 backward along the velocity. Identity at rest.
struct robot_axes {
    float row[3][3];
};

// Gives the rider the personality of that name ("orun", "vexa", "tolk",
// "tester"); an unknown name gives the first one, with a log line.
void robot_set_personality(rider* r, const char* name);

// One tick of normal driving along the robot's own line; after 3 s without
// the target advancing it only hands over to the recovery.
void robot_drive(rider* r);

// The rider's axes along its motion.
void robot_velocity_frame(const rider* r, robot_axes* m);

// Where the bike is on its own line: the integer part is the first point
// ahead, the fraction how far it has come from the point behind.
float robot_line_progress(const rider* r);

// The signed radius of the circle that leaves the bike along its motion and
// reaches the target (pushed away from the current turn of radius
// `radius`); +-10 ft toward the target's side when it is beside or behind.
// An infinite or undefined current radius is riding straight.
float robot_line_side(const rider* r, const float target[3], float radius, const robot_axes* m);

// Corners of the rectangle s0..s1 sideways and t0..t1 along row 2 about p.
void robot_box_corners(float out[4][3], const float p[3], const robot_axes* m, float s0, float t0, float s1, float t1);

// The target speed after yielding to another rider in the robot's way.
float robot_speed_target(rider* r, float radius, const robot_axes* m, float v, float vt, const rider* other);

// Throttle, brakes and clutch toward target speed vt at speed v; in the air
// the attitude for the landing instead.
void robot_steer_to(rider* r, float v, float vt);

// The launch controls c seconds after the robot's own start (c < 2 s): the
// clutch let out over a quarter second, auto shift from 0.1875 s.
void robot_set_controls(rider* r, float c);

// The nearest other rider of the race whose box on the ground (2 ft to
// each side, 4 ft behind the frame, 4 ft plus the speed ahead, along the
// motion) crosses the robot's own, and who is ahead of the robot rather
// than the robot ahead of him; null when none. m: the robot's axes along
// its motion.
const rider* robot_rider_in_the_way(const rider* r, const robot_axes* m);

// Opens (1) or closes (0) the field memory: while it is open, each robot's
// look-out for riders in its way reads the other riders' frames as they
// were noted, the whole field when it opened and a slot again whenever
// robot_field_note is called for it. For the stretch of the race step from
// the world step on, where a frame moves only through its own rider's
// steps, which note the slot when they are done. Closed, the look-out reads
// the bodies themselves.
void robot_field_remember(int on);
void robot_field_note(int slot);

// Horizontal distance to the nearest other rider on the `sign` side along
// the axis that is heading against it; 1000 when there is none.
float robot_rider_ahead(const rider* r, float sign, const float axis[3]);
