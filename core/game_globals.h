// Program-wide values that every subsystem reads: the run-time settings, the
// game clock and the window and audio handles. The game fills them; the
// lower subsystems only read them (the fatal paths close the handles).
#pragma once

struct window;
struct audio_device;

struct settings {
    double step_length;          // seconds per race tick, 1/128
    int verbose;                 // 0, 1 with --debug, 2 with --super-debug
    int texture_skip;            // 0..4 top mip levels dropped by named textures
    int texture_compress;        // 0 never, 1 "[compress]" PNGs, 2 every PNG
    int shaders_on;              // shader programs in use
    int reflections;             // environment-map pass of models
    int immediate_mode;          // --novertexarrays
    float lod_bias;              // subtracted from a model level's switch distance
    float lod_scale;             // multiplies the camera distance
    int terrain_render_method;   // 0..4, default 2
    int terrain_shaders_wanted;  // terrain shader path wanted
    int ground_tile_px;          // ground clip and block texture side
    float ground_lod_tolerance;  // terrain level-of-detail tolerance
    int ground_mipmaps;          // mip levels on ground textures
    int ground_min_level;        // finest ground clip level used
    double field_of_view;        // degrees
    int message_lines;           // visible message lines at most
    int roost_frequency;         // 0..1000
    float erosion_strength;      // 0 = off, up to 100
    int xres, yres;              // window size of the "Windowed" video mode
    int flat_shading;            // --fugly
    int practice;                // --practice
};

extern settings g_settings;

// The camera position of the frame being drawn, stored by the scene before it
// draws the world; model levels of detail are measured from it.
extern float scene_eye[3];

// The game clock in seconds, advanced once per frame by the main loop.
extern double game_time;

// The program's window (null before it opens) and open audio output (null
// while audio is off).
extern window* game_window;
extern audio_device* game_audio;
