// The ground texture compositor: keeps the ground textures that the terrain
// mesh is drawn with up to date, one texture per call. Each clip level 0..5
// has a window of 4 x 4 textures around the viewer (a level-b texture covers
// 2^b x 2^b tiles) that follows the viewer by rotating texture names, so a
// picture stays with its texture object and only positions that enter a
// window are composed again; blocks of 64 x 64 tiles cover the whole terrain
// as the fallback. A call first composes the clip tiles that the viewer's
// movement made invalid, coarse levels first, then the texture flagged for
// redraw the longest ago. Only the first call after a load builds every
// block at once.
//
// Per frame: the scene writes `viewer`, calls ground_update (the editor's
// top view eight times) and then terrain_draw; after the frame the main
// loop calls terrain_update_step, and leaving the editor view calls
// terrain_update_all (track/terrain_update.h). ground_update sets its own viewport and projection and
// leaves depth testing off: callers set theirs again afterwards.
#pragma once

#include "track/terrain.h"

// One step of ground texture maintenance for the record's viewer.
void ground_update(terrain* t);

// Rebuilds up to `count` waiting low-detail textures (0: all of them) from
// the shading, or the normal map with terrain shaders, and flags the ground
// textures over them.
void ground_refresh_lowdetail(terrain* t, int count);

// Composes one texture (names of the colour, normal and specular layers)
// over the area from tile (tx, tz) with n tiles per side, in the terrain's
// mode.
void ground_compose(terrain* t, texture_id colour, texture_id normal, texture_id specular, int tx, int tz, int n);

// 1 when the renderer string names the chip whose driver fails on big decal
// quads.
int ground_renderer_needs_workaround(const char* renderer);
