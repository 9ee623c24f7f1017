// Calls from the bikes and riders up into the game. The bike subsystem may
// not include it, so each upward call is an entry here that the game fills
// once at start-up; an empty entry means nothing to do.
#pragma once

struct bike_hooks {
    // The race results after every counted gate passage of the gate update:
    // the running order, the halfway and finish laps and the race end.
    void (*race_update_results)();
};

extern bike_hooks g_bike_hooks;
