// The race: what only the tests and benchmarks reach.
#pragma once

struct rider;

// 1 (the default): the race step's rider pairs go through the broad phase,
// which spares the pair test for riders out of each other's reach; 0: every
// pair of the speed order is weighed on its own, as the pass did before, so
// a test can hold the two passes against each other.
void race_pairs_broad_phase(int on);

// Puts the rider on grid place n as race start puts an offline race's slot
// n (the start gate's rows, or across the middle without one), so that a
// benchmark can line up more riders than the robot roster holds.
void race_place_on_grid(rider* r, int n);
