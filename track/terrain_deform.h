// Changes of the height field while the game runs (rider erosion, the track
// editor) and the relighting that follows every change of heights.
//
// terrain_deform makes one smooth round bump (amount > 0) or dent (amount <
// 0) of `amount` feet at world point (x, z), falling off to nothing at
// `radius` feet; it relights the square around it, flags the ground textures
// there and increases height_version. While `frozen` is set (network races)
// it writes no height but still relights and counts the version. An amount of
// exactly 0, or a centre or amount that is not finite, changes nothing at
// all. The radius is held to 0 .. world_size: a larger one (from a track's
// "tileinfo") would only spin through vertices far off the grid.
//
// terrain_relight recomputes shading (and the normal map with terrain
// shaders) of columns x0..x1 by rows z0..z1, inclusive and clamped onto the
// grid, from the track lighting's sun and ambient, then flags the ground
// textures over them. Neither allocates.
#pragma once

#include "track/terrain.h"

void terrain_deform(terrain* t, float x, float z, float radius, float amount);

void terrain_relight(terrain* t, int x0, int z0, int x1, int z1);
