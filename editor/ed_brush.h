// The terrain brushes: Raise, Lower, Smooth, Smudge, the four gradient paint
// and add modes, and Snap. Every source value comes from the base heights
// taken at the last commit, so one stroke shapes the ground relative to where
// it stood when the stroke began, however often the brush runs.
#pragma once

struct terrain;

// The one way an editor tool writes vertex (i, j), inside the grid: a frozen
// terrain keeps its heights, everything else keeps the terrain's extremes and
// its modified flag true.
void ed_store_height(terrain* t, int i, int j, float h);

// Base height at vertex (i, j) of the grid coarsened to 2^(levels - level)
// vertices per cell, and at world point (x, z) on the same grid.
float ed_base_vertex_at(const terrain* t, int level, int i, int j);
float ed_base_height_at(const terrain* t, int level, float x, float z);

// One application of the current mode's brush under the mouse (every 32nd
// tick of a stroke) and one of the snap brush (every 16th).
void ed_brush_step();
void ed_snap_step();
