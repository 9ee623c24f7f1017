// A robot's brain for one race tick, run before its physics step: it moves
// the target point along the robot's own line, picks the recorded line of
// the next segment a little before the current one runs out and splices it
// on, runs the start sequence at the gate, and then drives or, when the
// robot is stuck, recovers.
#pragma once

#include <cstdint>

struct rider;

// Nothing for a rider without a robot personality.
void robot_step(rider* r);

// The cost mode the robot picks lines by now: its personality's mode when
// near, or when far once it leads the second rider by more than its gap.
int32_t robot_cost_mode(const rider* r);

// The slot of store row `row` the robot would ride next: the cheapest
// chains over the next eight rows by its personality's cost mode, the lap
// chain trusted more as the race goes on, lines other robots picked in the
// last three seconds weighed less, and the fit to the end of its own line.
// Slot 0 when nothing scores. Changes nothing; needs the line store.
int32_t robot_pick_line(const rider* r, int32_t row);
