// Terrain point queries against values worked out by hand on a 5 x 5 grid.
#include "track/terrain_query.h"
#include "track_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Vertices per side. The cells are 2 units wide, so vertex (i,j) lies at x = 2i, z = 2j and the
// grid spans 0 to 8 on both axes.
constexpr int V = SMALL_V;
constexpr float INF = std::numeric_limits<float>::infinity();
const float NaN = std::nanf("");

// Owns the heights the terrain reads in place: set() runs after the setup in the constructor, and
// the queries still have to see the new values. The vector must therefore never be resized.
struct small_terrain {
    std::unique_ptr<terrain> t{new terrain};
    std::vector<float> heights = std::vector<float>(V * V, 0.0f);
    uint8_t tiles[4] = {0, 1, 2, 3};

    small_terrain() { small_terrain_setup(t.get(), heights.data(), tiles); }
    // Rows run along z: vertex (1,0) is element 1 and vertex (0,1) is element 5.
    void set(int i, int j, float h) { heights[j * V + i] = h; }
};

// A bumpy grid: H(1,0) = 4, H(1,1) = 8, the corners (4,0) = 6 and (4,4) = 10.
small_terrain bumpy()
{
    small_terrain s;
    s.set(1, 0, 4.0f);
    s.set(1, 1, 8.0f);
    s.set(4, 0, 6.0f);
    s.set(4, 4, 10.0f);
    return s;
}

// The expected normal is not of unit length but scaled by the squared cell size: y is 4, and a
// slope of a along x gives x = -4a.
struct point_case {
    const char* what;
    float x, z;
    float height;
    float normal[3];
};

}  // namespace

TEST(TerrainQuery, HeightsAndNormalsByHand)
{
    small_terrain s = bumpy();
    // In the first row the triangle has heights 0, 4 and 8. At 0.75 and 0.25 of the cell that
    // makes 4 * 0.75 + 4 * 0.25 = 4, and both slopes are 2, hence -8. At x = 8 the point counts as
    // outside in x, so only the slope along z is left: 6 down to 0 over 2 units is -3, hence 12. A
    // NaN point gets the height of corner (0,0) with a level normal, not the slope of the cell
    // there.
    const point_case cases[] = {
        // Cell (0,0), split from (0,0) to (1,1).
        {"even cell, triangle at (i+1,j)", 1.5f, 0.5f, 4.0f, {-8, 4, -8}},
        {"even cell, triangle at (i,j+1)", 0.5f, 1.5f, 2.0f, {-16, 4, 0}},
        {"even cell, on the diagonal", 1.0f, 1.0f, 4.0f, {-8, 4, -8}},
        // Cell (1,0), split from (2,0) to (1,1).
        {"odd cell, triangle at (i,j)", 2.5f, 0.5f, 4.0f, {8, 4, -8}},
        {"odd cell, triangle at (i+1,j+1)", 3.5f, 1.5f, 2.0f, {16, 4, 0}},
        {"on a vertex, normal of the first triangle", 2.0f, 2.0f, 8.0f, {16, 4, 0}},
        // Outside: the edge profile continues flat outward.
        {"below z = 0, between two edge vertices", 3.0f, -3.0f, 2.0f, {8, 4, 0}},
        {"below z = 0, on an edge vertex", 2.0f, -7.0f, 4.0f, {8, 4, 0}},
        {"beyond the far corner", 20.0f, 30.0f, 10.0f, {0, 4, 0}},
        {"at x = world size", 8.0f, 0.0f, 6.0f, {0, 4, 12}},
        {"infinitely far", INF, INF, 10.0f, {0, 4, 0}},
        {"far off across a corner", 1e30f, -1e30f, 6.0f, {0, 4, 0}},
        {"not a number", NaN, NaN, 0.0f, {0, 4, 0}},
    };
    for (const point_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FLOAT_EQ(terrain_height_at(s.t.get(), c.x, c.z), c.height);
        float n[3];
        terrain_normal_at(s.t.get(), c.x, c.z, n);
        // Adding 0.0f turns a component of -0.0 into +0.0.
        for (int k = 0; k < 3; k++)
            EXPECT_FLOAT_EQ(n[k] + 0.0f, c.normal[k]) << "component " << k;
    }
}

TEST(TerrainQuery, PlaneIsExactInEveryCellAndTriangle)
{
    // y = 0.5 x - 0.25 z + 3
    small_terrain s;
    for (int j = 0; j < V; j++)
        for (int i = 0; i < V; i++)
            s.set(i, j, 0.5f * float(2 * i) - 0.25f * float(2 * j) + 3.0f);
    // The first four offsets put points on both sides of either diagonal, so each triangle is hit
    // whichever way its cell is split; the last lies on both diagonals.
    const float offsets[][2] = {{0.25f, 0.5f}, {0.75f, 0.5f}, {0.5f, 0.25f}, {0.5f, 0.75f}, {0.5f, 0.5f}};
    for (int cj = 0; cj < 4; cj++)
        for (int ci = 0; ci < 4; ci++)
            for (const auto& o : offsets) {
                float x = 2.0f * (float(ci) + o[0]);
                float z = 2.0f * (float(cj) + o[1]);
                SCOPED_TRACE(testing::Message() << "x " << x << " z " << z);
                EXPECT_NEAR(terrain_height_at(s.t.get(), x, z), 0.5f * x - 0.25f * z + 3.0f, 1e-5);
                float n[3];
                terrain_normal_at(s.t.get(), x, z, n);
                EXPECT_NEAR(n[0], -2.0f, 1e-5);  // cell^2 * -a
                EXPECT_FLOAT_EQ(n[1], 4.0f);
                EXPECT_NEAR(n[2], 1.0f, 1e-5);  // cell^2 * -b
            }
}

TEST(TerrainQuery, VertexNormal)
{
    small_terrain flat;
    float n[3];
    terrain_vertex_normal(flat.t.get(), 2, 2, n);
    EXPECT_FLOAT_EQ(n[0] + 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(n[1], 1.0f);
    EXPECT_FLOAT_EQ(n[2] + 0.0f, 0.0f);

    // A ramp rising 1 per vertex along x. Inside, the unit normal of the
    // plane; on the low border the missing column repeats the border height,
    // so four of the eight triangles there are level.
    small_terrain ramp;
    for (int j = 0; j < V; j++)
        for (int i = 0; i < V; i++)
            ramp.set(i, j, float(i));
    terrain_vertex_normal(ramp.t.get(), 2, 2, n);
    // A rise of 1 over a cell of 2 is a slope of 0.5, so the normal is (-1, 2, 0) divided by the
    // square root of 5.
    float len = std::sqrt(1.0f + 4.0f);
    EXPECT_NEAR(n[0], -1.0f / len, 1e-6);
    EXPECT_NEAR(n[1], 2.0f / len, 1e-6);
    EXPECT_NEAR(n[2], 0.0f, 1e-6);

    terrain_vertex_normal(ramp.t.get(), 0, 2, n);
    // Four unit normals (0, 1, 0) and four of the ramp are added without weights and the sum is
    // normalised, about (-0.230, 0.973, 0). Weighting by area would give -0.243 for x instead.
    float sx = -4.0f / std::sqrt(5.0f);
    float sy = 4.0f + 8.0f / std::sqrt(5.0f);
    float sl = std::sqrt(sx * sx + sy * sy);
    EXPECT_NEAR(n[0], sx / sl, 1e-6);
    EXPECT_NEAR(n[1], sy / sl, 1e-6);
    EXPECT_NEAR(n[2], 0.0f, 1e-6);
}

TEST(TerrainQuery, TileAt)
{
    small_terrain s;
    // A tile covers 4 x 4 units, two tiles a side, and row 1 starts with tile 2. Points outside
    // take the nearest border tile: (100, 5) is column 1, row 1, so tile 3.
    const struct {
        float x, z;
        int tile;
    } cases[] = {
        {0.0f, 0.0f, 0},  {3.9f, 3.9f, 0},    {4.0f, 0.0f, 1}, {8.0f, 0.0f, 1}, {100.0f, 5.0f, 3},
        {-1.0f, 5.0f, 2}, {-1e30f, 1e30f, 2}, {NaN, NaN, 0},   {INF, -INF, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terrain_tile_at(s.t.get(), c.x, c.z), c.tile) << c.x << " " << c.z;
}

TEST(TerrainRecord, EmptyState)
{
    std::unique_ptr<terrain> t(new terrain);
    terrain_reset(t.get());
    EXPECT_EQ(t->heights, nullptr);
    EXPECT_EQ(t->decal_list.data, nullptr);
    EXPECT_EQ(t->viewer_cell[0], -1000000);
    EXPECT_EQ(t->viewer_cell[1], -1000000);
    EXPECT_EQ(t->tile_px, 128);
    EXPECT_EQ(t->tex_mode, 0);
    EXPECT_EQ(t->frame_stamp, 0);
    // Levels of 1, 4, 16 and so on up to 64 * 64 nodes add up to 5461; the integer division of
    // 16384 by 3 drops the remainder of 1.
    EXPECT_EQ(terrain_node_count(6), 4 * 64 * 64 / 3);
}
