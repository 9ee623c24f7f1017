// The node error pass: for every quadtree node, the value that the terrain
// renderer compares with the squared horizontal distance from the viewer to
// the node's centre to decide whether to open it. A value grows with the
// height error of the node's flat two-triangle stand-in (over the
// level-of-detail tolerance) and its size, and is raised to cover its
// children and whatever an open neighbour of its children forces, so the open
// nodes always form a restricted quadtree.
//
// The pass is resumable: each call does about `budget` units of work (one row
// of a triangle at most beyond it), keeps its place in the error_pass_*
// fields and writes into node_error_next, which replaces node_error only when
// the pass is complete. A pass starts when height_version differs from the
// version the last complete pass started from; heights changed during a pass
// give one more pass afterwards.
#pragma once

#include "track/terrain.h"

// The budget that completes a pass in one call.
constexpr int TERRAIN_ERROR_BUDGET_ALL = 2147483647;

// 1 when no pass is pending or the pass finished in this call, 0 when the
// budget ran out first.
int terrain_update_error(terrain* t, int budget);

// Index of node (depth, column, row) in node_error, node_error_next and
// node_open: all nodes of the shallower depths come first.
inline int terrain_node_index(int depth, int column, int row)
{
    return ((1 << (2 * depth)) - 1) / 3 + column + (row << depth);
}
