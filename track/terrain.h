// The one height-field terrain of the loaded track: heights, ground types,
// shading, decals, and the working state of the terrain renderer and the
// ground texture compositor, which keep their resumable positions here.
//
// Grid: `levels` L gives N = 2^L tiles per side and V = 2N + 1 vertices per
// side. Vertex (i, j) stands at (i * cell_size, heights[j * V + i],
// j * cell_size); a tile is 2 x 2 cells and tile (tx, tz) has the type
// tilemap[tz * N + tx].
#pragma once

#include "core/tex_upload.h"
#include "platform/truv_array.h"

#include <cstdint>

// Ground texture modes.
enum {
    TERRAIN_TEX_SOFT = 1,
    TERRAIN_TEX_COPY = 2,
    TERRAIN_TEX_FBO = 3,
};

constexpr int TERRAIN_MAX_TILE_TYPES = 256;
constexpr int TERRAIN_CLIP_LEVELS = 6;
constexpr int TERRAIN_STAGING_BYTES = 4194304;
// An x below this in viewer_cell makes the next ground update rebuild every
// clip window; TERRAIN_VIEWER_CELL_RESET is what forces it.
constexpr int TERRAIN_VIEWER_CELL_RESET = -1000000;

// One dirt-spray kind of a ground type. The dirt spray gives the fields their
// meaning; the tile-type readers only fill them.
struct roost_kind {
    int splash;  // 0 inactive, 1 thrown off the tyre, 2 side splash
    texture_id texture;
    float count;
    float dig;
    float slip_threshold;
    float slow_angle;
    float fast_angle;
    float slow_speed;
    float fast_speed;
    float size;
    float grow;
    float drag;
    float vscale;
    float randomize;
    uint8_t r, g, b, a;                     // start colour
    int8_t fade_r, fade_g, fade_b, fade_a;  // colour change per step
};

// One ground decal of the terrain's decal_list; later decals draw over
// earlier ones. A decal whose texture failed to load has no image and
// texture 0: it stays in the list and the grid (the editor finds it, the
// save keeps it), and whatever composes the ground skips it.
struct decal {
    const uint8_t* image;  // RGBA from the image cache (soft mode only)
    int image_width;
    int image_height;
    texture_id texture;         // hardware modes, else 0
    texture_id normal_texture;  // terrain shaders only, else 0
    texture_id spec_texture;    // terrain shaders only, else 0
    float x, z;
    float angle;
    float size;
    float aspect;
    float sin_angle, cos_angle;
    // The texture name it was read with, kept so that a decal whose texture
    // failed to load is still saved.
    const char* texture_file;
};

// Order of erode_values.
enum {
    ERODE_DEPTH,
    ERODE_LOWER,
    ERODE_UPPER,
    ERODE_DISPLACEMENT,
    ERODE_RADIUS,
    ERODE_MAX_SLOPE,
    ERODE_OFF_SPEED,
    ERODE_ON_SPEED,
    ERODE_VALUE_COUNT,
};

// A ground type t is row t of the per-type tables below (friction_mu to
// tile_code), not a record of its own.
struct terrain {
    float* heights;                   // V * V, row-major (j * V + i)
    float* node_error;                // node_count
    float* node_error_next;           // node_count, swapped with node_error by the error pass
    texture_id* lowdetail_tex;        // lowdetail_count^2
    uint8_t* shading;                 // V * V * 3, RGB at half intensity
    uint8_t* normal_map;              // V * V * 3, only with terrain_shaders
    uint8_t* shadows;                 // V * V, 0 = fully lit
    uint8_t* tilemap;                 // N * N, each entry below tile_count
    uint8_t* node_open;               // node_count bits
    uint8_t* lowdetail_dirty;         // lowdetail_count^2 bits
    int* block_dirty;                 // (N/64)^2: -1 not built, 0 clean, else the frame_stamp flagged
    growable_array decal_list;        // of decal; data null without a decal file
    growable_array decal_grid[8][8];  // of int, ascending decal indexes per cell
    growable_array decal_merge[2];    // result buffers of the decal query
    texture_id clip_tex[TERRAIN_CLIP_LEVELS][4][4];
    texture_id clip_norm_tex[TERRAIN_CLIP_LEVELS][4][4];
    texture_id clip_spec_tex[TERRAIN_CLIP_LEVELS][4][4];
    texture_id* block_tex;       // (N/64)^2, one allocation with the two below
    texture_id* block_norm_tex;  // inside block_tex's allocation, or null
    texture_id* block_spec_tex;  // inside block_tex's allocation, or null
    int clip_ready[TERRAIN_CLIP_LEVELS][4][4];
    int clip_dirty[TERRAIN_CLIP_LEVELS][4][4];
    int tile_px;
    int tex_mode;              // 0 before a load, else TERRAIN_TEX_*
    unsigned int framebuffer;  // TERRAIN_TEX_FBO only, 0 = none
    int terrain_shaders;
    float world_size;  // 2N * cell_size
    float cell_size;
    float tile_size;  // 2 * cell_size
    float viewer[3];
    float view_dir[3];
    float lod_tolerance;
    float max_height;
    float min_height;
    float friction_mu[TERRAIN_MAX_TILE_TYPES][8];
    float friction_speed[TERRAIN_MAX_TILE_TYPES][8];  // ascending; the first 0 ends the curve
    float roll_values[TERRAIN_MAX_TILE_TYPES][8][2];
    float roll_speed[TERRAIN_MAX_TILE_TYPES][8];  // ascending; the first 0 ends the curve
    roost_kind roost_kinds[TERRAIN_MAX_TILE_TYPES][4];
    float erode_values[TERRAIN_MAX_TILE_TYPES][ERODE_VALUE_COUNT];
    float lowdetail_texel;
    int levels;
    int verts_per_side;
    int viewer_cell[2];
    texture_id tile_tex[TERRAIN_MAX_TILE_TYPES];
    const uint8_t* tile_pixels[TERRAIN_MAX_TILE_TYPES];  // not owned
    int tile_width[TERRAIN_MAX_TILE_TYPES];
    int tile_height[TERRAIN_MAX_TILE_TYPES];
    int tile_code[TERRAIN_MAX_TILE_TYPES];
    int tile_count;
    int ground_polys;
    int ground_work;
    int view_octant;
    int lowdetail_count;
    int height_version;
    float error_pass_max;
    int error_pass_version;
    int error_pass_budget;
    int error_pass_level;
    int error_pass_x;
    int error_pass_z;
    int error_pass_phase;
    int error_pass_row;
    uint8_t staging[TERRAIN_STAGING_BYTES];
    int lowdetail_cursor;
    int frame_stamp;
    int modified;
    int frozen;
};

// Quadtree nodes of a terrain with the given levels: all nodes of a full
// quadtree of levels + 1 tiers.
inline int terrain_node_count(int levels)
{
    int n = 1 << levels;
    return (4 * n * n) / 3;
}

// Puts the record into its empty state (as before the first load). Frees
// nothing: releasing a loaded terrain is terrain_free's job.
void terrain_reset(terrain* t);
