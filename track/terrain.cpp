#include "track/terrain.h"

#include <cstring>

void terrain_reset(terrain* t)
{
    // The record is plain data; clearing it whole also leaves the staging
    // buffer in a known state for the first compositor pass.
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    t->viewer_cell[0] = TERRAIN_VIEWER_CELL_RESET;
    t->viewer_cell[1] = TERRAIN_VIEWER_CELL_RESET;
    t->tile_px = 128;
}
