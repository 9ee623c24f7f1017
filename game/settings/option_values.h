// The values the command-line options set (game/game_options.h parses
// them), which modules of every floor read.
#pragma once

extern int sound_off;                  // --nosound
extern int warp_mode;                  // --warp
extern float lock_fps;                 // frames per second, 0 = off
extern const char* record_audio_path;  // null = not recording
extern int record_video;               // --record-video
extern int rotate_lineup;
// --editor sets editor_mode, which the track owns (track/track_globals.h).
extern int pause_notice_shown;
extern int hud_shown;
extern int colour_bits;  // window colour depth
extern int accurate_skip;
extern float chase_center[3];  // the free camera's target in the frame body's coordinates
extern int gl_finish;
extern int print_orientation;
extern int draw_render_stats;

// The one non-option argument, or null.
extern const char* file_argument;
