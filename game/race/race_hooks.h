// Calls from the race up into the view. The race floor may not include it,
// so each upward call is an entry here that the view fills once at start-up;
// an empty entry means nothing to do.
#pragma once

struct race_hooks {
    // A loading screen between frames, showing the step race start is at.
    void (*loading_progress)(const char* text);
    // Race start placed the viewed rider, its frame body at the position:
    // the cameras that follow no rider meet it there.
    void (*viewed_rider_placed)(const float position[3]);
};

extern race_hooks g_race_hooks;

// The loading screen's step, when the view has filled its hook.
void race_loading_progress(const char* text);
