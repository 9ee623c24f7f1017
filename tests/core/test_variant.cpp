/*
 * Tests how variants of a picture are listed and how matching models and texture maps are found by
 * name. The suite writes a small tree of files under the data folder before the first lookup, and
 * the tests then ask for listings, derived names, models and maps from that tree. Models are freed
 * after each test, and the shader setting decides whether maps load at all.
 */
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/model.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "platform/truv_array.h"
#include "platform/truv_window.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

const char* TRIANGLE = "3 1\n0 0 0 0 0 1 0 0\n1 0 0 0 0 1 1 0\n0 1 0 0 0 1 0 1\n0 1 2\n";

// QV_HOME must be set: a std::string cannot be built from the null that getenv returns otherwise.
std::string data_dir()
{
    return std::getenv("QV_HOME");
}

void put(const std::string& name, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(data_dir() + "/" + name).parent_path());
    qv_test_write_file(data_dir() + "/" + name, text);
}

// Files for every test of this program; the file index is built once.
class VariantTest : public ::testing::Test {
protected:
    // Only the names of the rider_body files matter, so one letter will do as content, while
    // models and maps are really loaded and need valid data. The _norm, _spec, .jpg and not_ names
    // are there to be left out of the listing.
    static void SetUpTestSuite()
    {
        fs_reset_for_tests();
        put("rider_body-red.png", "x");
        put("rider_body-red_norm.png", "x");
        put("rider_body-red_spec.png.scram", "x");
        put("gear/rider_body-blue.png.scram", "x");
        put("gear/rider_body-green.jpg", "x");
        put("not_rider_body-grey.png", "x");
        put("models/helmet.zm", TRIANGLE);
        put("models/helmet-red.zm", TRIANGLE);
        put("gear/boot-blue.zm", TRIANGLE);
        const unsigned char grey[2 * 2 * 3] = {90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90, 90};
        std::filesystem::create_directories(data_dir() + "/maps");
        for (const char* name : {"maps/body_norm.png", "maps/helmet_spec.png"})
            ASSERT_EQ(img_write_png_rgb((data_dir() + "/" + name).c_str(), grey, 2, 2), 1);
    }
    void TearDown() override { model_free_all(); }
    // Takes ownership of the string and frees it; null becomes "(null)" so that it can be compared
    // like any other result.
    std::string str(char* s)
    {
        std::string out = s ? s : "(null)";
        std::free(s);
        return out;
    }
};

// The array hands back the address of a slot, and the slot holds the string pointer, hence the
// extra dereference. The string itself may be null, as the default variant's path is.
const char* at(const growable_array& a, int i)
{
    return *static_cast<const char* const*>(truv_array_at(&a, i));
}

TEST_F(VariantTest, ListsVariantsOfAPrefix)
{
    growable_array paths = {}, names = {};
    // The blue file exists only with .scram added to its name, yet its listed path ends in .png.
    tex_list_variants(&paths, &names, "rider_body-");
    ASSERT_EQ(paths.count, 3);
    ASSERT_EQ(names.count, 3);
    EXPECT_EQ(at(paths, 0), nullptr);
    EXPECT_STREQ(at(names, 0), "default");
    EXPECT_STREQ(at(paths, 1), "@gear/rider_body-blue.png");
    EXPECT_STREQ(at(names, 1), "blue");
    EXPECT_STREQ(at(paths, 2), "@rider_body-red.png");
    EXPECT_STREQ(at(names, 2), "red");

    tex_list_variants(&paths, &names, "wheels-");
    EXPECT_EQ(paths.count, 1) << "refilled, only the default left";
    EXPECT_STREQ(at(names, 0), "default");
    truv_array_free(&paths);
    truv_array_free(&names);
}

TEST_F(VariantTest, NameHelpers)
{
    EXPECT_EQ(str(str_replace_suffix("a.png", "b.png", ".seq")), "(null)");
    EXPECT_EQ(str(str_replace_suffix("a.png", ".png", ".seq")), "a.seq");
    EXPECT_EQ(str(str_replace_suffix("g", "long", "x")), "(null)");
    // The part between the two dashes, red, goes in front of the model's extension; a folder
    // before the picture's name makes no difference.
    EXPECT_EQ(str(str_variant_path("@models/helmet.zm", "rider_head-red-visor.png", ".zm")), "@models/helmet-red.zm");
    EXPECT_EQ(str(str_variant_path("@models/helmet.zm", "gear/rider_head-red-visor.png", ".zm")),
              "@models/helmet-red.zm");
    EXPECT_EQ(str(str_variant_path("@models/helmet.zm", "rider_head-red.png", ".zm")), "(null)") << "one '-' only";
    EXPECT_EQ(str(str_variant_path("@data.2/helmet", "rider_head-red-visor.png", ".zm")), "(null)")
        << "the last '.' is in a folder name";
    EXPECT_EQ(str(str_variant_path("@models/helmet.zm", "my-gear/rider_head.png", ".zm")), "(null)")
        << "only the file part counts";
}

TEST_F(VariantTest, VariantModels)
{
    model* plain = model_load_variant("@models/helmet.zm", nullptr, 1);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(model_name(plain), "@models/helmet.zm");
    model* red = model_load_variant("@models/helmet.zm", "rider_head-red-x.png", 1);
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(model_name(red), "@models/helmet-red.zm");

    // Beside the picture when the variant is not next to the model.
    model* boot = model_load_variant("@models/boot.zm", "@gear/rider_feet-blue-x.png", 1);
    ASSERT_NE(boot, nullptr);
    EXPECT_STREQ(model_name(boot), "@gear/boot-blue.zm");

    // A variant path that leads nowhere never falls back to the plain model.
    int shown = msg_ring.next;
    // New warnings land from the ring index saved above: the first at shown, the second at shown +
    // 1. A picture without a folder leaves one path to try, one with a folder two, and the warning
    // names both.
    EXPECT_EQ(model_load_variant("@models/helmet.zm", "rider_head-gold-x.png", 1), nullptr);
    EXPECT_STREQ(msg_ring.lines[shown], "Warning: Can't load @models/helmet-gold.zm");
    EXPECT_EQ(model_load_variant("@models/helmet.zm", "@gear/rider_head-gold-x.png", 1), nullptr);
    EXPECT_STREQ(msg_ring.lines[shown + 1], "Warning: Can't load @models/helmet-gold.zm or @gear/helmet-gold.zm");
    EXPECT_EQ(model_load_variant("@models/visor.zm", nullptr, 0), nullptr);
    EXPECT_EQ(msg_ring.next, shown + 2) << "no warning asked for";
}

TEST_F(VariantTest, MapsNeedShaders)
{
    g_settings.shaders_on = 0;
    EXPECT_EQ(tex_load_normal_map("@rider_body-red.png", nullptr), 0u);
    EXPECT_EQ(tex_load_spec_map("@rider_body-red.png", "@rider_body-red.png"), 0u);
    EXPECT_EQ(tex_load_normal_map("@maps/body.png", nullptr), 0u) << "not even an existing map";
}

TEST_F(VariantTest, MapsFromEitherName)
{
    // Texture ids need a GL context, so the window comes before the first map load.
    window* w = truv_gl_window_open("Maps", 32, 32, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    gl_detect_caps();
    g_settings.shaders_on = 1;
    unsigned body = tex_load_normal_map("@maps/body.png", nullptr);
    EXPECT_NE(body, 0u);
    // No other_norm.png exists, so the second name is tried: body.tga loses its extension and
    // leads to body_norm.png, which gives the same id as before.
    EXPECT_EQ(tex_load_normal_map("@maps/other.png", "@maps/body.tga"), body) << "the second name's map";
    EXPECT_EQ(tex_load_normal_map("@maps/other.png", "@maps/none"), 0u) << "a name without extension";
    EXPECT_NE(tex_load_spec_map("@maps/helmet.zm", nullptr), 0u);
    // The tree holds only a normal map for body and only a spec map for helmet, so this lookup
    // finds nothing.
    EXPECT_EQ(tex_load_spec_map("@maps/body.png", nullptr), 0u);
    g_settings.shaders_on = 0;
    truv_gl_window_close(w);
}

}  // namespace
