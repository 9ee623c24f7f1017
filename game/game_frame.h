// One pass of the main loop: the frame drawn for the camera mode (view,
// heads-up display, notices, menu), the engine sounds, the clock, the steps
// the clock allows, then the --warp restart, the terrain's level of detail
// and the message lines. Also the video frames of --record-video and
// screenshots.
#pragma once

#include <cstdint>
#include <cstdio>

enum camera_mode_code : int32_t {
    CAM_RIDER = 0,
    CAM_DOZER = 1,
    CAM_EDITOR = 2,
    CAM_FREE = 3,
    CAM_TRACKSIDE = 4,
    CAM_NO_TRACK = 5,
};

extern int32_t camera_mode;
extern int32_t paused;

// The free camera's orbit around a rider that is not local.
extern float orbit_yaw;
extern float orbit_distance;
extern float orbit_height;

// Online, 1 when the slot's engine is not to be heard: in warm-up every
// rider but the local ones and the viewed one; in the race a remote rider
// whose frames stopped coming a second ago, or who is finished, has no gate
// or stalled while the own rider races normally (after the off-course
// bias). Offline 0.
int game_engine_sound_muted(int slot);

// Reads the pointer into screen_state and, while a menu is shown, lets the
// menu follow it: the row under a moved pointer takes the focus, or a held
// button drags. Once a frame, and again at every input event the step takes,
// so that a click or key acts where the pointer was when it happened, also
// when the pointer moved there in the same frame.
void game_follow_mouse();

// One pass; 0 when the loop must end (the buffer swap failed).
int game_run_frame();

// The camera-mode rules at the start of a pass.
void game_update_camera_mode();

// Writes one binary PPM frame of width x height RGB pixels stored bottom
// row first to the stream, top row first. 0 when the write failed.
int game_write_video_frame(FILE* out, const unsigned char* rgb, int width, int height);

// Saves the frame buffer as "@screenshot%03d.png" in the user folder.
void game_save_screenshot();
