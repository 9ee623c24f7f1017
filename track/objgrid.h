// The statue grid: 8 x 8 cells over the middle three quarters of the terrain
// (objects beyond fall into the border cells), each listing the statues with
// a collision shape whose bounding square touches it. Rider contacts look
// only at the cells around a rider.
#pragma once

#include "platform/truv_array.h"

constexpr int OBJGRID_SIDE = 8;
constexpr int OBJGRID_CELLS = OBJGRID_SIDE * OBJGRID_SIDE;

// Cell index = column + 8 * row (column from x, row from z); each cell an
// ascending list of int statue indexes.
extern growable_array objgrid[OBJGRID_CELLS];

// Column or row 0..7 of a world coordinate on the loaded terrain.
int objgrid_cell(float c);

// Enters statue `index` of track_statues into every cell its bounding square
// touches; statues without a shape are left out.
void objgrid_insert(int index);

// Empties every cell and enters every statue again in index order.
void objgrid_rebuild();

// Makes every cell an empty list (the track loader).
void objgrid_create();

// Frees every cell's storage, leaving it empty (the track release).
void objgrid_free();
