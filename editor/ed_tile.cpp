// Tile-map painting. To be filled.
#include "editor/ed_tile.h"

void ed_tile_paint(float, float, float, float, float) {}
void ed_tile_fix_corners(terrain*, int, int, int, int) {}
