// The node error pass: a pass cut into pieces by any budget gives exactly the
// values of one unlimited pass, and the values keep the restricted-quadtree
// rules.
#include "grid_terrain.h"
#include "track/terrain_error.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Rolling hills with a few sharp spikes, so both smooth and rough nodes occur.
void hills(grid_terrain& g, unsigned seed)
{
    // A fixed seed makes two terrains filled with the same seed identical, which the comparisons
    // between separate terrains below depend on.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> spike(-20.0f, 20.0f);
    for (int j = 0; j < g.v(); j++)
        for (int i = 0; i < g.v(); i++)
            g.h(i, j) = 10.0f * std::sin(float(i) * 0.07f) * std::cos(float(j) * 0.05f);
    for (int k = 0; k < 40; k++)
        g.h(int(rng() % g.v()), int(rng() % g.v())) += spike(rng);
}

// Returns a copy of the errors of all nodes at all depths, so the result stays valid when a later
// pass replaces the terrain's values.
std::vector<float> values(const grid_terrain& g)
{
    int count = terrain_node_count(g.t->levels);
    return std::vector<float>(g.t->node_error, g.t->node_error + count);
}

// Compares bits, which is stricter than comparing floats: 0 and -0 count as different, and a
// rounding difference in the last bit fails.
bool same_bits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

std::vector<float> full_pass(grid_terrain& g)
{
    EXPECT_EQ(terrain_update_error(g.t.get(), TERRAIN_ERROR_BUDGET_ALL), 1);
    return values(g);
}

}  // namespace

TEST(TerrainError, AnyBudgetGivesTheBitsOfOneUnlimitedPass)
{
    grid_terrain whole{7, 2.0f};
    hills(whole, 1);
    std::vector<float> expect = full_pass(whole);

    std::mt19937 rng(99);
    const struct {
        const char* what;
        int lo, hi;
    } budgets[] = {{"tiny budgets, down to none", 0, 40},
                   {"mid budgets", 1, 3000},
                   {"the per-frame budget and around it", 6000, 9000}};
    // That is 256 units of work, the largest step that can be started with the budget almost used
    // up.
    int max_row_cost = 2 * (1 << 7);  // a root triangle row
    for (const auto& b : budgets) {
        SCOPED_TRACE(b.what);
        grid_terrain cut{7, 2.0f};
        hills(cut, 1);
        // Budgets of 0 may be drawn in the first set; the loop still ends because later draws are
        // positive.
        std::uniform_int_distribution<int> pick(b.lo, b.hi);
        int calls = 0;
        for (;;) {
            int budget = pick(rng);
            int done = terrain_update_error(cut.t.get(), budget);
            calls++;
            // Stops the test if a pass never makes progress.
            ASSERT_LT(calls, 10000000);
            if (done)
                break;
            // Never more than one row of a triangle beyond the budget, plus the
            // charge for resuming it.
            EXPECT_GE(cut.t->error_pass_budget, -(max_row_cost + 10));
            // The sign tells the state: the negated height version while a pass runs, here -1, and
            // the positive version once its values are in place.
            EXPECT_LT(cut.t->error_pass_version, 0) << "running";
        }
        EXPECT_GT(calls, 1);
        EXPECT_TRUE(same_bits(values(cut), expect));
        EXPECT_EQ(cut.t->error_pass_version, 1);
        // A finished pass leaves its position rewound to the first node of the deepest level,
        // ready for the next one.
        EXPECT_EQ(cut.t->error_pass_level, 7);
        EXPECT_EQ(cut.t->error_pass_x, 0);
        EXPECT_EQ(cut.t->error_pass_z, 0);
        EXPECT_EQ(cut.t->error_pass_phase, 0);
        EXPECT_EQ(cut.t->error_pass_row, 0);
    }
}

TEST(TerrainError, NoPendingPassChangesNothing)
{
    grid_terrain g{7, 1.0f};
    hills(g, 2);
    std::vector<float> first = full_pass(g);
    float* front = g.t->node_error;
    // With no height change pending, even a budget of 0 reports done.
    EXPECT_EQ(terrain_update_error(g.t.get(), 0), 1);
    EXPECT_EQ(g.t->node_error, front) << "no swap";
    EXPECT_TRUE(same_bits(values(g), first));
}

TEST(TerrainError, ValuesFormARestrictedQuadtree)
{
    grid_terrain g{7, 1.0f};
    hills(g, 3);
    full_pass(g);
    const float* e = g.t->node_error;
    for (int d = 0; d < 7; d++)
        for (int z = 0; z < (1 << d); z++)
            for (int x = 0; x < (1 << d); x++) {
                float v = e[terrain_node_index(d, x, z)];
                // The low bit of c picks the child's column and the high bit its row, so c = 2 is
                // child (2x, 2z + 1). A parent never has a smaller value than a child, so a node
                // that passes a test against its value has parents that pass too.
                for (int c = 0; c < 4; c++)
                    ASSERT_GE(v, e[terrain_node_index(d + 1, 2 * x + (c & 1), 2 * z + (c >> 1))])
                        << d << " " << x << " " << z;
                // The child-depth neighbour across the node's left edge.
                if (x > 0) {
                    // For x = 3 at depth 2 the node's children are columns 6 and 7, so column 5 at
                    // depth 3 is the one touching its left edge.
                    float n = e[terrain_node_index(d + 1, 2 * x - 1, 2 * z)];
                    // The values are squared distances, hence the root before a length is added.
                    // The ldexp term is the side of a child node: in a world of 256 at d = 2 it is
                    // 32, which adds 50.56.
                    float reach = std::sqrt(n) + std::ldexp(g.t->world_size, -(d + 1)) * 1.58f;
                    // The factor leaves room for rounding in the root and the square.
                    ASSERT_GE(v, reach * reach * 0.999f);
                }
            }
}

TEST(TerrainError, LeafValueFromItsDeviationTheToleranceAndItsSize)
{
    grid_terrain g{7, 1.0f};
    g.h(1, 1) = 3.0f;  // leaf (0, 0)'s centre, on both its triangles
    full_pass(g);
    float half_diagonal = float(0.7071067811865476 * 256.0) / 128.0f;
    // The deviation of 3 over the tolerance of 0.5 gives 6, plus half the diagonal of a leaf 2
    // units wide, 1.414: about 7.414, stored squared as about 54.97. The untouched leaf below has
    // only the size term, squared 2.
    float own = 3.0f / 0.5f + half_diagonal;
    EXPECT_FLOAT_EQ(g.t->node_error[terrain_node_index(7, 0, 0)], own * own);
    EXPECT_FLOAT_EQ(g.t->node_error[terrain_node_index(7, 5, 9)], half_diagonal * half_diagonal);
}

TEST(TerrainError, FlatAndTiltedPlanesHaveNoDeviation)
{
    grid_terrain flat{7, 1.5f};
    std::vector<float> base = full_pass(flat);

    grid_terrain loose{7, 1.5f};
    loose.t->lod_tolerance = 0.01f;
    // A deviation of 0 divided by any tolerance is 0, which leaves only the size term.
    EXPECT_TRUE(same_bits(full_pass(loose), base)) << "independent of the tolerance";

    grid_terrain tilted{7, 1.5f};
    // The slopes and the offset are exact in binary, so heights interpolated between vertices
    // carry no rounding and the bits can match those of flat ground.
    for (int j = 0; j < tilted.v(); j++)
        for (int i = 0; i < tilted.v(); i++)
            tilted.h(i, j) = 0.5f * float(i) - 0.25f * float(j) + 100.0f;
    EXPECT_TRUE(same_bits(full_pass(tilted), base));
}

TEST(TerrainError, HeightChangesDuringAPassGiveExactlyOneMorePass)
{
    grid_terrain g{7, 1.0f};
    hills(g, 4);
    full_pass(g);

    g.h(100, 100) += 30.0f;
    g.t->height_version = 2;
    // A budget of 500 is too small to finish, so the pass is still open when the heights change
    // again.
    EXPECT_EQ(terrain_update_error(g.t.get(), 500), 0);
    EXPECT_EQ(g.t->error_pass_version, -2);
    g.h(10, 200) -= 30.0f;
    g.t->height_version = 3;
    g.h(11, 200) -= 30.0f;
    g.t->height_version = 4;
    while (!terrain_update_error(g.t.get(), 8000)) {
    }
    EXPECT_EQ(g.t->error_pass_version, 2) << "the pass under way finishes first";
    EXPECT_EQ(terrain_update_error(g.t.get(), 8000), 0) << "then one more starts";
    // Version 3 gets no pass of its own; the two changes made meanwhile are covered by one.
    EXPECT_EQ(g.t->error_pass_version, -4) << "from the latest version";
    while (!terrain_update_error(g.t.get(), 8000)) {
    }
    EXPECT_EQ(g.t->error_pass_version, 4);
    std::vector<float> after = values(g);
    EXPECT_EQ(terrain_update_error(g.t.get(), 8000), 1);
    EXPECT_TRUE(same_bits(values(g), after));

    // The same final heights in a new terrain, computed in one go, show that nothing from the pass
    // that saw mixed heights remains.
    grid_terrain fresh{7, 1.0f};
    hills(fresh, 4);
    fresh.h(100, 100) += 30.0f;
    fresh.h(10, 200) -= 30.0f;
    fresh.h(11, 200) -= 30.0f;
    EXPECT_TRUE(same_bits(full_pass(fresh), after));
}
