/*
 * Writes small lighting files into the test folder, reads them with track_read_lighting and checks
 * the globals that call fills: track_lighting, the fog and sky variables and the track_flares
 * array. Results live in those globals and not in the fixture, so a test can read several files in
 * a row and look at what the last one left. The cases cover the keywords, the defaults, the limits
 * on values, lines that scan only in part, and input that ends the reading early or is absent.
 */
#include "core/core_hooks.h"
#include "core/msg.h"
#include "qv_test.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class LightingTest : public ::testing::Test {
protected:
    void TearDown() override { track_lighting_free(); }
    // Rewrites the same file at each call, so a second read in one test sees only the new text.
    // The file name matters: the error messages checked in UnknownKeywordStopsReading contain it.
    void read(const std::string& text)
    {
        std::string path = qv_test_dir() + "/lighting";
        qv_test_write_file(path, text);
        track_read_lighting(path.c_str());
    }
    // The reference points into the array's storage, so take it again after another read.
    const flare& flare_at(int i) { return *static_cast<const flare*>(truv_array_at(&track_flares, i)); }
};

TEST_F(LightingTest, EveryKeyword)
{
    // The layout varies on purpose: leading blanks, a tab, an empty line, brackets with and
    // without inner spaces and one CRLF ending must all scan alike.
    read("sun_vector [ 0 2 0 ]\n"
         "  sun_color [0.9 0.8 0.7]\n"
         "\tambient [ 0.1 0.2 0.3 ]\n"
         "\n"
         "global_ambient [ 0.4 0.5 0.6 ]\n"
         "sky_n @nosuch-n.png\n"
         "sky_env @nosuch-env.png\r\n"
         "flare_element [ 1 2 ] [ 0.5 0.25 0.125 ] 3 @nosuch-flare.png\n"
         "flare_element [ 4 5 ] [ 1 1 1 ] 2 @nosuch-flare.png\n"
         "flare_point [ 10 20 30 ]\n"
         "flare_element [ 6 7 ] [ 1 1 1 ] 1 @nosuch-flare.png\n"
         "flare_vector [ 0 1 0 ]\n"
         "flare_element [ 8 9 ] [ 1 1 1 ] 1 @dropped.png\n"
         "fog [ 0.3 0.4 0.5 ] 0.002\n"
         "dynamic_lighting 2\n"
         "near_plane 0.5\n"
         "far_plane 3000\n");
    const track_lighting_record& l = track_lighting;
    EXPECT_FLOAT_EQ(l.sun_vector[0], 0.0f);
    // The file gives (0, 2, 0), whose length is 2, so the stored y is 2 / 2 = 1.
    EXPECT_FLOAT_EQ(l.sun_vector[1], 1.0f) << "normalised";
    EXPECT_FLOAT_EQ(l.sun_color[2], 0.7f);
    EXPECT_FLOAT_EQ(l.ambient[1], 0.2f);
    EXPECT_FLOAT_EQ(l.global_ambient[2], 0.6f);
    EXPECT_EQ(l.dynamic_lighting, 1);
    EXPECT_FLOAT_EQ(l.near_plane, 0.5f);
    EXPECT_FLOAT_EQ(l.far_plane, 3000.0f);
    EXPECT_FLOAT_EQ(fog_color[0], 0.3f);
    EXPECT_FLOAT_EQ(fog_color[3], 1.0f);
    EXPECT_FLOAT_EQ(fog_density, 0.002f);
    EXPECT_EQ(sky_tex[0], 0u) << "a sky that does not load is 0";
    EXPECT_EQ(sky_env_tex, 0u);

    // Elements gather until a flare_point or flare_vector line takes them: two go to the point,
    // one to the vector, and the last has no line to place it.
    ASSERT_EQ(track_flares.count, 2) << "elements after the last placing line are dropped";
    const flare& a = flare_at(0);
    EXPECT_EQ(a.kind, 0);
    EXPECT_FLOAT_EQ(a.position[2], 30.0f);
    ASSERT_EQ(a.element_count, 2);
    EXPECT_FLOAT_EQ(a.element_shape[0][1], 2.0f);
    EXPECT_FLOAT_EQ(a.element_color[0][2], 0.125f);
    EXPECT_FLOAT_EQ(a.element_scale[0], 3.0f);
    EXPECT_FLOAT_EQ(a.element_scale[1], 2.0f);
    EXPECT_FLOAT_EQ(a.element_scale[2], 1.0f) << "unused elements keep their defaults";
    EXPECT_FLOAT_EQ(a.visibility, 0.0f);
    const flare& b = flare_at(1);
    EXPECT_EQ(b.kind, 1);
    EXPECT_EQ(b.element_count, 1);
    EXPECT_FLOAT_EQ(b.element_shape[0][0], 6.0f);

    // Lit meshes take their ambient light back from the track.
    core_hooks saved = g_core_hooks;
    // The hook table is global, so the copy taken above is put back at the end for the tests that
    // follow.
    track_fill_core_hooks();
    ASSERT_NE(g_core_hooks.model_ambient, nullptr);
    float global_ambient[3], ambient[3];
    g_core_hooks.model_ambient(global_ambient, ambient);
    EXPECT_EQ(std::memcmp(ambient, track_lighting.ambient, sizeof ambient), 0);
    EXPECT_EQ(std::memcmp(global_ambient, track_lighting.global_ambient, sizeof global_ambient), 0);
    g_core_hooks = saved;
}

TEST_F(LightingTest, PlanesAreClamped)
{
    // Rows that set one plane show the default of the other: near 0.25, far 5000. The near plane
    // is held to 1/1024 .. 0.875, and a far plane not beyond the near one falls back to 5000.
    struct {
        const char* text;
        float near_plane, far_plane;
    } cases[] = {
        {"near_plane 0\n", 1.0f / 1024.0f, 5000.0f},
        {"near_plane 2\n", 0.875f, 5000.0f},
        {"far_plane 0.5\n", 0.25f, 0.5f},
        {"near_plane 0.8\nfar_plane 0.5\n", 0.8f, 5000.0f},  // no depth range: the default far plane
        {"near_plane 0.5\nfar_plane 0.5\n", 0.5f, 5000.0f},
        {"far_plane 5000000\n", 0.25f, 1048576.0f},
        {"far_plane nan\n", 0.25f, 5000.0f},
        {"far_plane\n", 0.25f, 5000.0f},
    };
    for (const auto& c : cases) {
        read(c.text);
        EXPECT_FLOAT_EQ(track_lighting.near_plane, c.near_plane) << c.text;
        EXPECT_FLOAT_EQ(track_lighting.far_plane, c.far_plane) << c.text;
    }
}

TEST_F(LightingTest, SunVectorAndSwitch)
{
    read("sun_vector [ 0 0 0 ]\n");
    // The default direction is (1, 1, 1) before scaling, so each component becomes 1 / sqrt(3),
    // about 0.577.
    const float s = 1.0f / std::sqrt(3.0f);
    for (int k = 0; k < 3; k++)
        EXPECT_FLOAT_EQ(track_lighting.sun_vector[k], s) << "a zero sun keeps the default direction";
    read("sun_vector [ 3 4 ]\n");  // two values scan, the third stays
    // The unscanned third value is still the default 1, giving a length of sqrt(9 + 16 + 1).
    EXPECT_FLOAT_EQ(track_lighting.sun_vector[0], 3.0f / std::sqrt(26.0f));

    // Only the first entry spells out std::pair; the list's element type is deduced from it and
    // the braced entries convert to that.
    for (auto [text, expect] : {std::pair{"dynamic_lighting 0\n", 0},
                                {"dynamic_lighting -3\n", 0},
                                {"dynamic_lighting 2\n", 1},
                                {"dynamic_lighting x\n", 0}}) {
        read(text);
        EXPECT_EQ(track_lighting.dynamic_lighting, expect) << text;
    }
}

TEST_F(LightingTest, NinthElementIgnored)
{
    std::string text;
    // Each element's first shape value is its index, so the check on slot 7 also shows that the
    // ninth did not overwrite the eighth.
    for (int i = 0; i < 9; i++)
        text += "flare_element [ " + std::to_string(i) + " 0 ] [ 1 1 1 ] 1 @none.png\n";
    text += "flare_element [ 1 2 ] [ 1 1 ] 1 @none.png\n";  // a value missing
    read(text + "flare_point [ 0 0 0 ]\n");
    ASSERT_EQ(track_flares.count, 1);
    EXPECT_EQ(flare_at(0).element_count, 8);
    EXPECT_FLOAT_EQ(flare_at(0).element_shape[7][0], 7.0f);
}

TEST_F(LightingTest, FlarePlacedWithWhatScans)
{
    // A short vector is filled up with 0 and a bare flare_point still adds a flare.
    read("flare_vector [ 5 6 ]\nflare_point\n");
    ASSERT_EQ(track_flares.count, 2);
    EXPECT_FLOAT_EQ(flare_at(0).position[1], 6.0f);
    EXPECT_FLOAT_EQ(flare_at(0).position[2], 0.0f);
    EXPECT_EQ(flare_at(0).kind, 1);
    EXPECT_EQ(flare_at(1).kind, 0);
}

TEST_F(LightingTest, UnknownKeywordStopsReading)
{
    // The next free slot of the message ring, taken before the read: the two messages land there
    // and in the slot after it, wrapping at MSG_RING_LINES.
    int shown = msg_ring.next;
    read("near_plane 2\nsunshine [ 1 1 1 ]\nfar_plane 10\n");
    EXPECT_STREQ(msg_ring.lines[shown], "Error reading lighting: Unknown identifier 'sunshine'\n");
    EXPECT_EQ(msg_ring.lines[(shown + 1) % MSG_RING_LINES], "File \"" + qv_test_dir() + "/lighting\"")
        << "the file is named after it";
    EXPECT_EQ((shown + 2) % MSG_RING_LINES, msg_ring.next);
    EXPECT_FLOAT_EQ(track_lighting.near_plane, 0.875f) << "what was read is finished";
    EXPECT_FLOAT_EQ(track_lighting.far_plane, 5000.0f) << "the line after it is not read";
}

TEST_F(LightingTest, MissingFileKeepsDefaults)
{
    read("fog [ 0.1 0.1 0.1 ] 0.5\nsun_vector [ 1 0 0 ]\n");
    // The second read must undo the first: density returns to 0 and the sun to the raw (1, 1, 1),
    // while the fog colour stays.
    track_read_lighting((qv_test_dir() + "/no-such-lighting").c_str());
    EXPECT_FLOAT_EQ(track_lighting.sun_vector[0], 1.0f);
    EXPECT_FLOAT_EQ(track_lighting.sun_vector[1], 1.0f) << "not normalised";
    EXPECT_FLOAT_EQ(fog_density, 0.0f);
    EXPECT_FLOAT_EQ(fog_color[0], 0.1f) << "the fog colour is kept between tracks";
    EXPECT_EQ(track_flares.count, 0);
}

}  // namespace
