// Dirty marking in each ground texture mode: which stamps and bits a changed
// rectangle or a decal leaves.
#include "core/game_globals.h"
#include "grid_terrain.h"
#include "track/ground_dirty.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Levels 8, cells of 1 ft: 512 cells a side, 4 x 4 blocks of 128 cells.
struct marked {
    grid_terrain g;
    explicit marked(int mode) : g(8, 1.0f, mode) { g_settings.ground_min_level = 0; }
    terrain* t() { return g.t.get(); }
    int block(int bx, int bz) { return g.block_dirty[bz * 4 + bx]; }
    int clip(int b, int r, int c) { return g.t->clip_dirty[b][r][c]; }
    bool lowdetail(int k) { return (g.lowdetail_dirty[k >> 3] >> (k & 7)) & 1; }
    int clip_stamps()
    {
        int n = 0;
        for (auto& level : g.t->clip_dirty)
            for (auto& row : level)
                for (int s : row)
                    n += s != 0;
        return n;
    }
    int block_stamps()
    {
        int n = 0;
        for (int s : g.block_dirty)
            n += s > 0;
        return n;
    }
};

void add_decal(terrain* t, float x, float z, float size, float angle)
{
    decal d{};
    d.x = x;
    d.z = z;
    d.size = size;
    d.aspect = 1.0f;
    d.angle = angle;
    d.sin_angle = std::sin(angle);
    d.cos_angle = std::cos(angle);
    truv_array_append(&t->decal_list, &d);
}

}  // namespace

TEST(GroundDirty, SoftModeStampsBlocksAndTouchingClipTiles)
{
    marked m(TERRAIN_TEX_SOFT);
    m.g.block_dirty[2] = -1;  // block (2, 0) not built yet
    m.g.block_dirty[1] = 3;   // block (1, 0) flagged earlier
    ground_mark_dirty(m.t(), 2, 2, 300, 2);
    EXPECT_EQ(m.block(0, 0), 7);
    EXPECT_EQ(m.block(1, 0), 3) << "keeps the stamp of its first flagging";
    EXPECT_EQ(m.block(2, 0), -1) << "a block not built yet stays so";
    EXPECT_EQ(m.block(3, 0), 0);
    EXPECT_EQ(m.block(0, 1), 0);

    // Viewer at cell (0, 0): every window sits at the origin. Row 2 touches
    // the border of the level-0 tiles of rows 0 and 1 (cells 0..2, 2..4).
    EXPECT_EQ(m.clip(0, 0, 0), 7);
    EXPECT_EQ(m.clip(0, 1, 0), 7) << "touching the border stamps both";
    EXPECT_EQ(m.clip(0, 2, 0), 0);
    EXPECT_EQ(m.clip(5, 0, 3), 7) << "the coarsest window reaches cell 256";
    EXPECT_EQ(m.clip(5, 1, 0), 0);
}

TEST(GroundDirty, ClipWindowsFollowTheViewerAndTheFinestLevelSetting)
{
    marked m(TERRAIN_TEX_SOFT);
    m.t()->viewer_cell[0] = 100;
    m.t()->viewer_cell[1] = 100;
    // Level 0 window origin ((100 - 1) >> 1) - 1 = 48: tiles cover cells 96..104.
    ground_mark_dirty(m.t(), 97, 97, 97, 97);
    EXPECT_EQ(m.clip(0, 0, 0), 7);
    EXPECT_EQ(m.clip(0, 0, 1), 0);
    EXPECT_EQ(m.clip(0, 1, 1), 0);

    marked coarse(TERRAIN_TEX_SOFT);
    g_settings.ground_min_level = 3;
    ground_mark_dirty(coarse.t(), 0, 0, 511, 511);
    for (int b = 0; b < 6; b++)
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++)
                EXPECT_EQ(coarse.clip(b, r, c), b >= 3 ? 7 : 0) << b;
    EXPECT_EQ(coarse.block_stamps(), 16);
    g_settings.ground_min_level = 0;
}

TEST(GroundDirty, GlModesFlagOnlyLowDetailTextures)
{
    for (int mode : {TERRAIN_TEX_COPY, TERRAIN_TEX_FBO}) {
        SCOPED_TRACE(mode);
        marked m(mode);
        ASSERT_EQ(m.t()->lowdetail_count, 2);
        ground_mark_dirty(m.t(), -40, 384, 383, 390);
        EXPECT_FALSE(m.lowdetail(0));
        EXPECT_FALSE(m.lowdetail(1));
        EXPECT_TRUE(m.lowdetail(2)) << "a negative coordinate counts as 0";
        EXPECT_FALSE(m.lowdetail(3));
        EXPECT_EQ(m.clip_stamps(), 0);
        EXPECT_EQ(m.block_stamps(), 0);

        ground_mark_dirty(m.t(), 383, 383, 384, 384);
        for (int k = 0; k < 4; k++)
            EXPECT_TRUE(m.lowdetail(k)) << k;

        // Decals go into the blocks and clip tiles in every mode.
        add_decal(m.t(), 200.0f, 20.0f, 4.0f, 0.5f);
        ground_mark_decal_dirty(m.t(), 0);
        EXPECT_EQ(m.block(1, 0), 7);
        EXPECT_EQ(m.block_stamps(), 1);
        EXPECT_EQ(m.clip(5, 0, 3), 7);
        EXPECT_EQ(m.clip(0, 0, 0), 0);
    }
}

TEST(GroundDirty, DecalRectangleInCellsAroundItsTurnedBox)
{
    marked m(TERRAIN_TEX_SOFT);
    // 40 x 40 ft turned by 45 degrees: half-extent 28.3 ft, cells 99 .. 156
    // by -28 (truncated to 0 .. ) 28: blocks (0, 0) and (1, 0).
    add_decal(m.t(), 128.0f, 0.0f, 40.0f, float(M_PI / 4));
    ground_mark_decal_dirty(m.t(), 0);
    EXPECT_EQ(m.block(0, 0), 7);
    EXPECT_EQ(m.block(1, 0), 7);
    EXPECT_EQ(m.block(2, 0), 0);
    EXPECT_EQ(m.block(0, 1), 0);

    marked none(0);
    add_decal(none.t(), 128.0f, 0.0f, 40.0f, 0.0f);
    ground_mark_dirty(none.t(), 0, 0, 511, 511);
    EXPECT_EQ(none.block_stamps() + none.clip_stamps(), 0) << "no textures before a load";
}
