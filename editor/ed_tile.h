// Tile-map painting: a plain ground type along a capsule, with the
// neighbours' corners re-chosen from the track's transition tiles.
#pragma once

struct terrain;

void ed_tile_paint(float x0, float z0, float x1, float z1, float radius);
void ed_tile_fix_corners(terrain* t, int x, int z, int type, int corner_mask);
