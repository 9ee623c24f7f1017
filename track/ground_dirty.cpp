/*
 * Finds the ground textures that a changed area touches and marks them for redraw. Areas arrive as
 * cell rectangles, or as a decal whose turned box is first converted from feet to cells. They then
 * go to the blocks and clip tiles, which take the frame stamp, or to the low-detail bits,
 * depending on the entry point and the texture mode. Rectangles may reach beyond the terrain, as
 * block and low-detail indexes are clamped to the border.
 */
#include "track/ground_dirty.h"

#include "core/game_globals.h"

#include <algorithm>
#include <cmath>

namespace {

// Cells a low-detail texture spans; a block spans 128 (64 tiles).
constexpr int LOWDETAIL_CELLS = 384;
constexpr int BLOCK_SHIFT = 7;

inline void stamp(int* entry, int frame_stamp)
{
    if (*entry == 0)
        *entry = frame_stamp;
}

// A decal's corner in cells, truncated toward zero. Values that no int holds
// (a decal far off the terrain) are pulled in first: everything beyond the
// grid clamps onto its border anyway.
inline int cell_of(float feet, float inv_cell)
{
    float c = feet * inv_cell;
    // The negated test catches NaN as well, which must not reach the conversion to int.
    if (!(c > -1.0e9f))
        return -1000000000;
    if (c > 1.0e9f)
        return 1000000000;
    return int(c);
}

void stamp_blocks(terrain* t, int x0, int z0, int x1, int z1)
{
    if (!t->block_dirty || t->levels < 6)
        return;
    // A block is 64 tiles wide, so a terrain of 2^levels tiles has 2^(levels - 6) blocks a side.
    // With 10 levels that is 16, and cell 300 falls in block 300 >> 7 = 2.
    int last = (1 << (t->levels - 6)) - 1;
    int bx0 = std::clamp(x0 >> BLOCK_SHIFT, 0, last);
    int bx1 = std::clamp(x1 >> BLOCK_SHIFT, 0, last);
    int bz0 = std::clamp(z0 >> BLOCK_SHIFT, 0, last);
    int bz1 = std::clamp(z1 >> BLOCK_SHIFT, 0, last);
    for (int bz = bz0; bz <= bz1; bz++)
        for (int bx = bx0; bx <= bx1; bx++)
            stamp(&t->block_dirty[bz * (last + 1) + bx], t->frame_stamp);
}

// Origin of the level-b clip window in level-b texture units: two textures
// on each side of the viewer where the terrain allows.
inline int clip_origin(int viewer_cell, int b, int levels)
{
    int last = (1 << std::max(levels - b, 0)) - 4;
    int origin = ((viewer_cell - (1 << b)) >> (b + 1)) - 1;
    return std::max(std::min(origin, last), 0);
}

void stamp_clip_tiles(terrain* t, int x0, int z0, int x1, int z1)
{
    for (int b = std::max(g_settings.ground_min_level, 0); b < TERRAIN_CLIP_LEVELS; b++) {
        int span = 2 << b;
        int wx = clip_origin(t->viewer_cell[0], b, t->levels);
        int wz = clip_origin(t->viewer_cell[1], b, t->levels);
        for (int r = 0; r < 4; r++) {
            int first_z = (wz + r) * span;
            // Both ends count as touching, so a change exactly on a border flags the tiles on both
            // sides of it.
            if (z1 < first_z || z0 > first_z + span)
                continue;
            for (int c = 0; c < 4; c++) {
                int first_x = (wx + c) * span;
                if (x1 >= first_x && x0 <= first_x + span)
                    stamp(&t->clip_dirty[b][r][c], t->frame_stamp);
            }
        }
    }
}

void stamp_soft(terrain* t, int x0, int z0, int x1, int z1)
{
    stamp_blocks(t, x0, z0, x1, z1);
    stamp_clip_tiles(t, x0, z0, x1, z1);
}

void flag_lowdetail(terrain* t, int x0, int z0, int x1, int z1)
{
    int count = t->lowdetail_count;
    if (!t->lowdetail_dirty || count <= 0)
        return;
    int last = count - 1;
    // Cells past the last full span belong to the last texture, hence the clamp.
    int cx0 = std::clamp(std::max(x0, 0) / LOWDETAIL_CELLS, 0, last);
    int cx1 = std::clamp(std::max(x1, 0) / LOWDETAIL_CELLS, 0, last);
    int cz0 = std::clamp(std::max(z0, 0) / LOWDETAIL_CELLS, 0, last);
    int cz1 = std::clamp(std::max(z1, 0) / LOWDETAIL_CELLS, 0, last);
    for (int r = cz0; r <= cz1; r++)
        for (int k = cx0; k <= cx1; k++) {
            // Row by row: with 6 textures a side, row 1 and column 4 give bit 10, which is bit 2
            // of byte 1.
            int bit = r * count + k;
            t->lowdetail_dirty[bit >> 3] |= uint8_t(1u << (bit & 7));
        }
}

}  // namespace

void ground_mark_dirty(terrain* t, int x0, int z0, int x1, int z1)
{
    if (t->tex_mode == TERRAIN_TEX_SOFT)
        stamp_soft(t, x0, z0, x1, z1);
    else if (t->tex_mode == TERRAIN_TEX_COPY || t->tex_mode == TERRAIN_TEX_FBO)
        flag_lowdetail(t, x0, z0, x1, z1);
}

void ground_mark_textures(terrain* t, int x0, int z0, int x1, int z1)
{
    stamp_soft(t, x0, z0, x1, z1);
}

// Reads the decal's record, so it must be called while the record still holds the place to be
// flagged. A decal at x = 100 with size 20, aspect 1 and angle 0 covers 90 to 110 feet, cells 45
// to 55 when a cell is 2 feet.
void ground_mark_decal_dirty(terrain* t, int index)
{
    const decal* d = static_cast<const decal*>(truv_array_at(&t->decal_list, index));
    float ex = std::fabs(d->aspect * d->size * d->cos_angle * 0.5f) + std::fabs(d->size * d->sin_angle * 0.5f);
    float ez = std::fabs(d->aspect * d->size * -d->sin_angle * 0.5f) + std::fabs(d->size * d->cos_angle * 0.5f);
    float inv = 1.0f / t->cell_size;
    stamp_soft(t, cell_of(d->x - ex, inv), cell_of(d->z - ez, inv), cell_of(d->x + ex, inv), cell_of(d->z + ez, inv));
}
