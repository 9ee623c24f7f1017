// Robot driving: a robot is an ordinary rider whose controls the program
// sets. Each tick it aims at a point of its own line, asks for the lean the
// turn needs (limited by the grip of the ground ahead), yields to riders in
// its way, gets ready for jumps, and steers toward that lean. Also the
// personalities the robots race with.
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

// Gives the rider the personality of that name ("orun", "vexa", "tolk",
// "tester"); an unknown name gives the first one, with a log line.
void robot_set_personality(rider* r, const char* name);
