// The robots' racing lines around a race start: put away (written back
// while learning, then emptied) before the next race, and read in, thinned
// and analysed for it.
#pragma once

#include <cstdint>

// Writes the line set in use back to its file (it writes only while
// learning is on) and empties the loaded track's line store.
void race_lines_put_away();

// Reads the racing-line file of the set (0..2) into the emptied store of the
// loaded track, thins the crowded first-lap rows and analyses the store.
void race_prepare_lines(int32_t set);

// Every line of the store as never picked, for a race about to run.
void race_lines_never_picked();
