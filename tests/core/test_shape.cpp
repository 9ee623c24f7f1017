#include "qv_test.h"

#include "core/shape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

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
    std::string path = write("two.shp", "2\n3 4 0 1 0.5 1000 10\n  0 -1 0\n0.25 0.8 2000 20\ntrailing words\n");
    sphere_set* s = shape_load(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 2);
    EXPECT_STREQ(shape_get_name(s), path.c_str());
    EXPECT_EQ(s->source, nullptr);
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
        std::string path = write("bad.shp", c.text);
        EXPECT_EQ(shape_load(path.c_str()), nullptr) << c.why;
    }
    // Nothing was cached: mended on disk, the same name loads.
    std::string path = write("bad.shp", "1\n0 0 0 1 0.5 1000 10\n");
    EXPECT_NE(shape_load(path.c_str()), nullptr);
    EXPECT_EQ(shape_load((qv_test_dir() + "/missing.shp").c_str()), nullptr);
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
    a->spheres[0].x = 100.0f;
    EXPECT_FLOAT_EQ(b->spheres[0].x, 1.0f);
    EXPECT_FLOAT_EQ(cached->spheres[0].x, 1.0f);
    std::free(a);
    std::free(b);
    EXPECT_EQ(shape_instance_create((qv_test_dir() + "/missing.shp").c_str()), nullptr);
}

}  // namespace
