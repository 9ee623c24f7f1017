// The terrain mesh: triangle fans chosen anew every frame from a restricted
// quadtree over the height field. Nodes near the viewer and nodes whose flat
// stand-in would show a large height error are split into their four
// children; neighbouring drawn nodes never differ by more than one depth and
// every fan leaves out the edge midpoints its closed neighbours lack, so the
// mesh has no cracks. Each drawn node carries exactly one ground texture,
// the finest ready one that covers it: a clip tile of the windows around the
// viewer or a block of the whole terrain. The lighting is in those textures,
// so the mesh is drawn unlit.
//
// Node (d, i, j): depth d (0 the whole terrain, `levels` one tile), column i
// and row j; its half-size is N >> d cells. Texture level b 0..5 is a clip
// level (2^b tiles per texture side), 6 the block level (64 tiles).
//
// Per frame the caller writes `viewer` and `view_dir` into the record, runs
// the ground update for the same viewer and then calls terrain_draw once
// with its own modelview and projection.
#pragma once

#include "track/terrain.h"

// The block texture level.
constexpr int TERRAIN_BLOCK_LEVEL = 6;

// The texture level and name last bound by terrain_bind_ground in this
// frame; terrain_draw starts them at -1 and 0.
extern int ground_bound_tex;
extern int ground_bound_level;

// Set by terrain_check_cracks once it found a crack.
extern int crack_found;

// Draws the terrain for the record's viewer and view direction.
void terrain_draw(terrain* t);

// Opens (d, i, j) when its error value exceeds the squared horizontal
// distance from the viewer to its centre, and then tries its children.
void terrain_open_nodes(terrain* t, int depth, int column, int row);

// Draws (d, i, j): culled against the view direction, children far to near.
void terrain_draw_node(terrain* t, int depth, int column, int row);

// Binds the ground textures of level `level` that hold the node (colour on
// unit 0; with terrain shaders the normal layer on unit 1 and the specular
// layer on unit 2), unless they are bound already.
void terrain_bind_ground(terrain* t, int depth, int column, int row, int level);

// One fan piece of the node: its centre and `count` ring directions from
// `first` on, with texture coordinates in the level's texture. The first
// through glBegin/glEnd, the second through the fan vertex arrays.
void terrain_fan_immediate(terrain* t, int depth, int column, int row, int first, int count, int level);
void terrain_fan_arrays(terrain* t, int depth, int column, int row, int first, int count, int level);

// Diagnostic over the node_open bits of the last draw: sets crack_found and
// logs "Found a crack!" at the first closed node that a node two depths
// finer touches.
void terrain_check_cracks(terrain* t, int depth, int column, int row);

// The texture level terrain_draw_node gives node (d, i, j): the finest clip
// level from max(levels - d, ground_min_level) whose window holds the node
// and whose slot there is ready, else the block level.
int terrain_node_texture_level(const terrain* t, int depth, int column, int row);

// Origin of the level-b clip window, in level-b texture units, around the
// viewer cell coordinate: two textures on each side where the terrain
// allows.
int terrain_clip_origin(int viewer_cell, int level, int levels);

// The node_open bit of node index k.
inline int terrain_node_is_open(const terrain* t, int k)
{
    return (t->node_open[k >> 3] >> (k & 7)) & 1;
}
