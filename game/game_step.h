// One 1/128 s step of the game's input side: the input events stamped up to
// the step's real time become the control rows, a binding in progress is
// completed, keys go to the menu, the console, the editor or the global
// keys, the channels drive the local rider or the spectator cameras, and
// then the network client step and one race step run.
#pragma once

struct axis;
struct stream;

// The mouse position axes, opened at start-up.
extern axis* cursor_x_axis;
extern axis* cursor_y_axis;

// The "cursor-left" button as the last event left it.
extern int mouse_left_held;

// The roaming camera's zoom.
extern float roaming_zoom;

// The --record-audio file, null when not recording.
extern stream* record_audio_stream;

// Stereo frames of one recorded audio block.
const int RECORD_AUDIO_BLOCK_FRAMES = 690;

// One step at real time t (seconds) of the frame whose input ends at now.
void game_run_step(double t, double now);

// Tab: the next camera mode.
void game_cycle_camera();

// "Previous Bike" (-1) and "Next Bike" (+1) through the running order.
void game_switch_viewed(int direction);
