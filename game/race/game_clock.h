// The game clock: each frame turns the real time that has passed into
// simulated time, which the frame loop then runs in fixed steps of 1/128 s.
// A frame shorter than one step sleeps until a step is due; a frame never
// brings more than 0.125 s (the rest is dropped). Offline, --lock-fps
// advances a fixed time per frame and --warp 100 steps per frame; online
// the advance is stretched or shrunk to follow the server's tick.
#pragma once

struct game_clock_state {
    double last_real;   // real time at the end of the previous pass
    double sim_target;  // simulated time asked for so far
    double sim_done;    // simulated time the steps have reached
    int frame_hist[8];  // frames by real frame time: bucket j shorter than 2^j steps, 7 longer
    double min_frame_time;
    double max_frame_time;
};

extern game_clock_state game_clock;

// The state at the start of the main loop: the real time now, nothing
// simulated yet, the frame-time range unset.
void game_clock_start();

// One clock pass: the real time `now` at which the frame's input ends. Adds
// the advance to the simulated target and to game_time.
double game_advance_clock();

// 1 and the real time of the next step due (the target less what is still
// to run) while the steps lag the target.
int game_clock_next_step(double now, double* step_time);

// The online stretch: the factor for being `behind` seconds behind the
// server (negative when ahead), before or after the gate drop.
double game_clock_online_factor(double behind, int started);
