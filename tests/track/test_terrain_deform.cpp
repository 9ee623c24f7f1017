// Deformation and relighting on small terrains built in memory, lit by a sun
// straight above.
#include "core/game_globals.h"
#include "grid_terrain.h"
#include "track/terrain_deform.h"
#include "track/track_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
const float NaN = std::nanf("");
// What relighting never writes with this lighting: marks vertices left alone.
constexpr uint8_t UNLIT = 1;

// Tests here share the global settings and lighting, so SetUp puts both back before every test.
// The cells are 2 units wide, so a world position of 40 is vertex 20 and a radius of 6 is 3 cells.
class TerrainDeform : public ::testing::Test {
protected:
    grid_terrain g{7, 2.0f};
    // Borrowed from g, which must be declared first because members are initialised in declaration
    // order.
    terrain* t = g.t.get();

    void SetUp() override
    {
        g_settings.ground_min_level = 0;
        // The lighting is cleared as a whole first, since one test changes its colours and they
        // would otherwise carry over into the next.
        track_lighting = {};
        track_lighting.sun_vector[1] = 1.0f;
        for (int k = 0; k < 3; k++) {
            track_lighting.sun_color[k] = 1.0f;
            track_lighting.ambient[k] = 0.2f;
        }
        std::fill(g.shading.begin(), g.shading.end(), UNLIT);
        t->max_height = 0.0f;
        t->min_height = 0.0f;
    }

    // Vertices whose height differs from 0, as (i, j, height).
    struct changed {
        int i, j;
        float h;
    };
    // The comparison with 0 is exact, so a vertex inside the square whose falloff weight is 0 is
    // not listed. It only tells what moved while the ground started out flat at 0.
    std::vector<changed> changed_heights()
    {
        std::vector<changed> out;
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++)
                if (g.h(i, j) != 0.0f)
                    out.push_back({i, j, g.h(i, j)});
        return out;
    }

    // The rectangle of relit vertices, or false when none is.
    bool relit_rect(int* x0, int* z0, int* x1, int* z1)
    {
        *x0 = *z0 = 1 << 30;
        *x1 = *z1 = -1;
        // Only the first channel is looked at. The bounds start inverted, so the first relit
        // vertex sets all four.
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++)
                if (g.shade(i, j)[0] != UNLIT) {
                    *x0 = std::min(*x0, i);
                    *z0 = std::min(*z0, j);
                    *x1 = std::max(*x1, i);
                    *z1 = std::max(*z1, j);
                }
        // With nothing relit, x1 is still -1 and the outputs hold the starting bounds, not a
        // rectangle, so callers check the result before using them.
        return *x1 >= 0;
    }
};

// Expected falloff, with distance and radius both in cells: 1 at the centre, 0 at the radius, flat
// at both ends. For d = 1 and rc = 3, u is 1/3 and the weight is 2/27 - 1/3 + 1, about 0.741.
float smooth_weight(double d, double rc)
{
    if (d > rc)
        return 0.0f;
    double u = d / rc;
    return float(2 * u * u * u - 3 * u * u + 1);
}

}  // namespace

// These inputs must leave no trace, not even a new height version. That is stricter than a radius
// of 0, which moves nothing but still counts as a change.
TEST_F(TerrainDeform, NothingAtAllWithoutAnAmountOrWithNonFiniteInput)
{
    struct nothing_case {
        const char* what;
        float x, z, amount;
    } cases[] = {
        {"amount 0", 20.0f, 20.0f, 0.0f},
        {"negative zero", 20.0f, 20.0f, -0.0f},
        {"amount not a number", 20.0f, 20.0f, NaN},
        {"infinite amount", 20.0f, 20.0f, INF},
        {"centre x not a number", NaN, 20.0f, 1.0f},
        {"infinite centre z", 20.0f, -INF, 1.0f},
    };
    // All cases run on the same terrain, so a change let through by one also fails those after it.
    for (const nothing_case& c : cases) {
        SCOPED_TRACE(c.what);
        terrain_deform(t, c.x, c.z, 8.0f, c.amount);
        EXPECT_TRUE(changed_heights().empty());
        int x0, z0, x1, z1;
        EXPECT_FALSE(relit_rect(&x0, &z0, &x1, &z1));
        EXPECT_EQ(t->height_version, 1);
        EXPECT_EQ(t->modified, 0);
        for (int b : g.block_dirty)
            EXPECT_EQ(b, 0);
    }
}

TEST_F(TerrainDeform, BumpFollowsTheSmoothFalloffAndRelightsAroundIt)
{
    // Centre at vertex (20, 30), radius 3 cells.
    terrain_deform(t, 40.0f, 60.0f, 6.0f, 2.0f);
    EXPECT_FLOAT_EQ(g.h(20, 30), 2.0f) << "the centre gets the full amount";
    EXPECT_EQ(g.h(23, 30), 0.0f) << "the vertex at the radius gets weight 0";
    EXPECT_EQ(g.h(20, 27), 0.0f);
    for (const changed& c : changed_heights()) {
        // Measured in cells from the centre vertex, like the radius of 3.
        double d = std::hypot(c.i - 20.0, c.j - 30.0);
        EXPECT_LT(d, 3.0) << c.i << "," << c.j;
        EXPECT_NEAR(c.h, 2.0f * smooth_weight(d, 3.0), 1e-6) << c.i << "," << c.j;
    }
    // The offsets with i * i + j * j below 9 number 25; the four vertices at exactly 3 cells have
    // weight 0 and stay at 0.
    EXPECT_EQ(changed_heights().size(), 25u) << "every vertex closer than the radius moves";
    EXPECT_EQ(t->modified, 1);
    EXPECT_EQ(t->height_version, 2);
    EXPECT_FLOAT_EQ(t->max_height, 2.0f) << "the range widens upward";
    EXPECT_EQ(t->min_height, 0.0f);

    // Square of n = 6 vertices from 18 to 23, widened by one: 17 .. 24.
    int x0, z0, x1, z1;
    // The rectangle is not centred on the bump: it reaches 3 vertices below the centre and 4
    // above. Along z the square is 28 to 33, widened to 27 to 34.
    ASSERT_TRUE(relit_rect(&x0, &z0, &x1, &z1));
    EXPECT_EQ(x0, 17);
    EXPECT_EQ(x1, 24);
    EXPECT_EQ(z0, 27);
    EXPECT_EQ(z1, 34);
    EXPECT_LT(g.shade(21, 30)[0], 153) << "a slope facing away from the zenith is darker";
    EXPECT_EQ(g.shade(24, 34)[0], 153) << "flat ground in the widened corner";

    // Deformations add up: the centre stands at 2, so -5 takes it to -3.
    terrain_deform(t, 40.0f, 60.0f, 6.0f, -5.0f);
    EXPECT_FLOAT_EQ(t->min_height, -3.0f) << "the range widens downward";
    EXPECT_EQ(t->height_version, 3);
}

TEST_F(TerrainDeform, RadiusBelowACellAndRadiusZero)
{
    // Centre in the middle of cell (10, 12); 0.8 cells reach its four corners.
    terrain_deform(t, 21.0f, 25.0f, 1.6f, 1.0f);
    std::vector<changed> moved = changed_heights();
    ASSERT_EQ(moved.size(), 4u);
    // World (21, 25) is (10.5, 12.5) in cells, so each corner is sqrt(0.5), about 0.707 cells,
    // away and gets a weight of about 0.037. The next nearest vertices are about 1.58 cells away,
    // beyond the radius.
    float w = smooth_weight(std::sqrt(0.5), 0.8);
    for (const changed& c : moved) {
        EXPECT_TRUE((c.i == 10 || c.i == 11) && (c.j == 12 || c.j == 13)) << c.i << "," << c.j;
        EXPECT_NEAR(c.h, w, 1e-6);
    }
    EXPECT_EQ(t->height_version, 2);

    // Marks from the first call are wiped so that the rectangle below belongs to the second call
    // alone.
    std::fill(g.shading.begin(), g.shading.end(), UNLIT);
    std::vector<float> before = g.heights;
    terrain_deform(t, 61.0f, 41.0f, 0.0f, 1.0f);
    EXPECT_EQ(g.heights, before) << "a radius of 0 moves nothing";
    EXPECT_EQ(t->height_version, 3) << "yet counts as a change";
    int x0, z0, x1, z1;
    ASSERT_TRUE(relit_rect(&x0, &z0, &x1, &z1));
    // The centre is (30.5, 20.5) in cells, so the relit vertices are the four corners of the cell
    // that holds it.
    EXPECT_EQ(x0, 30);
    EXPECT_EQ(x1, 31);
    EXPECT_EQ(z0, 20);
    EXPECT_EQ(z1, 21);
}

TEST_F(TerrainDeform, FrozenTerrainKeepsItsHeightsButStillRelights)
{
    t->frozen = 1;
    terrain_deform(t, 40.0f, 40.0f, 8.0f, 3.0f);
    EXPECT_TRUE(changed_heights().empty());
    EXPECT_EQ(t->modified, 0);
    EXPECT_EQ(t->max_height, 0.0f);
    // The version goes up although no height moved, so it cannot be read as proof of changed
    // heights; modified stays 0 for that.
    EXPECT_EQ(t->height_version, 2);
    int x0, z0, x1, z1;
    EXPECT_TRUE(relit_rect(&x0, &z0, &x1, &z1));
}

TEST_F(TerrainDeform, NearAndBeyondTheEdgeOnlyGridVerticesChange)
{
    int last = g.v() - 1;
    // In cells the centre is half a cell outside both edges, at x = -0.5 and z = last + 0.5.
    terrain_deform(t, -1.0f, float(last) * 2.0f + 1.0f, 6.0f, 1.0f);
    std::vector<changed> moved = changed_heights();
    EXPECT_FALSE(moved.empty());
    // With a radius of 3 cells, column 2 is 2.5 away and can move while column 3 is 3.5 away and
    // cannot; the same holds for rows counted back from last.
    for (const changed& c : moved)
        EXPECT_TRUE(c.i <= 2 && c.j >= last - 2) << c.i << "," << c.j;
    EXPECT_EQ(t->modified, 1);

    struct outside_case {
        const char* what;
        float x, z, radius;
    } cases[] = {
        {"just beyond the low x edge", -20.0f, 100.0f, 6.0f},
        {"beyond the far corner", 1000.0f, 1000.0f, 6.0f},
        {"a centre no int holds", 1e30f, -1e30f, 6.0f},
    };
    // Converting a float beyond the range of int is undefined in C++, so the last case needs the
    // centre bounded before it becomes a vertex index.
    for (const outside_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new terrain for each case keeps the expected version at 2: one call, counted once.
        grid_terrain fresh{7, 2.0f};
        std::fill(fresh.shading.begin(), fresh.shading.end(), UNLIT);
        terrain_deform(fresh.t.get(), c.x, c.z, c.radius, 1.0f);
        for (float h : fresh.heights)
            ASSERT_EQ(h, 0.0f);
        EXPECT_EQ(fresh.t->modified, 0) << "no vertex of the square lies on the grid";
        EXPECT_EQ(fresh.t->height_version, 2);
    }
}

TEST_F(TerrainDeform, OversizedAndNonFiniteRadiiAreHeldToTheTerrain)
{
    // A radius from a track's tile types can be anything; it is held to the
    // terrain's side, so the whole grid rises but the call ends.
    terrain_deform(t, 128.0f, 128.0f, 1e30f, 1.0f);
    // The centre falls exactly on a vertex, where the weight is 1 whatever the radius.
    EXPECT_EQ(g.h(64, 64), 1.0f);
    EXPECT_GT(g.h(0, 0), 0.0f) << "a radius of the whole side reaches the corners";
    EXPECT_EQ(t->height_version, 2);

    grid_terrain inf{7, 2.0f};
    terrain_deform(inf.t.get(), 128.0f, 128.0f, INF, 1.0f);
    EXPECT_EQ(inf.heights, g.heights) << "an infinite radius is the side as well";

    grid_terrain none{7, 2.0f};
    terrain_deform(none.t.get(), 128.0f, 128.0f, NaN, 1.0f);
    terrain_deform(none.t.get(), 128.0f, 128.0f, -5.0f, 1.0f);
    for (float h : none.heights)
        ASSERT_EQ(h, 0.0f) << "a radius that is not a number or negative is 0";
    // Both calls count as changes, taking the version from 1 to 3.
    EXPECT_EQ(none.t->height_version, 3);
}

TEST_F(TerrainDeform, ShadingOfFlatGroundUnderTheZenithSun)
{
    // Shadows are stored row by row, so these two entries are vertices (4, 5) and (5, 5).
    g.shadows[5 * g.v() + 4] = 255;
    g.shadows[5 * g.v() + 5] = 51;
    terrain_relight(t, 0, 0, 8, 8);
    // (1 * 1 + 0.2) * 0.5 = 0.6; fully shadowed (0 + 0.2) * 0.5 = 0.1;
    // shadow 51 leaves 0.8 of the sun: (0.8 + 0.2) * 0.5 = 0.5.
    const struct {
        // Bytes are cut off, not rounded: 0.6 * 255 is 153, 0.1 * 255 = 25.5 gives 25 and 0.5 *
        // 255 = 127.5 gives 127.
        int i, j;
        uint8_t value;
    } cases[] = {{0, 0, 153}, {8, 8, 153}, {4, 5, 25}, {5, 5, 127}};
    for (const auto& c : cases)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(g.shade(c.i, c.j)[k], c.value) << c.i << "," << c.j << " channel " << k;
    EXPECT_EQ(g.shade(9, 0)[0], UNLIT) << "outside the rectangle";
    EXPECT_EQ(t->normal_map, nullptr) << "without terrain shaders there is no normal map";

    // Coloured light, values beyond a byte clamp.
    track_lighting.sun_color[0] = 3.0f;
    track_lighting.sun_color[2] = 0.0f;
    track_lighting.ambient[2] = -1.0f;
    // Both corners of the rectangle are included, so this relights one vertex. Red is (3 + 0.2) *
    // 0.5 = 1.6 and clamps to 255, blue is (0 - 1) * 0.5 = -0.5 and clamps to 0, green stays 153.
    terrain_relight(t, 0, 0, 0, 0);
    EXPECT_EQ(g.shade(0, 0)[0], 255);
    EXPECT_EQ(g.shade(0, 0)[1], 153);
    EXPECT_EQ(g.shade(0, 0)[2], 0);
}

TEST_F(TerrainDeform, RelightClampsOntoTheGridAndFillsTheNormalMap)
{
    g.with_terrain_shaders();
    g.shadows[0] = 200;
    // A slope rising along +x by one cell per cell: normal (-1, 1, 0) / sqrt 2.
    for (int j = 0; j < g.v(); j++)
        for (int i = 0; i < g.v(); i++)
            g.h(i, j) = 2.0f * float(i);
    // The rectangle overhangs three sides of the grid; only its upper x bound of 1 is kept as
    // given.
    terrain_relight(t, -50, -50, 1, 1000000);
    int x0, z0, x1, z1;
    ASSERT_TRUE(relit_rect(&x0, &z0, &x1, &z1));
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(z0, 0);
    EXPECT_EQ(x1, 1);
    EXPECT_EQ(z1, g.v() - 1);
    // Three bytes per vertex, row by row: this is vertex (1, 5). The outer two hold the x and z of
    // the normal around 128, the middle one the light left by the shadow.
    const uint8_t* nm = &g.normals[(5 * g.v() + 1) * 3];
    EXPECT_EQ(nm[0], 128 - 89) << "trunc(-0.7071 * 127) + 128";
    EXPECT_EQ(nm[1], 255) << "the light value, unshadowed";
    EXPECT_EQ(nm[2], 128);
    EXPECT_EQ(g.normals[1], 55) << "255 - shadow";
    EXPECT_EQ(g.shade(1, 5)[0], int((0.70710677f + 0.2f) * 0.5f * 255.0f));
}

TEST_F(TerrainDeform, NormalsThatAreNoNumberGiveTheNeutralNormalByte)
{
    // Cells so large that their squares overflow make every smoothed normal
    // a non-number; the normal map takes it as 0, the shading as unlit.
    grid_terrain huge{7, 1e20f};
    huge.with_terrain_shaders();
    terrain_relight(huge.t.get(), 3, 3, 3, 3);
    const uint8_t* nm = &huge.normals[(3 * huge.v() + 3) * 3];
    EXPECT_EQ(nm[0], 128);
    EXPECT_EQ(nm[1], 255) << "the light value is still the shadow's";
    EXPECT_EQ(nm[2], 128);
    EXPECT_EQ(huge.shade(3, 3)[0], 0);
}
