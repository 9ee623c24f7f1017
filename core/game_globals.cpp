#include "core/game_globals.h"

settings g_settings = {
    1.0 / 128.0,       // step_length
    0,                 // verbose
    0,                 // texture_skip
    0,                 // texture_compress
    0,                 // shaders_on
    0,                 // reflections
    0,                 // immediate_mode
    0.0f,              // lod_bias
    1.0f,              // lod_scale
    2,                 // terrain_render_method
    0,                 // terrain_shaders_wanted
    128,               // ground_tile_px
    0.0025f,           // ground_lod_tolerance
    1,                 // ground_mipmaps
    1,                 // ground_min_level
    110.0,             // field_of_view
    5,                 // message_lines
    1000,              // roost_frequency
    0.0f,              // erosion_strength
    640,         480,  // xres, yres
    0,                 // flat_shading
    0,                 // practice
};

float scene_eye[3] = {0.0f, 0.0f, 0.0f};
double game_time = 0.0;
window* game_window = nullptr;
audio_device* game_audio = nullptr;
