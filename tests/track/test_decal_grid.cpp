// The decal grid kept in step by inserts, removals and renumbering equals
// the grid rebuilt from the decal list; queries merge buckets.
#include "core/game_globals.h"
#include "grid_terrain.h"
#include "track/decal_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Levels 7, cells of 2 ft: 512 ft square, buckets of 64 ft.
class DecalGrid : public ::testing::Test {
protected:
    grid_terrain g{7, 2.0f};
    terrain* t = g.t.get();

    // The level is a global that outlives a test, so it is set here rather than taken from
    // whatever ran before.
    void SetUp() override { g_settings.ground_min_level = 0; }

    static decal make(float x, float z, float size, float aspect = 1.0f, float angle = 0.0f)
    {
        decal d{};
        d.x = x;
        d.z = z;
        d.size = size;
        d.aspect = aspect;
        d.angle = angle;
        d.sin_angle = std::sin(angle);
        d.cos_angle = std::cos(angle);
        return d;
    }

    decal* at(int i) { return static_cast<decal*>(truv_array_at(&t->decal_list, i)); }

    // The editor's way of adding a decal at position i.
    void add(int i, const decal& d)
    {
        // The appended copy only makes room at the end; the loop then shifts the later decals up
        // by one and d is written at i.
        ASSERT_TRUE(truv_array_append(&t->decal_list, &d));
        for (int k = t->decal_list.count - 1; k > i; k--)
            *at(k) = *at(k - 1);
        *at(i) = d;
        // Entries of i and above are raised first, so they follow their shifted decals. With the
        // insert first, the new entry i would be raised to i + 1 as well.
        ground_decal_renumber(t, i, +1);
        ground_decal_insert(t, i);
    }

    void erase(int i)
    {
        // The removal gets only an index, so it has to run while decal i is still in its place in
        // the list. Once the gap is closed, the entries above i drop by one to match.
        ground_decal_remove(t, i);
        for (int k = i; k + 1 < t->decal_list.count; k++)
            *at(k) = *at(k + 1);
        t->decal_list.count--;
        ground_decal_renumber(t, i, -1);
    }

    void move(int i, float x, float z)
    {
        // The decal leaves the buckets of its old position before the coordinates change, and
        // enters those of the new one afterwards. Its list position stays, so nothing is
        // renumbered.
        ground_decal_remove(t, i);
        at(i)->x = x;
        at(i)->z = z;
        ground_decal_insert(t, i);
    }

    std::vector<int> bucket(int gx, int gz)
    {
        // The grid is indexed row first, z before x. The result is a copy, so it can be compared
        // after later edits.
        const growable_array& b = t->decal_grid[gz][gx];
        const int* e = static_cast<const int*>(b.data);
        return std::vector<int>(e, e + b.count);
    }

    std::vector<std::vector<int>> grid()
    {
        std::vector<std::vector<int>> all;
        for (int gz = 0; gz < 8; gz++)
            for (int gx = 0; gx < 8; gx++)
                all.push_back(bucket(gx, gz));
        return all;
    }

    static std::vector<int> list(const growable_array* a)
    {
        const int* e = static_cast<const int*>(a->data);
        return std::vector<int>(e, e + a->count);
    }
};

}  // namespace

TEST_F(DecalGrid, EditsInStepEqualARebuildFromScratch)
{
    std::mt19937 rng(13);
    // The terrain spans 0 to 512, so some decals hang over an edge or lie wholly outside it.
    std::uniform_real_distribution<float> pos(-40.0f, 560.0f);
    std::uniform_real_distribution<float> size(0.5f, 150.0f);
    std::uniform_real_distribution<float> turn(-3.2f, 3.2f);
    for (int step = 0; step < 400; step++) {
        int count = t->decal_list.count;
        // Half of the draws add, a quarter erase and a quarter move, so the list tends to grow. An
        // empty list forces an add, as the other two need a decal to pick.
        int what = int(rng() % 4);
        if (count == 0 || what < 2)
            add(count ? int(rng() % (count + 1)) : 0,
                make(pos(rng), pos(rng), size(rng), size(rng) / 50.0f, turn(rng)));
        else if (what == 2)
            erase(int(rng() % count));
        else
            move(int(rng() % count), pos(rng), pos(rng));
        // Compared after steps 49, 99 and so on. The snapshot has to be taken before the rebuild,
        // which replaces the contents of the grid.
        if (step % 50 == 49) {
            std::vector<std::vector<int>> kept = grid();
            ground_decal_rebuild(t);
            ASSERT_EQ(kept, grid()) << "after step " << step;
        }
    }
    // Guards against a run that compared nearly empty grids.
    EXPECT_GT(t->decal_list.count, 20);
    for (const std::vector<int>& b : grid())
        EXPECT_TRUE(std::is_sorted(b.begin(), b.end()));
}

TEST_F(DecalGrid, BoxesAcrossBordersAndOverTheWholeTerrain)
{
    // x runs from 59 to 69 around the border at 64, while z from 95 to 105 stays inside row 1.
    add(0, make(64.0f, 100.0f, 10.0f));             // across the border of columns 0 and 1
    add(1, make(30.0f, 30.0f, 10.0f, 2.0f, 0.0f));  // 20 x 10 ft in bucket (0, 0)
    // Turned a quarter: 10 ft along x, 20 along z, reaching row 1.
    add(2, make(30.0f, 60.0f, 10.0f, 2.0f, float(M_PI / 2)));
    add(3, make(256.0f, 256.0f, 800.0f));  // the whole terrain
    EXPECT_EQ(bucket(0, 1), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(bucket(1, 1), (std::vector<int>{0, 3}));
    EXPECT_EQ(bucket(0, 0), (std::vector<int>{1, 2, 3}));
    for (const std::vector<int>& b : grid())
        EXPECT_NE(std::find(b.begin(), b.end(), 3), b.end()) << "the big one is everywhere";

    // The rectangle touches columns 0 and 1 of rows 0 and 1. Decal 0 is in two of these buckets
    // and decal 3 in all four, yet the merged list is ascending and free of repeats.
    EXPECT_EQ(list(ground_decal_query(t, 10.0f, 10.0f, 100.0f, 100.0f)), (std::vector<int>{0, 1, 2, 3}))
        << "listed once though in several buckets";
}

TEST_F(DecalGrid, QueriesWithinOneBucketOrOutsideTheTerrainReturnABucket)
{
    add(0, make(200.0f, 200.0f, 4.0f));
    // A bucket index is the coordinate divided by 64, held within 0 to 7: 193 and 250 both give 3,
    // 600 would give 9 and becomes 7, and -900 becomes 0.
    const struct {
        const char* what;
        float x0, z0, x1, z1;
        int gx, gz;
    } cases[] = {
        {"inside one bucket", 193.0f, 193.0f, 250.0f, 250.0f, 3, 3},
        {"beyond the low corner", -900.0f, -900.0f, -800.0f, -800.0f, 0, 0},
        {"beyond the high x edge", 600.0f, 100.0f, 700.0f, 110.0f, 7, 1},
        {"not a number", NAN, NAN, NAN, NAN, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Comparing addresses shows that the bucket itself is returned, not a merged list.
        EXPECT_EQ(ground_decal_query(t, c.x0, c.z0, c.x1, c.z1), &t->decal_grid[c.gz][c.gx]);
    }
    // A far edge exactly on a border counts the next bucket as touched.
    const growable_array* r = ground_decal_query(t, 130.0f, 130.0f, 192.0f, 150.0f);
    // x from 130 to 192 spans columns 2 and 3, since 192 / 64 is exactly 3, so the answer comes
    // from a merge list even though both buckets are empty.
    EXPECT_TRUE(r == &t->decal_merge[0] || r == &t->decal_merge[1]);
    EXPECT_TRUE(list(r).empty());
    // With z also reaching 192, bucket (3, 3) joins in. Decal 0 covers 198 to 202 and lies outside
    // the rectangle, so a query yields candidates by bucket, not exact overlaps.
    EXPECT_EQ(list(ground_decal_query(t, 130.0f, 130.0f, 192.0f, 192.0f)), std::vector<int>{0});
}

TEST_F(DecalGrid, DuplicatesRenumberingAndRemovalOfOneCopy)
{
    add(0, make(10.0f, 10.0f, 2.0f));
    add(1, make(12.0f, 10.0f, 2.0f));
    // Inserting does not look for an existing entry, so a caller that inserts twice gets two.
    ground_decal_insert(t, 0);
    EXPECT_EQ(bucket(0, 0), (std::vector<int>{0, 0, 1})) << "a second copy after the first";
    ground_decal_remove(t, 0);
    EXPECT_EQ(bucket(0, 0), (std::vector<int>{0, 1})) << "only one copy goes";

    add(0, make(11.0f, 11.0f, 2.0f));
    EXPECT_EQ(bucket(0, 0), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(at(2)->x, 12.0f) << "the old decal 1 is now 2";
    // Entries from 1 up are shifted by 5 and entry 0 stays. Only the grid changes here, not the
    // decal list.
    ground_decal_renumber(t, 1, 5);
    EXPECT_EQ(bucket(0, 0), (std::vector<int>{0, 6, 7}));
}

TEST_F(DecalGrid, DecalsWithoutSizeOrAspectStayOutOfTheGrid)
{
    add(0, make(100.0f, 100.0f, 0.0f));
    add(1, make(100.0f, 100.0f, 5.0f, 0.0f));
    add(2, make(100.0f, 100.0f, NAN));
    add(3, make(100.0f, 100.0f, 5.0f));
    for (const std::vector<int>& b : grid())
        for (int i : b)
            EXPECT_EQ(i, 3) << "only the decal with an area is listed";
    EXPECT_EQ(bucket(1, 1), std::vector<int>{3});
    EXPECT_EQ(t->block_dirty[0], 7) << "the one entered stamps its block";

    t->block_dirty[0] = 0;
    std::vector<std::vector<int>> kept = grid();
    ground_decal_rebuild(t);
    EXPECT_EQ(grid(), kept);
    // Nothing leaves a bucket, but the renumbering still applies: the decal listed as 3 becomes 2.
    erase(0);  // removing one that was never entered is harmless
    EXPECT_EQ(bucket(1, 1), std::vector<int>{2});
}

TEST_F(DecalGrid, InsertAndRemoveFlagTheTexturesUnderTheDecal)
{
    g.block_dirty.assign(g.block_dirty.size(), 0);
    add(0, make(300.0f, 20.0f, 4.0f));  // cells 149..151 by 9..11: block (1, 0)
    EXPECT_EQ(g.block_dirty[1], 7);
    EXPECT_EQ(g.block_dirty[0], 0);
    // A block already flagged keeps its first stamp, so it is cleared to let the removal's stamp
    // show.
    g.block_dirty[1] = 0;
    t->frame_stamp = 9;
    erase(0);
    // The stamp is the terrain's frame_stamp at the time of the removal.
    EXPECT_EQ(g.block_dirty[1], 9);
}
