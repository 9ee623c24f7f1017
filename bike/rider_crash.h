// A crash, wherever it is detected (a violent jolt of the rider's body, the
// rider landing on his back, a hard hit on a statue): the rider comes off
// the seat and is knocked out for a while.
#pragma once

struct rider;

// The rider joint detached (its feedback cleared, so nothing reads the
// forces from before the crash), the loose feet started where the pose puts
// them with the rider body's velocity there, and the knock-out time set:
// 512 steps plus the knockout entry of the crash number (the 16th and
// later crashes take the last entry), at least 1. The crash count grows
// by one.
void rider_crash(rider* r);
