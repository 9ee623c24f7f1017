// A robot's brain for one race tick, run before its physics step: it moves
// the target point along the robot's own line, picks the recorded line of
// the next segment a little before the current one runs out and splices it
// on, runs the start sequence at the gate, and then drives or, when the
// robot is stuck, recovers.
#pragma once

struct rider;

// Nothing for a rider without a robot personality.
void robot_step(rider* r);
