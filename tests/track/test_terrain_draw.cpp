// The terrain mesh of the generated starter track drawn under Mesa: a top
// view shows the ground everywhere (no background through a crack or a
// missing fan piece) from several viewers in every texture mode, the crack
// diagnostic agrees, the view direction culls, the fans come out the same
// through glBegin and through vertex arrays, the texture level of a node
// falls back when its slot is not ready, and the frame stamp wraps. Pictures
// of the track go to pictures/.
#include "starter_gl.h"

#include <climits>
#include <cmath>

namespace {

int background_pixels(const std::vector<uint8_t>& px)
{
    int n = 0;
    for (size_t k = 0; k < px.size(); k += 3)
        n += px[k] == 255 && px[k + 1] == 0 && px[k + 2] == 255;
    return n;
}

class TerrainDraw : public StarterGl {};

struct viewer_case {
    const char* what;
    float x, z;
};

const viewer_case VIEWERS[] = {
    {"centre", 1024.0f, 1024.0f},     {"start line", 1714.8f, 1047.6f},
    {"a corner", 3.0f, 5.0f},         {"off the far corner", 2600.0f, 2300.0f},
    {"off an edge", -400.0f, 900.0f}, {"on a block border", 1536.0f, 512.0f},
};

}  // namespace

TEST_F(TerrainDraw, TopViewShowsGroundEverywhereAndNoCracks)
{
    struct mode_case {
        int mode;
        bool shaders;
    } modes[] = {{TERRAIN_TEX_SOFT, false}, {TERRAIN_TEX_COPY, false}, {TERRAIN_TEX_FBO, true}};
    for (const mode_case& m : modes) {
        if (m.shaders && !starter_gl_environment::shaders)
            continue;
        ASSERT_NO_FATAL_FAILURE(load(m.mode, m.shaders));
        for (const viewer_case& v : VIEWERS) {
            SCOPED_TRACE(testing::Message() << v.what << " in mode " << m.mode);
            place_viewer(v.x, 60.0f, v.z);
            settle();
            std::vector<uint8_t> px = top_view();
            EXPECT_EQ(background_pixels(px), 0);
            crack_found = 0;
            terrain_check_cracks(t.get(), 0, 0, 0);
            EXPECT_EQ(crack_found, 0);
            // Far fewer triangles than the full grid's 2 per cell.
            const int cells = (t->verts_per_side - 1) * (t->verts_per_side - 1);
            EXPECT_GT(t->ground_polys, 1000);
            EXPECT_LT(t->ground_polys, cells / 4);
            if (m.mode == TERRAIN_TEX_SOFT && v.x == 1714.8f)
                save_picture("starter_track_top.png", px, STARTER_WINDOW, STARTER_WINDOW);
        }
    }
}

TEST_F(TerrainDraw, TheCrackDiagnosticFindsAClosedNodeTouchedTwoDepthsFiner)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_SOFT));
    place_viewer(1024.0f, 60.0f, 1024.0f);
    top_view();
    // A closed depth-4 node of an open parent, and beside its children a
    // depth-5 node opened by hand: two depths finer than the node.
    int found = -1;
    for (int j = 0; j < 16 && found < 0; j++)
        for (int i = 0; i < 15 && found < 0; i++)
            if (terrain_node_is_open(t.get(), terrain_node_index(3, i / 2, j / 2)) &&
                !terrain_node_is_open(t.get(), terrain_node_index(4, i, j)) &&
                !terrain_node_is_open(t.get(), terrain_node_index(4, i + 1, j)))
                found = j * 16 + i;
    ASSERT_GE(found, 0);
    crack_found = 0;
    terrain_check_cracks(t.get(), 0, 0, 0);
    ASSERT_EQ(crack_found, 0) << "none before";
    int k = terrain_node_index(5, 2 * (found % 16) + 2, 2 * (found / 16));
    t->node_open[k >> 3] |= uint8_t(1u << (k & 7));
    crack_found = 0;
    terrain_check_cracks(t.get(), 0, 0, 0);
    EXPECT_EQ(crack_found, 1);
    EXPECT_NE(qv_test_read_file(std::getenv("TRUV_LOGFILE")).find("Found a crack!"), std::string::npos);
    crack_found = 0;
}

TEST_F(TerrainDraw, TheViewDirectionCullsWhatLiesBehindTheViewer)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_SOFT));
    place_viewer(1024.0f, 60.0f, 1024.0f, 1.0f, 0.0f, 0.0f);
    settle();
    std::vector<uint8_t> px = top_view();
    auto background = [&](int x, int y) {
        const uint8_t* p = &px[3 * (size_t(y) * STARTER_WINDOW + x)];
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    };
    // A quarter of the terrain width behind the viewer is gone, ahead all
    // is there.
    EXPECT_TRUE(background(STARTER_WINDOW / 8, STARTER_WINDOW / 2));
    EXPECT_FALSE(background(STARTER_WINDOW * 3 / 4, STARTER_WINDOW / 2));
    for (int y = 0; y < STARTER_WINDOW; y += 7)
        for (int x = STARTER_WINDOW / 2 + 2; x < STARTER_WINDOW; x += 7)
            ASSERT_FALSE(background(x, y)) << x << "," << y;
}

TEST_F(TerrainDraw, ImmediateFansDrawWhatTheVertexArraysDraw)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_COPY));
    place_viewer(700.0f, 60.0f, 1300.0f);
    settle();
    std::vector<uint8_t> arrays = top_view();
    const int polys = t->ground_polys;
    g_settings.immediate_mode = 1;
    std::vector<uint8_t> immediate = top_view();
    EXPECT_EQ(t->ground_polys, polys);
    EXPECT_EQ(immediate, arrays);
}

TEST_F(TerrainDraw, NodeTextureLevelFallsBackToCoarserLevelsAndBlocks)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_SOFT));
    place_viewer(1000.0f, 60.0f, 1000.0f);
    settle();
    terrain* tr = t.get();
    const int L = tr->levels;
    // The leaf under the viewer: finest clip level 1 (the default setting).
    const int li = 1000 / 8, lj = 1000 / 8;
    EXPECT_EQ(terrain_node_texture_level(tr, L, li, lj), 1);
    auto slot = [&](int b) -> int& {
        int x0 = terrain_clip_origin(tr->viewer_cell[0], b, L), z0 = terrain_clip_origin(tr->viewer_cell[1], b, L);
        return tr->clip_ready[b][((lj >> b) - z0) & 3][((li >> b) - x0) & 3];
    };
    slot(1) = 0;
    EXPECT_EQ(terrain_node_texture_level(tr, L, li, lj), 2);
    for (int b = 2; b <= 5; b++)
        slot(b) = 0;
    EXPECT_EQ(terrain_node_texture_level(tr, L, li, lj), TERRAIN_BLOCK_LEVEL);
    // A node bigger than a level's texture cannot use that level; far off,
    // outside every window, a node takes its block.
    EXPECT_EQ(terrain_node_texture_level(tr, L - 3, 0, 0), TERRAIN_BLOCK_LEVEL);
    settle();
    g_settings.ground_min_level = 6;
    EXPECT_EQ(terrain_node_texture_level(tr, L, li, lj), TERRAIN_BLOCK_LEVEL);
    std::vector<uint8_t> px = top_view();
    EXPECT_EQ(background_pixels(px), 0);
}

TEST_F(TerrainDraw, FrameStampWrapsToOne)
{
    ASSERT_NO_FATAL_FAILURE(load(TERRAIN_TEX_SOFT));
    place_viewer(1024.0f, 60.0f, 1024.0f);
    t->frame_stamp = INT_MAX - 1;
    top_view();
    EXPECT_EQ(t->frame_stamp, INT_MAX);
    top_view();
    EXPECT_EQ(t->frame_stamp, 1);
}

TEST_F(TerrainDraw, PicturesOfTheStarterTrack)
{
    const float eye[3] = {1690.0f, 52.0f, 960.0f}, at[3] = {1714.8f, 35.0f, 1100.0f};
    struct picture_case {
        int mode;
        bool shaders;
        const char* file;
    } cases[] = {{TERRAIN_TEX_SOFT, false, "starter_track_soft.png"},
                 {TERRAIN_TEX_FBO, false, "starter_track.png"},
                 {TERRAIN_TEX_COPY, true, "starter_track_shaders.png"}};
    for (const picture_case& c : cases) {
        if (c.shaders && !starter_gl_environment::shaders)
            continue;
        ASSERT_NO_FATAL_FAILURE(load(c.mode, c.shaders));
        place_viewer(eye[0], eye[1], eye[2]);
        settle();
        std::vector<uint8_t> px = rider_view(eye, at);
        // Sky above, ground below.
        const uint8_t* low = &px[3 * (size_t(20) * STARTER_WINDOW + STARTER_WINDOW / 2)];
        EXPECT_FALSE(low[0] == 140 && low[1] == 178 && low[2] == 229) << c.file;
        save_picture(c.file, px, STARTER_WINDOW, STARTER_WINDOW);
    }
}
