// The game clock: what only the tests reach.
#pragma once

// Where the clock reads the real time and sleeps; tests put their own.
struct game_clock_source {
    double (*now)();  // seconds
    void (*sleep)(double seconds);
};

extern game_clock_source game_clock_io;
