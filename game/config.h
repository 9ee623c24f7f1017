// The configuration values the game reads, each in the widget record that
// edits it, named by its "@config" key, and the reading and writing of
// "@config".
#pragma once

#include "game/ui_widget.h"

// Plain integer values.
extern int cfg_draw_fps;
extern int cfg_draw_time;
extern int cfg_draw_ping;
extern int cfg_spy;

// The track start-up selects ("track"): the configured folder name.
extern const char* cfg_track_name;

// Race settings. The "Track" choice lists the installed tracks' long names.
extern ui_choice cfg_track;
extern ui_choice cfg_record;
extern ui_choice cfg_skill;
extern ui_slider cfg_minutes;
extern ui_slider cfg_laps;
extern ui_choice cfg_time_trial_abort;

// Display and camera; "video_mode" lists the display modes built at start-up.
extern ui_choice cfg_video_mode;
extern ui_choice cfg_hide_rider;
extern ui_choice cfg_rigid_camera;
extern ui_slider cfg_fov;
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

// Index values of the "No"/"Yes" choices and of "render_texture".
enum { CFG_NO = 0, CFG_YES = 1 };
enum {
    CFG_RENDER_SOFTWARE,
    CFG_RENDER_HARDWARE_COPY,
    CFG_RENDER_HARDWARE_DIRECT,
    CFG_RENDER_SHADERS_COPY,
    CFG_RENDER_SHADERS_DIRECT,
};

// Reads "@config" into the values (its body comes later).
void config_read();

// Writes the values to "@config" (its body comes later).
void config_write();
