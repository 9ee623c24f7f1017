// The time trial: the run from the practice placement, and at each lap the
// player completes the fast lap kept, the ghosts reloaded from it and a new
// last-lap recording begun.
#pragma once

#include <cstdint>

// Turns the race into a time-trial run: only slot 0 stays, placed just
// before the end of the first lap.
void race_place_practice_rider();

// The laps the player (slot 0) and the ghost (slot 1) have completed, taken
// before a race step so that the time trial sees a lap completed in it.
struct time_trial_laps {
    int32_t own, ghost;
};
time_trial_laps time_trial_laps_now();

// After a race step: the ghost's lap as the best when it beat it, and when
// the player completed a lap, the lap times, the fast lap and the ghosts.
void time_trial_step(const time_trial_laps& before);
