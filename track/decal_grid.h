// The decal grid: 8 x 8 buckets over the whole terrain, each the ascending
// list of the indexes (int32) of the decals whose bounding box touches its
// square, so that the ground compositors and the editor find the decals over
// an area without walking every decal. Coordinates outside the terrain fall
// into the border buckets.
//
// Callers keep the grid in step with decal_list: to insert a decal at
// position i, ground_decal_renumber(t, i, +1) and then ground_decal_insert(t,
// i); to delete the one at i, ground_decal_remove(t, i) while the record is
// still there, take it out of the list, then ground_decal_renumber(t, i, -1);
// to move, turn or resize one, remove it under the old values and insert it
// under the new ones.
#pragma once

#include "track/terrain.h"

// Enters decal `index` into the buckets under its box and flags the ground
// textures under it. A decal of size 0 or aspect 0 (or one that is not a
// number) is left out of the grid, so nothing ever draws it: the ground
// rasteriser divides by both.
void ground_decal_insert(terrain* t, int index);

// Takes one copy of decal `index` out of the buckets under its box (the
// record must still hold the values it was inserted with) and flags the
// ground textures under it.
void ground_decal_remove(terrain* t, int index);

// Adds delta to every stored index >= first, in every bucket.
void ground_decal_renumber(terrain* t, int first, int delta);

// Empties every bucket and inserts every decal of decal_list in index order.
void ground_decal_rebuild(terrain* t);

// The decals listed in the buckets that the rectangle (feet) touches, in
// ascending order and without repetitions: a superset of the decals that
// really overlap it. Read-only; valid until the next query or grid change.
const growable_array* ground_decal_query(terrain* t, float x0, float z0, float x1, float z1);
