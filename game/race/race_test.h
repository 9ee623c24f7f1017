// The race: what only the tests reach.
#pragma once

// 1 (the default): the race step's rider pairs go through the broad phase,
// which spares the pair test for riders out of each other's reach; 0: every
// pair of the speed order is weighed on its own, as the pass did before, so
// a test can hold the two passes against each other.
void race_pairs_broad_phase(int on);
