// The track's "lighting" file: sun, ambient light, sky box, lens flares, fog,
// clipping planes and the switch for dynamic terrain lighting. Read first of
// all by the track loader: the terrain load and its relighting depend on it.
#pragma once
#include "platform/truv_array.h"

struct track_lighting_record {
    float sun_vector[3];  // towards the sun, normalised after a read
    float sun_color[3];
    float ambient[3];         // also the terrain shading's ambient
    float global_ambient[3];  // the scene's global ambient
    float near_plane;         // feet, 2^-10 .. 0.875 after a read
    float far_plane;          // feet, beyond the near plane, at most 1048576
    int dynamic_lighting;     // wanted for the terrain shaders
};

const int FLARE_MAX_ELEMENTS = 8;

// One lens-flare source.
struct flare {
    float position[3];  // a world point, or a direction when kind is 1
    float screen[2];    // written by the scene's glare test each frame
    float element_shape[FLARE_MAX_ELEMENTS][2];
    float element_color[FLARE_MAX_ELEMENTS][3];
    float element_scale[FLARE_MAX_ELEMENTS];
    unsigned element_texture[FLARE_MAX_ELEMENTS];
    int element_count;  // 0..8
    int kind;           // 0 point, 1 direction
    float visibility;   // written by the scene's glare test each frame
};

extern track_lighting_record track_lighting;
extern unsigned sky_tex[5];  // north, east, south, west, up
extern unsigned sky_env_tex;
extern float fog_color[4];           // kept between tracks
extern float fog_density;            // 0 = no fog
extern growable_array track_flares;  // of flare

// Sets the defaults, then reads the file when it exists, finishes the values,
// loads the sky and sets the OpenGL fog. Model drawing reads the ambient
// light through the core's hooks (track_fill_core_hooks).
void track_read_lighting(const char* path);

// The defaults alone (what the main program copies in before the
// configuration is read).
void track_lighting_defaults();

// Releases the flare list's storage (track release).
void track_lighting_free();
