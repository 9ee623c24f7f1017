/*
 * Holds the option globals with their start-up values, which stay in force for whatever is not set
 * later.
 */
#include "game/settings/option_values.h"

int sound_off = 0;
int warp_mode = 0;
float lock_fps = 0.0f;
const char* record_audio_path = nullptr;
int record_video = 0;
int rotate_lineup = 0;
int pause_notice_shown = 1;
int hud_shown = 1;
int colour_bits = 16;
int accurate_skip = 0;
float chase_center[3] = {0.0f, 2.52f, 0.52f};
int gl_finish = 0;
int print_orientation = 0;
int draw_render_stats = 0;
const char* file_argument = nullptr;
