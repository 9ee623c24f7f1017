// The configuration values the game reads, each in the widget record that
// edits it, named by its "@config" key, and the reading and writing of
// "@config": one "key=value" line per setting, choices by their option text
// so a file stays valid when options are added. Unknown keys and values that
// do not parse leave the setting as it was.
#pragma once

#include "game/settings/ui_record.h"

struct control_binding;

// Plain integer values (xres, yres and message_lines live in g_settings).
extern int cfg_draw_fps;
extern int cfg_draw_time;
extern int cfg_draw_ping;
extern int cfg_spy;
extern int cfg_billboard_optimize_lookahead;

// The track start-up selects ("track"): the configured folder name.
extern const char* cfg_track_name;

// Race settings. The "Track" choice lists the installed tracks' long names.
extern ui_choice cfg_track;
extern ui_choice cfg_record;
extern ui_choice cfg_skill;
extern ui_slider cfg_minutes;
extern ui_slider cfg_laps;
const int CFG_GATES = 40;
// "Gate 1" .. "Gate 40" ("slot00" .. "slot39"); the index is the gate's
// line-up code.
extern ui_choice cfg_gates[CFG_GATES];
extern ui_slider cfg_ghost_fade_distance;
extern ui_choice cfg_time_trial_abort;
extern ui_choice cfg_playback_mode;

// Display and camera; "video_mode" lists the display modes built at start-up.
extern ui_choice cfg_video_mode;
extern ui_choice cfg_hide_rider;
extern ui_choice cfg_rigid_camera;
extern ui_slider cfg_fov;
extern ui_slider cfg_first_person_height;
extern ui_slider cfg_first_person_angle;
extern ui_slider cfg_third_person_height;
extern ui_slider cfg_third_person_distance;
extern ui_slider cfg_volume;

// The twelve detail settings of the graphics presets.
extern ui_slider cfg_ground_detail;
extern ui_slider cfg_ground_texture_detail;
extern ui_choice cfg_ground_texture_dim;
extern ui_choice cfg_ground_mipmaps;
extern ui_choice cfg_texture_compress;
extern ui_choice cfg_render_texture;
extern ui_choice cfg_use_shader;
extern ui_slider cfg_model_detail;
extern ui_slider cfg_model_texture_detail;
extern ui_slider cfg_roost_density;
extern ui_choice cfg_lens_flare;
extern ui_choice cfg_reflections;
// Read from older files only ("use_fbo"); it picks the rendering method.
extern ui_choice cfg_use_fbo;

// The server to connect to and the 16 earlier ones, newest first.
const int CFG_SERVER_CAPACITY = 127;
const int CFG_SERVER_HISTORY = 16;
extern ui_text_field cfg_server_name;
extern char cfg_server_history[CFG_SERVER_HISTORY][CFG_SERVER_CAPACITY + 1];
extern const char* const CFG_DEFAULT_SERVER;

// Index values of the "No"/"Yes" choices and of "render_texture".
enum { CFG_NO = 0, CFG_YES = 1 };
enum {
    CFG_RENDER_SOFTWARE,
    CFG_RENDER_HARDWARE_COPY,
    CFG_RENDER_HARDWARE_DIRECT,
    CFG_RENDER_SHADERS_COPY,
    CFG_RENDER_SHADERS_DIRECT,
};

// Reads "@config" into the values; nothing happens without the file. Lines
// longer than CFG_LINE_CHARS are dropped whole.
const int CFG_LINE_CHARS = 1023;
void config_read();

// Writes the values to "@config" through a temporary file; a failed write is
// reported and leaves the old file. 1 when written.
int config_write();

// A binding value: "(k)name" or a bare name binds a key, "(min,max)name" an
// axis over that range. A range whose numbers do not read leaves the
// binding as it was.
int config_parse_binding(control_binding* binding, const char* value);

// The visible message lines, kept within the message ring.
void config_set_message_lines(int lines);
