// Statues and billboards whose models and textures load (an OpenGL context
// is needed for the textures): the normal and specular variants, and savers
// writing the names of what loaded.
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/model.h"
#include "core/tex_manager.h"
#include "platform/truv_window.h"
#include "track/track_objects.h"
#include "track_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A complete 2 by 2 picture: the header, then 2 * 2 * 3 = 12 colour bytes, all equal.
const std::string PPM = "P6\n2 2\n255\n" + std::string(12, '\x60');

class LoadedObjects : public testing::Test {
protected:
    // One window serves all tests of the suite. The capabilities are read after it opens, since
    // OpenGL can only be queried with a current context.
    static void SetUpTestSuite()
    {
        w = truv_gl_window_open("Objects", 64, 64, 24, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        gl_detect_caps();
    }
    static void TearDownTestSuite() { truv_gl_window_close(w); }
    static window* w;

    std::vector<float> heights = std::vector<float>(SMALL_V * SMALL_V, 0.0f);
    std::vector<uint8_t> tiles = std::vector<uint8_t>(4, 0);
    std::string folder;

    void SetUp() override
    {
        small_terrain_setup(track_terrain, heights.data(), tiles.data());
        static char name[] = "gltrack";
        folder = fresh_track_folder(name);
        track_objects_create();
        // The gaps matter as much as the files: there is no wall_spec and no hut_norm, so the
        // wall's two variants must come from different base names. The file ending in .png holds
        // PPM data too.
        const char* files[] = {"wall.ppm",         "wall_norm.ppm",         "hut_spec.ppm",
                               "fence-repeat.ppm", "fence_norm-repeat.png", "fence_spec-repeat.ppm",
                               "board.ppm"};
        for (const char* f : files)
            qv_test_write_file(folder + f, PPM);
        // A minimal model of three vertices and one triangle, enough for the model pointer to be
        // non-null.
        qv_test_write_file(folder + "hut.zm", "ZM1\n16 0.5 0.5 0.5 1 3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n"
                                              "0 0 1 0 1 0 0 1\n0 1 2\n");
    }
    void TearDown() override
    {
        track_objects_free();
        terrain_reset(track_terrain);
        track_folder = nullptr;
        // A global setting that the first test turns on, so it is put back for whatever runs next.
        g_settings.shaders_on = 0;
    }
    statue* statue_at(int k) { return static_cast<statue*>(truv_array_at(&track_statues, k)); }
};
window* LoadedObjects::w;

// A null name is replaced, because building a std::string from a null pointer is undefined.
std::string name_of(texture_id id)
{
    const char* n = tex_name(id);
    return n ? n : "(none)";
}

}  // namespace

TEST_F(LoadedObjects, TextureVariantsBesideTheTextureThenTheModel)
{
    // Set before the statue is added, because the variants are looked up during the add.
    g_settings.shaders_on = 1;
    statue* s = statue_at(track_add_statue(1, 0, 1, 0, "@gltrack/hut.zm", "@gltrack/wall.ppm", nullptr));
    ASSERT_NE(s->model, nullptr);
    EXPECT_EQ(name_of(s->texture), "@gltrack/wall.ppm");
    EXPECT_EQ(name_of(s->normal_texture), "@gltrack/wall_norm.ppm");
    // No wall_spec exists beside the texture, so the search goes on with the model's name and
    // finds hut_spec.
    EXPECT_EQ(name_of(s->spec_texture), "@gltrack/hut_spec.ppm");

    s = statue_at(track_add_statue(1, 0, 1, 0, "@gltrack/hut.zm", "@gltrack/fence-repeat.ppm", nullptr));
    // The suffix goes in front of -repeat, not at the end of the name, and the variant may have
    // another extension than its texture.
    EXPECT_EQ(name_of(s->normal_texture), "@gltrack/fence_norm-repeat.png");
    EXPECT_EQ(name_of(s->spec_texture), "@gltrack/fence_spec-repeat.ppm");

    // Without shaders, no variants; without a model, no textures at all.
    g_settings.shaders_on = 0;
    s = statue_at(track_add_statue(1, 0, 1, 0, "@gltrack/hut.zm", "@gltrack/wall.ppm", nullptr));
    EXPECT_NE(s->texture, 0);
    EXPECT_EQ(s->normal_texture, 0);
    EXPECT_EQ(s->spec_texture, 0);
    s = statue_at(track_add_statue(1, 0, 1, 0, nullptr, "@gltrack/wall.ppm", nullptr));
    EXPECT_EQ(s->texture, 0);

    // The second argument is the ending to be replaced by the third. The name does not end in
    // .png, so nothing is loaded and the result is 0; with .ppm it becomes wall_norm.ppm.
    EXPECT_EQ(track_load_texture_variant("@gltrack/wall.ppm", ".png", "_norm.ppm"), 0);
    EXPECT_NE(track_load_texture_variant("@gltrack/wall.ppm", ".ppm", "_norm.ppm"), 0);
}

TEST_F(LoadedObjects, SaversWriteWhatLoaded)
{
    qv_test_write_file(folder + "statues", "[ 1 0 1 ] 0.5 @gltrack/hut.zm @gltrack/wall.ppm null\n");
    qv_test_write_file(folder + "billboards", "[ 2 0 2 ] 1 1 #102030#@gltrack/board.ppm\n");
    track_read_statues(track_file_name("statues").c_str());
    track_read_billboards(track_file_name("billboards").c_str());
    ASSERT_EQ(track_statues.count, 1);
    ASSERT_NE(statue_at(0)->model, nullptr);
    // The model and texture must really have loaded, or the check below would only repeat the case
    // of names kept from the file.
    ASSERT_NE(statue_at(0)->texture, 0);
    ASSERT_EQ(track_save_statues(), 1);
    ASSERT_EQ(track_save_billboards(), 1);
    EXPECT_EQ(qv_test_read_file(folder + "statues"),
              "[1.000000 0.000000 1.000000] 0.500000 @gltrack/hut.zm @gltrack/wall.ppm null\n");
    // The tint is not part of the loaded texture's name, so the saver has to put #102030# back in
    // front of it.
    EXPECT_EQ(qv_test_read_file(folder + "billboards"),
              "[2.000000 0.000000 2.000000] 1.000000 1.000000 #102030#@gltrack/board.ppm\n");
}
