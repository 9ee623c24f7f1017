// The loading (title) screen, drawn between frames while a track or a race
// loads, with the textured screen quad it is made of; and the hooks through
// which the track loader and the race start reach it (and tell the roaming
// camera where the viewed rider starts).
#pragma once

#include "core/tex_upload.h"

// The loading screen: a black backdrop, the title picture, the message
// (logged too) when not empty, and the build label at the bottom right.
void scene_draw_loading(const char* message);

// A white, decal-textured quad at z = 0 from (x0, y0) to (x1, y1), texture
// (0, 0) at the first corner and (1, 1) at the opposite one.
void scene_draw_screen_quad(texture_id texture, float x0, float y0, float x1, float y1);

// Fills the track's loading-screen hooks with these.
void scene_fill_track_hooks();
// Fills the race's loading screen and its word to the cameras of where the
// viewed rider starts.
void scene_fill_race_hooks();
