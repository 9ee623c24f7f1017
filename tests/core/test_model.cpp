/*
 * Writes small text models to disk, loads them and checks the resulting mesh chains, skin weights,
 * tangents, detail levels and cache stamps. Tests that go through model_load own the returned
 * chain and free it with model_free_meshes, while models from model_get belong to the cache and
 * are freed in TearDown. The tests share the global generation counter, the reflections setting
 * and the message ring, so the fixture puts the first two back after each test, and message checks
 * count from a saved ring position.
 */
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/model.h"
#include "core/msg.h"
#include "qv_test.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { fs_reset_for_tests(); }
    void TearDown() override
    {
        model_free_all();
        // Tests raise these globals; left as they are, a later test would stamp its models with an
        // old generation or see the reflection pass switched on.
        model_generation = 0;
        g_settings.reflections = 0;
    }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = qv_test_dir() + "/" + name;
        qv_test_write_file(path, text);
        return path;
    }
    // Each call overwrites the same m.zm, which works because model_load reads the file anew.
    // model_get would look the name up in its cache instead.
    model* load(const std::string& text) { return model_load(write("m.zm", text).c_str()); }
};

// The counts of vertices and triangles come first, then position, normal and u v for each vertex,
// then the indices of each triangle.
const char* TRIANGLE_LEGACY = "3 1\n"
                              "0 0 0  0 0 1  0 0\n"
                              "1 0 0  0 0 1  1 0.25\n"
                              "0 1 0  0 0 1  0 1\n"
                              "0 1 2\n";

TEST_F(ModelTest, LegacyForm)
{
    model* m = load(TRIANGLE_LEGACY);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->next, nullptr);
    EXPECT_EQ(m->vertex_count, 3);
    EXPECT_EQ(m->triangle_count, 1);
    EXPECT_EQ(m->bone_count, 0);
    EXPECT_EQ(m->weights, nullptr);
    EXPECT_FLOAT_EQ(m->shininess, 32.0f);
    for (int k = 0; k < 4; k++)
        EXPECT_FLOAT_EQ(m->color[k], 1.0f);
    // There are two floats per vertex, so index 3 is the v of the second vertex: 1 - 0.25 = 0.75.
    EXPECT_FLOAT_EQ(m->texcoords[3], 0.75f) << "v stored as 1 - v";
    EXPECT_FLOAT_EQ(m->texcoords[1], 1.0f);
    EXPECT_EQ(m->triangles[2], 2);
    model_free_meshes(m);
}

TEST_F(ModelTest, VersionedBlocksAndEnvPass)
{
    // A block starts with a number that is negative for a special mesh, then alpha, red, green,
    // blue, then the two counts. In the first block 0.5 is thus the alpha, which a lit mesh
    // replaces with 1, and 0.2 is green, found in color[1].
    const char* text = "ZM1\n"
                       "16 0.5 0.1 0.2 0.3 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n"
                       "-1 0.5 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n2 1 0\n"
                       "8 1 1 1 1 3\n";  // a block cut short ends the chain
    model* m = load(text);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->next, nullptr);
    EXPECT_EQ(m->next->next, nullptr);
    EXPECT_FLOAT_EQ(m->color[3], 1.0f) << "lit meshes are opaque";
    EXPECT_FLOAT_EQ(m->color[1], 0.2f);
    EXPECT_FLOAT_EQ(m->next->color[3], 0.5f) << "special meshes keep their alpha";
    EXPECT_EQ(m->env_pass, 1);
    EXPECT_EQ(m->next->env_pass, 1);
    EXPECT_EQ(model_has_env_pass(m), 0);
    // The setting is changed after loading, so model_has_env_pass must consult it at call time;
    // the env_pass marks in the meshes do not depend on it.
    g_settings.reflections = 1;
    EXPECT_EQ(model_has_env_pass(m), 1);
    model_free_meshes(m);
}

TEST_F(ModelTest, RefusedFiles)
{
    // A fault in the first block refuses the whole file, unlike a later block cut short, which
    // just ends the chain. With three vertices the highest valid index is 2, so the row using 3
    // fails.
    struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"ZM3\n16 1 1 1 1 3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n", "unknown version"},
        {"ZM1\n", "no block"},
        {"3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 3\n", "index beyond the vertices"},
        {"3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 -1 2\n", "negative index"},
        {"-3 1\n", "negative vertex count"},
        {"3 -1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n", "negative triangle count"},
        {"2000000000 1\n0 0 0\n", "vertex count far beyond the data"},
        {"ZM2 11 skel\n16 1 1 1 1 1 0\n0 0 0 0 0 1 0 0 1 0 0 0 0 0 0 0 0 0 0\n", "more bones than skinning holds"},
        {"ZM2 -1 skel\n16 1 1 1 1 1 0\n0 0 0 0 0 1 0 0\n", "negative bone count"},
        {"3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n", "vertices missing"},
        {"", "empty"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(load(c.text), nullptr) << c.why;
    EXPECT_EQ(model_load((qv_test_dir() + "/missing.zm").c_str()), nullptr);
}

// The weights follow position, normal and u v, one for each bone, so their number must match the
// bone count in the ZM2 header.
std::string skinned_vertex(const std::string& weights)
{
    return "1 2 3 0 1 0 0 0 " + weights + "\n";
}

TEST_F(ModelTest, BoneWeights)
{
    model* m = load("ZM2 2 rider\n16 1 1 1 1 1 0\n" + skinned_vertex("0.25 0.75"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->bone_count, 2);
    ASSERT_NE(m->weights, nullptr);
    EXPECT_FLOAT_EQ(m->weights[0], 0.25f);
    EXPECT_FLOAT_EQ(m->weights[1], 0.75f);
    EXPECT_EQ(m->bone_indices[1], 1);
    // The bind-pose half holds the file's position and normal.
    EXPECT_FLOAT_EQ(m->positions[3 + 2], 3.0f);
    // With one vertex the first half takes three floats, hence the offset of 3 to reach the
    // bind-pose copy.
    EXPECT_FLOAT_EQ(m->normals[3 + 1], 1.0f);
    model_free_meshes(m);

    m = load("ZM2 3 rider\n16 1 1 1 1 1 0\n" + skinned_vertex("0.5 0.3 0.2"));
    ASSERT_NE(m, nullptr);
    // Weights are stored in fours; an unused slot gets weight 0 and bone 0, so its index stays
    // valid.
    const float expect3[4] = {0.5f, 0.3f, 0.2f, 0.0f};
    const int bones3[4] = {0, 1, 2, 0};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(m->weights[k], expect3[k]);
        EXPECT_EQ(m->bone_indices[k], bones3[k]);
    }
    model_free_meshes(m);

    int shown = msg_ring.next;
    m = load("ZM2 5 rider\n16 1 1 1 1 2 0\n" + skinned_vertex("0.4 0.3 0.2 0.05 0.05") +
             skinned_vertex("0.4 0.3 0.2 0.05 0.05"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(msg_ring.next - shown, 1) << "warned once per mesh";
    EXPECT_NE(std::strstr(msg_ring.lines[shown], "more than 4 bone influences"), nullptr);
    // Of five weights the four largest stay and are rescaled to sum to 1: 0.4 + 0.3 + 0.2 + 0.05 =
    // 0.95, so the first becomes 0.4 / 0.95, about 0.421. Bones 3 and 4 tie at 0.05, and the
    // expected indices show that the later one is kept.
    const float expect5[4] = {0.4f / 0.95f, 0.3f / 0.95f, 0.2f / 0.95f, 0.05f / 0.95f};
    const int bones5[4] = {0, 1, 2, 4};
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(m->weights[k], expect5[k]);
        EXPECT_EQ(m->bone_indices[k], bones5[k]);
    }
    model_free_meshes(m);

    m = load("ZM2 2 rider\n16 1 1 1 1 1 0\n" + skinned_vertex("0 0"));
    ASSERT_NE(m, nullptr);
    // Weights that sum to zero cannot be normalised, so the vertex is tied wholly to bone 0
    // through four equal shares.
    for (int k = 0; k < 4; k++) {
        EXPECT_FLOAT_EQ(m->weights[k], 0.25f);
        EXPECT_EQ(m->bone_indices[k], 0);
    }
    model_free_meshes(m);
}

TEST_F(ModelTest, Tangents)
{
    // u runs along +x; with v flipped at load the mapping is mirrored, and
    // the tangent follows the mapping's handedness.
    model* m = load("3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    for (int i = 0; i < 3; i++) {
        const float* t = &m->tangents[i * 3];
        // Only the axis is fixed here; either sign is accepted.
        EXPECT_NEAR(std::fabs(t[0]), 1.0f, 1e-6f);
        EXPECT_NEAR(t[1], 0.0f, 1e-6f);
        EXPECT_NEAR(t[2], 0.0f, 1e-6f);
    }
    model_free_meshes(m);

    // All texture coordinates equal: the longer edge gives the direction.
    m = load("3 1\n0 0 0 0 0 1 0 0\n2 0 0 0 0 1 0 0\n0 1 0 0 0 1 0 0\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    // From the first vertex, the edge along x has length 2 and the one along y length 1, so x wins
    // and is scaled to unit length.
    EXPECT_NEAR(m->tangents[0], 1.0f, 1e-6f);
    EXPECT_NEAR(m->tangents[1], 0.0f, 1e-6f);
    model_free_meshes(m);

    // A vertex no triangle uses still gets a unit tangent.
    m = load("4 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n5 5 5 0 0 1 0 0\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    // Index 9 is the start of the fourth vertex, which the triangle 0 1 2 leaves out. Its
    // direction is left open and just the length is checked.
    const float* t = &m->tangents[9];
    EXPECT_NEAR(t[0] * t[0] + t[1] * t[1] + t[2] * t[2], 1.0f, 1e-6f);
    model_free_meshes(m);
}

// Places files under QV_HOME, where names starting with '@' are looked up. QV_HOME must be set,
// since data() builds a string straight from getenv.
class ModelCacheTest : public ModelTest {
protected:
    std::string data() { return std::string(std::getenv("QV_HOME")); }
    void put(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(data() + "/" + name).parent_path());
        qv_test_write_file(data() + "/" + name, text);
    }
    // Does not create directories, so a put() into the same directory has to come first.
    void put_gz(const std::string& name, const std::string& text)
    {
        gzFile f = gzopen((data() + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        gzwrite(f, text.data(), (unsigned)text.size());
        gzclose(f);
    }
    void TearDown() override
    {
        ModelTest::TearDown();
        // Detail levels are found by looking for sibling files, so leftovers could turn up as
        // levels in a later test.
        std::filesystem::remove_all(data() + "/lod");
    }
};

TEST_F(ModelCacheTest, LevelsOfDetailFromSiblings)
{
    put("lod/bike.zm", TRIANGLE_LEGACY);
    put("lod/bike_lod1.zm", TRIANGLE_LEGACY);
    put_gz("lod/bike_lod3.zm.gz", TRIANGLE_LEGACY);
    put("lod/bike_lodx.zm", TRIANGLE_LEGACY);
    put("lod/bike_lod2.zm", "not a model");
    // The expected distances are 2 to the power of the level: 2 for lod1 and 8 for lod3. The
    // unreadable lod2 is skipped without ending the chain, and lodx has no number and is ignored.
    model* m = model_get("@lod/bike.zm");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->lod_distance, 0.0f);
    ASSERT_NE(m->next_lod, nullptr);
    EXPECT_FLOAT_EQ(m->next_lod->lod_distance, 2.0f);
    EXPECT_STREQ(model_name(m->next_lod), "@lod/bike_lod1.zm");
    ASSERT_NE(m->next_lod->next_lod, nullptr);
    EXPECT_FLOAT_EQ(m->next_lod->next_lod->lod_distance, 8.0f);
    // The name keeps the plain .zm ending although the file on disk is gzipped.
    EXPECT_STREQ(model_name(m->next_lod->next_lod), "@lod/bike_lod3.zm");
    EXPECT_EQ(m->next_lod->next_lod->next_lod, nullptr);

    // A real path is not searched for levels.
    model* plain = model_get((data() + "/lod/bike.zm").c_str());
    ASSERT_NE(plain, nullptr);
    // The cache goes by name, so the same file asked for by its real path is a separate model.
    EXPECT_NE(plain, m);
    EXPECT_EQ(plain->next_lod, nullptr);
}

TEST_F(ModelCacheTest, CaseMismatchAndGenerations)
{
    put("lod/cone.zm", TRIANGLE_LEGACY);
    put("lod/flag.zm", TRIANGLE_LEGACY);
    model* cone = model_get("@lod/cone.zm");
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(cone->generation, 0);
    int shown = msg_ring.next;
    // The lookup ignores case and returns the cached model, but leaves a warning in the ring slot
    // saved just before.
    EXPECT_EQ(model_get("@LOD/Cone.zm"), cone);
    EXPECT_NE(std::strstr(msg_ring.lines[shown], "Warning: case mismatch on '@LOD/Cone.zm'"), nullptr);

    model_generation = 1;
    model* flag = model_get("@lod/flag.zm");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->generation, 1);
    model_generation = 2;
    EXPECT_EQ(model_get("@lod/cone.zm"), cone);
    EXPECT_EQ(cone->generation, 2) << "asking re-stamps, even a model stamped 0";
    model_purge();  // the flag is stale, the cone current
    EXPECT_EQ(model_get("@lod/cone.zm"), cone);
    // The purge freed the old flag, so that pointer must not be used any more. Comparing addresses
    // would prove nothing either, as the allocator may reuse the block.
    model* again = model_get("@lod/flag.zm");
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->generation, 2) << "purged and loaded anew";
}

}  // namespace
