// Tile-map painting on an in-memory terrain: the tiles under the stroke take
// the chosen ground or one of its variants, the neighbours take the
// transition tile whose corners match, a missing transition leaves a
// neighbour as it was, and a frozen terrain keeps its tiles yet is relit.
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "editor/ed_tile.h"
#include "ground_picture.h"
#include "tests/core/generated_data.h"
#include "tests/track/grid_terrain.h"
#include "track/tile_types.h"
#include "track/track_lighting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const int PXPZ = 1, NXPZ = 2, PXNZ = 4, NXNZ = 8;

class EdTile : public ::testing::Test {
protected:
    // Levels 3: 8 x 8 tiles of 2 x 2 one-foot cells; tile (tx, tz) has its
    // centre at vertex (2tx + 1, 2tz + 1).
    grid_terrain g{3, 1.0f};
    terrain* t = g.t.get();

    void SetUp() override
    {
        g_settings.ground_min_level = 0;
        track_lighting_defaults();
        ed_state = ed_state_record{};
        ed_state.terr = t;
        std::srand(7);
        // 0 dirt, 1 grass, 2 sand; 3 dirt showing sand at its low-x corners,
        // 4 a second look of the sand, 5 dirt showing sand at its high-x
        // corners. Dirt with sand along one z side is missing.
        set_types({{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {0, 2, NXNZ | NXPZ}, {2, 2, 0}, {0, 2, PXNZ | PXPZ}});
    }

    void TearDown() override { ed_state = ed_state_record{}; }

    struct code {
        int a, b, mask;
    };
    void set_types(const std::vector<code>& types)
    {
        t->tile_count = int(types.size());
        for (size_t k = 0; k < types.size(); k++)
            t->tile_code[k] = terrain_tile_code(types[k].a, types[k].b, types[k].mask);
    }

    int n() const { return 1 << t->levels; }
    uint8_t& tile(int tx, int tz) { return t->tilemap[tz * n() + tx]; }
    void fill(int type) { std::fill(g.tilemap.begin(), g.tilemap.end(), uint8_t(type)); }
    std::vector<uint8_t> map() const { return g.tilemap; }

    // Paints a disc around the centre of tile (tx, tz).
    void paint_at(int tx, int tz, int type, float radius = 0.4f)
    {
        ed_tile_slider.value = type;
        float x = float(2 * tx + 1) * t->cell_size, z = float(2 * tz + 1) * t->cell_size;
        ed_tile_paint(x, z, x, z, radius);
    }

    // The ground shown at one corner of a tile.
    int corner(int tx, int tz, int bit)
    {
        int c = t->tile_code[tile(tx, tz)];
        return (c & 255 & bit) ? (c >> 8) & 255 : c >> 16;
    }

    // Wherever two tiles meet, the corners they share show one ground.
    int seam_faults()
    {
        int faults = 0;
        for (int tz = 0; tz < n(); tz++)
            for (int tx = 0; tx < n(); tx++) {
                if (tx + 1 < n())
                    faults += corner(tx, tz, PXNZ) != corner(tx + 1, tz, NXNZ) ||
                              corner(tx, tz, PXPZ) != corner(tx + 1, tz, NXPZ);
                if (tz + 1 < n())
                    faults += corner(tx, tz, NXPZ) != corner(tx, tz + 1, NXNZ) ||
                              corner(tx, tz, PXPZ) != corner(tx, tz + 1, PXNZ);
            }
        return faults;
    }
};

TEST_F(EdTile, PaintingNextToPlainGroundPicksTheTransitions)
{
    fill(0);
    paint_at(3, 3, 2);
    EXPECT_TRUE(tile(3, 3) == 2 || tile(3, 3) == 4) << "sand or its second look";
    EXPECT_EQ(t->modified, 1);
    struct neighbour_case {
        const char* what;
        int tx, tz, type;
    } cases[] = {
        {"the right neighbour shows sand at its low-x corners", 4, 3, 3},
        {"the left neighbour at its high-x corners", 2, 3, 5},
        {"no tile shows sand along one z side: the tile above stays", 3, 2, 0},
        {"and the one below", 3, 4, 0},
        {"no single-corner transitions: the diagonals stay", 2, 2, 0},
        {"", 4, 2, 0},
        {"", 2, 4, 0},
        {"", 4, 4, 0},
        {"beyond the neighbours nothing changes", 5, 3, 0},
    };
    for (const neighbour_case& c : cases)
        EXPECT_EQ(tile(c.tx, c.tz), c.type) << c.what << " (" << c.tx << ", " << c.tz << ")";

    // Painting the same again leaves the neighbours as they are.
    std::vector<uint8_t> before = map();
    before[3 * n() + 3] = 0;
    paint_at(3, 3, 2);
    std::vector<uint8_t> after = map();
    after[3 * n() + 3] = 0;
    EXPECT_EQ(after, before);
}

TEST_F(EdTile, TheVariantsOfAGroundAreChosenAtRandom)
{
    fill(1);
    std::map<int, int> chosen;
    for (int round = 0; round < 4; round++)
        for (int tz = 0; tz < n(); tz++)
            for (int tx = 0; tx < n(); tx++) {
                paint_at(tx, tz, 2);
                chosen[tile(tx, tz)]++;
            }
    EXPECT_EQ(chosen.size(), 2u);
    EXPECT_GT(chosen[2], 80) << "of 256";
    EXPECT_GT(chosen[4], 80);
    // A ground without variants is laid as it is.
    paint_at(3, 3, 1);
    EXPECT_EQ(tile(3, 3), 1);
}

TEST_F(EdTile, TheStrokeIsACapsule)
{
    struct stroke_case {
        const char* what;
        float x0, z0, x1, z1, radius;
        std::vector<int> painted;  // tz * 8 + tx
    } cases[] = {
        {"a line along a row of tile centres", 1, 9, 15, 9, 1.0f, {32, 33, 34, 35, 36, 37, 38, 39}},
        {"a dot smaller than half a cell hits the centre it covers", 7.2f, 6.9f, 7.2f, 6.9f, 0.4f, {27}},
        {"a dot between centres hits none", 8, 8, 8, 8, 0.9f, {}},
        {"a slanted line", 1, 1, 7, 7, 0.5f, {0, 9, 18, 27}},
        {"clamped at the edge of the map", -5, 1, 1, 1, 0.5f, {0}},
        {"the last row and column of tiles can be painted", 15, 15, 15, 15, 0.5f, {63}},
        {"and from beyond the far edge", 20, 13, 14, 13, 0.5f, {55}},
        {"wholly outside", 40, 40, 50, 50, 2.0f, {}},
    };
    set_types({{0, 0, 0}, {1, 1, 0}});
    for (const stroke_case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(0);
        ed_tile_slider.value = 1;
        ed_tile_paint(c.x0, c.z0, c.x1, c.z1, c.radius);
        std::vector<int> painted;
        for (int k = 0; k < n() * n(); k++)
            if (g.tilemap[k] == 1)
                painted.push_back(k);
        EXPECT_EQ(painted, c.painted);
    }
}

TEST_F(EdTile, AFrozenTerrainKeepsItsTilesYetIsRelit)
{
    fill(0);
    std::fill(g.shading.begin(), g.shading.end(), 0);
    t->frozen = 1;
    ed_tile_slider.value = 2;
    ed_tile_paint(5, 5, 9, 5, 1.5f);
    EXPECT_EQ(map(), std::vector<uint8_t>(g.tilemap.size(), 0));
    EXPECT_EQ(t->modified, 0);
    // Relit: the rectangle of cells round the stroke, floor(3.5)..ceil(10.5)
    // by floor(3.5)..ceil(6.5), and nothing else.
    for (int j = 0; j < g.v(); j++)
        for (int i = 0; i < g.v(); i++) {
            bool inside = i >= 3 && i <= 11 && j >= 3 && j <= 7;
            EXPECT_EQ(g.shade(i, j)[0] != 0, inside) << i << ", " << j;
        }
}

TEST_F(EdTile, FixCornersAloneReadsClampedAndStoresInTheMap)
{
    struct fix_case {
        const char* what;
        int x, z, type, mask;
        int at_x, at_z, before, after;
    } cases[] = {
        {"the wanted pattern exists", 2, 2, 2, NXNZ | NXPZ, 2, 2, 0, 3},
        {"it does not", 2, 2, 2, NXNZ | PXNZ, 2, 2, 0, 0},
        {"the corners show it already", 2, 2, 2, NXNZ | NXPZ, 2, 2, 3, 3},
        {"a plain tile of the type asks nothing", 2, 2, 2, 15, 2, 2, 4, 4},
        {"turning a transition back", 2, 2, 0, NXNZ | NXPZ, 2, 2, 3, 0},
        {"off the map: the edge tile is read, nothing stored", -1, 2, 2, PXNZ | PXPZ, 0, 2, 0, 0},
    };
    for (const fix_case& c : cases) {
        SCOPED_TRACE(c.what);
        fill(0);
        tile(c.at_x, c.at_z) = uint8_t(c.before);
        t->modified = 0;
        ed_tile_fix_corners(t, c.x, c.z, c.type, c.mask);
        EXPECT_EQ(tile(c.at_x, c.at_z), c.after);
        EXPECT_EQ(t->modified, c.before != c.after ? 1 : 0);
    }
}

// A session with every edge tile between grass and sand: strokes of sand,
// then grass painted back over part of them. The seams stay clean all the
// way; a picture for a person to look at.
TEST_F(EdTile, ASessionWithEveryTransitionKeepsCleanSeams)
{
    grid_terrain big{5, 2.0f};
    terrain* b = big.t.get();
    ed_state.terr = b;
    t = b;
    std::vector<code> types = {{0, 0, 0}, {1, 1, 0}};
    for (int mask = 1; mask < 15; mask++)
        types.push_back({0, 1, mask});
    set_types(types);
    std::fill(big.tilemap.begin(), big.tilemap.end(), 0);
    struct stroke {
        int type;
        float x0, z0, x1, z1, radius;
    } strokes[] = {
        {1, 10, 20, 100, 40, 6}, {1, 30, 90, 60, 20, 4},   {1, 80, 100, 110, 100, 9},
        {0, 40, 30, 70, 34, 3},  {0, 90, 100, 90, 100, 4}, {1, 5, 120, 5, 120, 3},
    };
    for (const stroke& s : strokes) {
        ed_tile_slider.value = s.type;
        ed_tile_paint(s.x0, s.z0, s.x1, s.z1, s.radius);
        EXPECT_EQ(seam_faults(), 0) << "after the stroke from " << s.x0 << ", " << s.z0;
    }
    int edges = 0;
    for (uint8_t v : big.tilemap)
        edges += v >= 2;
    EXPECT_GT(edges, 40);
    ground_picture p(b, 512);
    const unsigned char colours[][3] = {{70, 110, 50}, {204, 184, 136}};
    p.tiles(b, colours, 2);
    EXPECT_TRUE(p.save("editor_tile_session.png"));
}

// The generated starter track's ground types: sand painted into its grass
// and grass painted back always finds the edge tile it needs.
TEST_F(EdTile, TheStarterTracksSandMeetsItsGrassCleanly)
{
    install_generated_data();
    grid_terrain starter{5, 4.0f};
    t = starter.t.get();
    ed_state.terr = t;
    stream* s = fs_open("@starter/tileinfo", "rb");
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(terrain_read_tileinfo(t, s), 1);
    fs_close(s);
    ASSERT_GE(t->tile_count, 3);
    const int GRASS = 1, SAND = 2;
    std::fill(starter.tilemap.begin(), starter.tilemap.end(), GRASS);
    struct stroke {
        int type;
        float x0, z0, x1, z1, radius;
    } strokes[] = {
        {SAND, 40, 40, 200, 60, 14},   {SAND, 100, 200, 60, 120, 9}, {GRASS, 90, 30, 120, 80, 8},
        {SAND, 220, 220, 220, 220, 5}, {GRASS, 50, 130, 80, 160, 6},
    };
    for (const stroke& k : strokes) {
        ed_tile_slider.value = k.type;
        ed_tile_paint(k.x0, k.z0, k.x1, k.z1, k.radius);
        EXPECT_EQ(seam_faults(), 0) << "after the stroke from " << k.x0 << ", " << k.z0;
    }
    int sand = 0, edges = 0;
    for (uint8_t v : starter.tilemap) {
        int code = t->tile_code[v];
        sand += code == terrain_tile_code(SAND, SAND, 0);
        edges += (code >> 16) == GRASS && ((code >> 8) & 255) == SAND && (code & 255) != 0;
    }
    EXPECT_GT(sand, 30);
    EXPECT_GT(edges, 30);
}

}  // namespace
