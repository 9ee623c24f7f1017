// Point queries of the terrain, asked many times per step by contacts,
// robots, particles, object placement and cameras. They read a loaded
// terrain (never the empty record) and keep no state.
#pragma once

#include "track/terrain.h"

// Height of the surface under world point (x, z). Points outside the terrain
// (and points that are not finite) get the height of the nearest edge.
float terrain_height_at(const terrain* t, float x, float z);

// Upward normal of the surface triangle under (x, z), not normalised:
// cell_size^2 * (-slope_x, 1, -slope_z).
void terrain_normal_at(const terrain* t, float x, float z, float out[3]);

// Unit smoothed normal of vertex (i, j) from its eight neighbours, the border
// heights repeated outward.
void terrain_vertex_normal(const terrain* t, int i, int j, float out[3]);

// Ground type under (x, z), 0 .. tile_count - 1.
int terrain_tile_at(const terrain* t, float x, float z);
