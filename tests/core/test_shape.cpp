/*
 * Writes small sphere files to disk, loads them and checks what the loader accepts, refuses and
 * caches. shape_load hands out one shared set per name, while shape_instance_create builds a
 * private copy that points back to that set through source. The cache outlives a single load, so
 * the fixture empties it once a test is over. Copies are released by their caller; cached sets are
 * left to shape_free_all.
 */
#include "core/shape.h"
#include "fs_test_env.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

class ShapeTest : public ::testing::Test {
protected:
    void TearDown() override { shape_free_all(); }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = qv_test_dir() + "/" + name;
        qv_test_write_file(path, text);
        return path;
    }
};

TEST_F(ShapeTest, ReadsSpheresAndBound)
{
    // After the count come seven numbers per sphere: x, y, z, radius, friction, stiffness,
    // damping. Line breaks count as plain spacing, so the second sphere may span two lines, and
    // text after the last number is ignored.
    std::string path = write("two.shp", "2\n3 4 0 1 0.5 1000 10\n  0 -1 0\n0.25 0.8 2000 20\ntrailing words\n");
    sphere_set* s = shape_load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2);
    EXPECT_STREQ(shape_get_name(s), path.c_str());
    EXPECT_EQ(s->source, nullptr);
    // The bound is the farthest reach from the origin: the first sphere gives |(3, 4, 0)| + 1 = 6,
    // the second only 1 + 0.25.
    EXPECT_FLOAT_EQ(shape_get_bound(s), 6.0f);
    const sphere& b = s->spheres[1];
    EXPECT_FLOAT_EQ(b.y, -1.0f);
    EXPECT_FLOAT_EQ(b.radius, 0.25f);
    EXPECT_FLOAT_EQ(b.friction, 0.8f);
    EXPECT_FLOAT_EQ(b.stiffness, 2000.0f);
    EXPECT_FLOAT_EQ(b.damping, 20.0f);
    EXPECT_EQ(shape_load(path.c_str()), s) << "cached by name";
}

TEST_F(ShapeTest, EmptySetHasZeroBound)
{
    sphere_set* s = shape_load(write("none.shp", "0\n").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(shape_get_bound(s), 0.0f);
}

TEST_F(ShapeTest, BadFilesAreNotCached)
{
    struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"1\n0 0 0 1 0.5 1000\n", "last value missing"},
        {"-3\n", "negative count"},
        {"99999999\n0 0 0 1 1 1 1\n", "count far beyond the data"},
        {"two\n", "no count"},
        {"1\n0 0 nan 1 1 1 1\n", "not a finite number"},
    };
    for (const auto& c : cases) {
        // The cases share one file name, so a failed load that left an entry behind would show up
        // in the load after the loop.
        std::string path = write("bad.shp", c.text);
        EXPECT_EQ(shape_load(path.c_str()), nullptr) << c.why;
    }
    // Nothing was cached: mended on disk, the same name loads.
    std::string path = write("bad.shp", "1\n0 0 0 1 0.5 1000 10\n");
    EXPECT_NE(shape_load(path.c_str()), nullptr);
    EXPECT_EQ(shape_load((qv_test_dir() + "/missing.shp").c_str()), nullptr);
}

// Centres and radii within 10000 ft load; beyond, the physics step could
// not take the contacts (a radius of 1e30 aborts it), so the file is refused
// as a damaged one is, and named with its folder. So is a surface the step
// cannot take: too soft, or negative.
TEST_F(ShapeTest, SpheresOutOfRangeRefuseTheFile)
{
    fs_test_env env = fs_fresh_folders("shape-range");
    const struct {
        const char* what;
        const char* sphere;
        bool loads;
    } cases[] = {
        {"the largest radius", "0 0 0 10000 1 2500 250", true},
        {"centres at the edge", "-10000 10000 -10000 0 1 2500 250", true},
        {"a radius of no size", "1 2 3 0 1 2500 250", true},
        {"a huge finite radius", "0 0 0 1e30 1 2500 250", false},
        {"a radius just past the edge", "0 0 0 10000.01 1 2500 250", false},
        {"a centre far off", "0 -1e5 0 1 1 2500 250", false},
        {"a negative radius", "0 0 0 -0.5 1 2500 250", false},
        {"the softest contact, without friction", "0 0 0 1 0 1 0", true},
        {"a rigid contact", "0 0 0 1 1 3e38 3e38", true},
        {"a damping that is all but none", "0 0 0 1 1 0 1e-20", false},
        {"a stiffness just below the softest", "0 0 0 1 1 0.99 250", false},
        {"a negative damping against a huge stiffness", "0 0 0 0.5 1 1.28e32 -1e30", false},
        {"a negative friction", "0 0 0 1 -0.5 2500 250", false},
    };
    for (const auto& c : cases) {
        // With one name for all cases, a set accepted earlier would otherwise be returned from the
        // cache for a file that must be refused.
        shape_free_all();
        // The first sphere is in range, so a refusal has to come from the case's own sphere and
        // the message must name sphere 2.
        fs_put(env.user + "shapes/big.shp", std::string("2\n0 1 0 0.5 1 2500 250\n") + c.sphere + "\n");
        int mark = msg_ring.next;
        sphere_set* set = shape_load("@shapes/big.shp");
        EXPECT_EQ(set != nullptr, c.loads) << c.what;
        std::vector<std::string> said = fs_messages_since(mark);
        if (c.loads) {
            EXPECT_TRUE(said.empty()) << c.what;
            continue;
        }
        EXPECT_EQ(said, (std::vector<std::string>{"Bad shape file '@shapes/big.shp': sphere 2 is out of range\n",
                                                  "File \"shapes/big.shp\" in the user folder (" + env.user + ")"}))
            << c.what;
        // Making a copy must fail as well when the file behind it is refused.
        EXPECT_EQ(shape_instance_create("@shapes/big.shp"), nullptr) << c.what;
    }
}

TEST_F(ShapeTest, CopiesArePrivate)
{
    std::string path = write("copy.shp", "1\n1 2 3 0.5 0.5 1000 10\n");
    sphere_set* a = shape_instance_create(path.c_str());
    sphere_set* b = shape_instance_create(path.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    sphere_set* cached = shape_load(path.c_str());
    EXPECT_EQ(a->source, cached);
    EXPECT_EQ(b->source, cached);
    EXPECT_NE(a->spheres, b->spheres);
    EXPECT_NE(a->spheres, cached->spheres);
    EXPECT_STREQ(a->name, path.c_str());
    EXPECT_NE(a->name, cached->name);
    // Writing to one copy must reach neither its sibling nor the cached set, which later copies
    // are made from.
    a->spheres[0].x = 100.0f;
    EXPECT_FLOAT_EQ(b->spheres[0].x, 1.0f);
    EXPECT_FLOAT_EQ(cached->spheres[0].x, 1.0f);
    // One free releases a whole copy; its name and spheres are not freed separately.
    std::free(a);
    std::free(b);
    EXPECT_EQ(shape_instance_create((qv_test_dir() + "/missing.shp").c_str()), nullptr);
}

}  // namespace
