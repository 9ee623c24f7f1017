// One tick of one rider, run after the world step and the emptying of the
// contact joint group; what it sets (forces, torques, motor targets and
// limits, new joints in the group) acts at the next world step. It detects
// crashes and runs the knock-out and recovery, holds the rider on the bike,
// drives suspension, steering, engine and brakes, and keeps the velocity
// history the crash test reads.
#pragma once

struct rider;

// not_remote is 0 for a rider driven by the network or a demo: it only
// gets its down flag, and every force on it is cleared.
void rider_step(rider* r, int not_remote);

// A crash when the rider body moves faster than 31 ft/s against the bike,
// or was jolted by more than 1376 ft/s^2 over the last four ticks.
void rider_eject_test(rider* r);

// While 0 < crash_counter <= 511: ropes that shrink to draw the rider body
// back onto the seat, and one foot lifted toward its peg.
void rider_pull_back(rider* r);

// 1 when every body's position, orientation and velocities are finite.
int rider_state_finite(const rider* r);
