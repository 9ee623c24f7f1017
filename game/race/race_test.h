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

// Where a race tick spends its time, for the benchmark: when set, called at
// the end of each piece of work with what it was.
enum race_phase {
    RACE_PHASE_REMOTE,
    RACE_PHASE_CONTACTS,
    RACE_PHASE_PAIRS,
    RACE_PHASE_SPRAY,
    RACE_PHASE_WORLD,
    RACE_PHASE_EROSION,
    RACE_PHASE_ROBOTS,
    RACE_PHASE_RIDERS,
    RACE_PHASE_GATES,
    RACE_PHASE_PARTICLES,
    RACE_PHASE_REST,
    RACE_PHASES,
};
extern void (*race_phase_done)(int phase);

// For the benchmark too: how many rider pairs the last offline step's pass
// gave the pair test, after the broad phase.
int race_pairs_tested();
