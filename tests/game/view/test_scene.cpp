// The race scene: the billboard order (depth keys, equal keys, the camera's
// own depth, regrouping), the ghost fade, and under Xvfb with the generated
// starter track loaded: a billboard lands on the pixels its world point
// and size predict, the sky box shows the right face the right way round
// for each camera direction, the lens flare is seen and hidden, the lap
// board follows the leader, a rider out of the view is left out without a
// pixel changing, the far riders of a 40-robot grid draw their lower
// levels, a window of no height draws nothing. Pictures of the scene, the
// grid and the loading screen go to pictures/.
#include "bike/bike_info.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_draw.h"
#include "bike/rider_pose.h"
#include "core/font.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image.h"
#include "core/image_png.h"
#include "core/model.h"
#include "core/model_draw.h"
#include "core/shader.h"
#include "core/tex_manager.h"
#include "game/net/net_client.h"
#include "game/race/engine_sound.h"
#include "game/race/race.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/view/hud.h"
#include "game/view/scene.h"
#include "game/view/scene_billboards.h"
#include "game/view/scene_flaggers.h"
#include "game/view/scene_glare.h"
#include "game/view/scene_loading.h"
#include "game/view/scene_riders.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int W = 640, H = 480;

billboard make_board(float x, float y, float z, float width, float height, texture_id texture)
{
    billboard b{};
    b.x = x;
    b.y = y;
    b.z = z;
    b.width = width;
    b.height = height;
    b.texture = texture;
    b.r = b.g = b.b = b.a = 255;
    return b;
}

// The camera looking along -z from the origin (identity orientation).
const float IDENTITY[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float ORIGIN[3] = {0, 0, 0};

std::vector<int> order_list()
{
    std::vector<int> out;
    const int* o = static_cast<const int*>(billboard_order.data);
    for (int k = 0; o[k] != -1; k++)
        out.push_back(o[k]);
    return out;
}

// Billboards built by hand in the track's lists, no drawing.
class BillboardOrder : public testing::Test {
protected:
    void SetUp() override
    {
        track_objects_free();
        track_objects_create();
        // The particle sprites come first on a track: hidden ones here.
        billboard hidden = make_board(0, 0, 0, 1, 1, 0);
        for (int i = 0; i < PARTICLE_BILLBOARD_COUNT; i++)
            add(hidden);
    }
    void TearDown() override { track_objects_free(); }
    int add(const billboard& b)
    {
        int zero = 0;
        truv_array_append(&billboard_order, &zero);
        truv_array_append(&billboard_order, &zero);
        truv_array_append(&track_billboards, &b);
        return track_billboards.count - 1;
    }
};

TEST_F(BillboardOrder, FarToNearEqualKeysInIndexOrderAndNothingAtOrBehindTheEye)
{
    int near = add(make_board(0, 0, -10, 2, 2, 5));
    int far = add(make_board(3, 0, -100, 2, 2, 6));
    int equal_a = add(make_board(-4, 0, -50, 2, 2, 7));
    int equal_b = add(make_board(4, 0, -50, 2, 2, 8));
    add(make_board(0, 0, 0, 2, 2, 9));    // at the eye's depth
    add(make_board(0, 0, 20, 2, 2, 10));  // behind
    billboard clear = make_board(0, 0, -30, 2, 2, 11);
    clear.a = 0;
    add(clear);
    add(make_board(0, 0, -30, 2, 2, 0));  // no texture
    EXPECT_EQ(scene_order_billboards(ORIGIN, IDENTITY, 1), 4);
    EXPECT_EQ(order_list(), (std::vector<int>{far, equal_a, equal_b, near}));
}

TEST_F(BillboardOrder, TheRadixSortIsStableOverEveryKeyByte)
{
    // Keys that differ in one byte each, and duplicates of each.
    const int keys[] = {0x01020304, 0x00000005, 0x01000000, 0x00010000, 0x00000100, 0x01020304, 0x00000005, 0x7fffffff};
    std::vector<int> list;
    for (int k : keys) {
        billboard b = make_board(0, 0, 0, 1, 1, 1);
        b.sort_key = k;
        list.push_back(add(b));
    }
    std::vector<int> scratch(list.size());
    std::vector<int> sorted = list;
    scene_radix_sort(sorted.data(), scratch.data(), int(sorted.size()));
    int base = PARTICLE_BILLBOARD_COUNT;
    EXPECT_EQ(sorted, (std::vector<int>{base + 1, base + 6, base + 4, base + 3, base + 2, base, base + 5, base + 7}));
}

TEST_F(BillboardOrder, ParticlesMoveTowardTheEyeByTheirWidth)
{
    // A particle 3 ft behind a board but 4 ft wide (size 4, width factor
    // 1 as the loader reserves it) sorts in front of it.
    billboard dirt = make_board(0, 0, -23, 4, 1, 3);
    std::memcpy(truv_array_at(&track_billboards, 0), &dirt, sizeof dirt);
    int board = add(make_board(0, 0, -20, 8, 2, 4));
    scene_order_billboards(ORIGIN, IDENTITY, 1);
    EXPECT_EQ(order_list(), (std::vector<int>{board, 0}));
}

TEST_F(BillboardOrder, RegroupingPullsOnlySeparableSameTextureSpritesForward)
{
    struct regroup_case {
        const char* what;
        float between_x;  // the sprite of another texture between the two
        int lookahead;
        bool regrouped;
    } cases[] = {
        {"apart on screen", 30.0f, 8, true},
        {"overlapping on screen", -20.0f, 8, false},
        {"beyond the lookahead", 30.0f, 2, false},
        {"lookahead 1 draws the sorted order", 30.0f, 1, false},
    };
    for (const regroup_case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        int a = add(make_board(-20, 0, -100, 4, 4, 1));
        int between = add(make_board(c.between_x, 0, -90, 4, 4, 2));
        int b = add(make_board(-16, 0, -80, 4, 4, 1));
        scene_order_billboards(ORIGIN, IDENTITY, c.lookahead);
        std::vector<int> expected = c.regrouped ? std::vector<int>{a, b, between} : std::vector<int>{a, between, b};
        EXPECT_EQ(order_list(), expected);
    }
}

TEST(GhostFade, InvisibleWithinHalfTheDistanceSolidFromIt)
{
    struct fade_case {
        float d, g, alpha;
    } cases[] = {{0, 10, 0}, {5, 10, 0}, {7.5f, 10, 0.5f}, {10, 10, 1}, {25, 10, 1}, {0, 0, 1}, {3, 0, 1}};
    for (const fade_case& c : cases) {
        float a = scene_ghost_alpha(c.d, c.g);
        EXPECT_FLOAT_EQ(a, c.alpha) << "at " << c.d << " ft with fade distance " << c.g;
    }
}

// The generated sky: five different faces, the sun's white disc on the up
// face where the starter track's sun vector points, and nowhere else.
TEST(GeneratedSky, FiveFacesAndTheSunOnTheOneItShinesThrough)
{
    install_generated_data();
    const char* names[5] = {"@sky-n.ppm", "@sky-e.ppm", "@sky-s.ppm", "@sky-w.ppm", "@sky-u.ppm"};
    std::vector<std::vector<uint8_t>> faces;
    int sun_face = -1, sun_x = 0, sun_y = 0, white = 0;
    for (int f = 0; f < 5; f++) {
        stream* st = fs_open(names[f], "rb");
        ASSERT_NE(st, nullptr) << names[f];
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(img_read_rgb(st, &px, &w, &h), 1) << names[f];
        fs_close(st);
        ASSERT_EQ(w, 128);
        ASSERT_EQ(h, 128);
        faces.emplace_back(px, px + w * h * 3);
        std::free(px);
        for (int k = 0; k < w * h; k++)
            if (faces[f][k * 3] == 255 && faces[f][k * 3 + 1] == 255 && faces[f][k * 3 + 2] == 255) {
                white++;
                sun_face = f;
                sun_x = k % w;
                sun_y = k / w;
            }
    }
    for (int a = 0; a < 5; a++)
        for (int b = a + 1; b < 5; b++)
            EXPECT_NE(faces[a], faces[b]) << names[a] << " and " << names[b];
    EXPECT_EQ(sun_face, 4);
    EXPECT_GT(white, 4);
    // The sun (-0.5, 0.8, -0.35) meets the up face at x = -0.625, z = -0.4375:
    // texture s = (x + 1) / 2, t = (1 - z) / 2.
    EXPECT_NEAR(sun_x, 0.1875 * 128, 4);
    EXPECT_NEAR(sun_y, 0.71875 * 128, 4);
}

// The starter track loaded into a real window.
class SceneGl : public testing::Test {
protected:
    static window* win;

    // One window and one loaded track for the whole program: textures
    // belong to the window's context.
    static void SetUpTestSuite()
    {
        if (win)
            return;
        install_generated_data();
        win = truv_gl_window_open("Scene", W, H, 32, 8, 24, 0, 0);
        if (!win)
            return;
        gl_detect_caps();
        font_load_all();
        shaders = shader_build_all();
        game_window = win;
        hud_textures[HUD_TITLE] = tex_load("!@title.png");
        track_cameras_init();
        track_list_build();
        track_set_folder("starter");
        loaded = track_load();
        testing::AddGlobalTestEnvironment(new closing);
    }
    struct closing : testing::Environment {
        void TearDown() override
        {
            track_free();
            shader_delete_all();
            track_set_folder(nullptr);
            game_window = nullptr;
            truv_gl_window_close(win);
            win = nullptr;
        }
    };
    static int loaded;
    static int shaders;

    void SetUp() override
    {
        if (!win)
            GTEST_FAIL() << "no OpenGL window (is DISPLAY set?)";
        ASSERT_EQ(loaded, 1);
        screen_state.width = W;
        screen_state.height = H;
        first_board = track_billboards.count;
        saved_flare = cfg_lens_flare.value;
        std::memcpy(saved_sky, sky_tex, sizeof saved_sky);
    }
    void TearDown() override
    {
        // Boards added by a test go again.
        while (track_billboards.count > first_board) {
            truv_array_remove(&track_billboards, track_billboards.count - 1);
            truv_array_remove(&billboard_order, billboard_order.count - 1);
        }
        cfg_lens_flare.value = saved_flare;
        std::memcpy(sky_tex, saved_sky, sizeof saved_sky);
        g_settings.flat_shading = 0;
        g_race = race_session{};
        g_race.finish_lap = g_race.halfway_lap = RACE_LAP_OPEN;
    }

    int first_board = 0;
    int saved_flare = 0;
    unsigned saved_sky[5] = {};

    static std::vector<uint8_t> frame()
    {
        std::vector<uint8_t> px(size_t(W) * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y) { return &px[(size_t(y) * W + x) * 3]; }
    static void save(const std::string& name, const std::vector<uint8_t>& px)
    {
        std::string dir = qv_test_pictures_dir();
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), px.data(), W, H), 1);
    }
    static texture_id solid_texture(const uint8_t left[3], const uint8_t right[3])
    {
        uint8_t px[4 * 4 * 3];
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                std::memcpy(px + (y * 4 + x) * 3, x < 2 ? left : right, 3);
        GLuint id = 0;
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, px);
        glBindTexture(GL_TEXTURE_2D, 0);
        return id;
    }
    static texture_id dirt_texture() { return tex_load("@colors/white.png"); }
    // An orientation looking along `f` (unit) with the world's up above.
    static void look(const float f[3], float m[9])
    {
        float r[3] = {-f[2], 0, f[0]};
        float n = std::sqrt(r[0] * r[0] + r[2] * r[2]);
        r[0] /= n;
        r[2] /= n;
        float u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
        const float o[9] = {r[0], u[0], -f[0], r[1], u[1], -f[1], r[2], u[2], -f[2]};
        std::memcpy(m, o, sizeof o);
    }
    // An orientation from the eye toward the point.
    static void look_at(const float eye[3], const float point[3], float m[9])
    {
        float f[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
        const float d = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (float& v : f)
            v /= d;
        look(f, m);
    }
    static void render(const float eye[3], const float m[9], double fov = 90.0)
    {
        truv_frame_begin(win);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_render(eye, m, fov, -1);
    }
    // High above the middle of the track, where nothing but sky and what
    // a test adds is at the eye's height.
    static void high_eye(float eye[3])
    {
        eye[0] = 1024.0f;
        eye[2] = 1024.0f;
        eye[1] = terrain_height_at(track_terrain, eye[0], eye[2]) + 600.0f;
    }
};
window* SceneGl::win = nullptr;
int SceneGl::loaded = 0;
int SceneGl::shaders = 0;

TEST_F(SceneGl, ABillboardLandsOnThePixelsItsPointAndSizePredict)
{
    float eye[3];
    high_eye(eye);
    // A red board 40 ft in front, its base 5 ft below the eye: 16 wide and
    // 10 tall as the file gives them.
    float ground = terrain_height_at(track_terrain, eye[0] + 6.0f, eye[2] - 40.0f);
    track_add_billboard(eye[0] + 6.0f, eye[1] - 5.0f - ground, eye[2] - 40.0f, 16.0f, 10.0f,
                        "#ff0000#@colors/white.png");
    cfg_lens_flare.value = CFG_NO;
    g_settings.flat_shading = 1;
    render(eye, IDENTITY);
    std::vector<uint8_t> px = frame();
    save("scene_billboard.png", px);
    // fov 90 at 4:3: one unit at distance 1 is half the window's width.
    auto pixel_x = [&](float x) { return W / 2.0f + (x / 40.0f) * (W / 2.0f); };
    auto pixel_y = [&](float y) { return H / 2.0f + (y / 40.0f) * (W / 2.0f); };
    auto red = [&](float x, float y) {
        const uint8_t* p = at(px, int(pixel_x(x)), int(pixel_y(y)));
        return p[0] > 200 && p[1] < 40 && p[2] < 40;
    };
    EXPECT_TRUE(red(6.0f, 0.0f)) << "the middle";
    EXPECT_TRUE(red(-1.5f, -4.5f)) << "inside the left and bottom edges";
    EXPECT_TRUE(red(13.5f, 4.5f)) << "inside the right and top edges";
    EXPECT_FALSE(red(-2.5f, 0.0f)) << "beyond the left edge";
    EXPECT_FALSE(red(14.5f, 0.0f)) << "beyond the right edge";
    EXPECT_FALSE(red(6.0f, 5.5f)) << "above the top";
    EXPECT_FALSE(red(6.0f, -5.5f)) << "below the base";

    // A dirt particle of size 6 and width factor 1.5, 4 ft left of the
    // eye: 9 wide, 6 tall.
    billboard* dirt = static_cast<billboard*>(truv_array_at(&track_billboards, 0));
    billboard saved = *dirt;
    *dirt = make_board(eye[0] - 12.0f, eye[1] - 3.0f, eye[2] - 40.0f, 6.0f, 1.5f, dirt_texture());
    dirt->g = dirt->b = 0;
    render(eye, IDENTITY);
    px = frame();
    *dirt = saved;
    EXPECT_TRUE(red(-12.0f, 0.0f)) << "the particle's middle";
    EXPECT_TRUE(red(-16.0f, 2.5f)) << "inside its left and top edges";
    EXPECT_TRUE(red(-8.0f, -2.5f)) << "inside its right and bottom edges";
    EXPECT_FALSE(red(-17.0f, 0.0f)) << "beyond its left edge";
    EXPECT_FALSE(red(-12.0f, 3.5f)) << "above its top";
}

TEST_F(SceneGl, TheSkyShowsTheFaceTheCameraLooksAt)
{
    const uint8_t colours[5][2][3] = {
        {{200, 0, 0}, {100, 0, 0}},     {{0, 200, 0}, {0, 100, 0}},     {{0, 0, 200}, {0, 0, 100}},
        {{200, 200, 0}, {100, 100, 0}}, {{0, 200, 200}, {0, 100, 100}},
    };
    for (int f = 0; f < 5; f++)
        sky_tex[f] = solid_texture(colours[f][0], colours[f][1]);
    cfg_lens_flare.value = CFG_NO;
    const float c = std::cos(0.5f), s = std::sin(0.5f);  // looking up a little
    struct face_case {
        const char* what;
        float forward[3];
        int face;
    } cases[] = {
        {"north", {0, s, -c}, 0},
        {"east", {c, s, 0}, 1},
        {"south", {0, s, c}, 2},
        {"west", {-c, s, 0}, 3},
    };
    float eye[3];
    high_eye(eye);
    float m[9];
    for (const face_case& k : cases) {
        SCOPED_TRACE(k.what);
        look(k.forward, m);
        render(eye, m);
        std::vector<uint8_t> px = frame();
        EXPECT_EQ(std::vector<uint8_t>(at(px, W / 2 - W / 8, H / 2), at(px, W / 2 - W / 8, H / 2) + 3),
                  std::vector<uint8_t>(colours[k.face][0], colours[k.face][0] + 3))
            << "left of the middle";
        EXPECT_EQ(std::vector<uint8_t>(at(px, W / 2 + W / 8, H / 2), at(px, W / 2 + W / 8, H / 2) + 3),
                  std::vector<uint8_t>(colours[k.face][1], colours[k.face][1] + 3))
            << "right of the middle";
    }
    // Straight up with south at the top of the window: x runs to the right.
    const float up[9] = {1, 0, 0, 0, 0, -1, 0, 1, 0};
    render(eye, up);
    std::vector<uint8_t> px = frame();
    EXPECT_EQ(std::vector<uint8_t>(at(px, W / 4, H / 2), at(px, W / 4, H / 2) + 3),
              std::vector<uint8_t>(colours[4][0], colours[4][0] + 3));
    EXPECT_EQ(std::vector<uint8_t>(at(px, 3 * W / 4, H / 2), at(px, 3 * W / 4, H / 2) + 3),
              std::vector<uint8_t>(colours[4][1], colours[4][1] + 3));
    for (int f = 0; f < 5; f++) {
        GLuint id = sky_tex[f];
        glDeleteTextures(1, &id);
    }
}

// The sky box has no floor: looking down from past the world's edge, where
// no ground is drawn, the window shows the clear colour and nothing of what
// the frame held before (a menu, the last frame's dirt).
TEST_F(SceneGl, PastTheWorldsEdgeTheClearColourShowsBelow)
{
    cfg_lens_flare.value = CFG_NO;
    truv_frame_begin(win);
    glClearColor(1, 0, 1, 1);  // what the frame held before
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(50.0f / 255.0f, 0.6f, 0.8f, 0.0f);  // the game's
    const float eye[3] = {-1500.0f, terrain_height_at(track_terrain, 0.0f, 0.0f) + 100.0f, -1500.0f};
    const float down[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};
    scene_render(eye, down, 90.0, -1);
    std::vector<uint8_t> px = frame();
    save("scene_past_the_world_edge.png", px);
    int stale = 0;
    for (size_t i = 0; i < px.size(); i += 3)
        stale += px[i] == 255 && px[i + 1] == 0 && px[i + 2] == 255;
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(std::vector<uint8_t>(at(px, W / 2, H / 2), at(px, W / 2, H / 2) + 3),
              (std::vector<uint8_t>{50, 153, 204}));
    glClearColor(0, 0, 0, 1);
}

TEST_F(SceneGl, TheSunFlareShowsUnlessSomethingHidesTheSun)
{
    ASSERT_EQ(track_flares.count, 1);
    flare* f = static_cast<flare*>(truv_array_at(&track_flares, 0));
    EXPECT_EQ(f->kind, 1);
    EXPECT_GE(f->element_count, 4);
    float eye[3];
    high_eye(eye);
    float sun[3] = {track_lighting.sun_vector[0], track_lighting.sun_vector[1], track_lighting.sun_vector[2]};
    float m[9];
    look(sun, m);
    cfg_lens_flare.value = CFG_YES;
    render(eye, m);
    EXPECT_FLOAT_EQ(f->visibility, 1.0f) << "the generated sky's sun, straight ahead";
    EXPECT_NEAR(f->screen[0], 0.0f, 1e-4f);
    EXPECT_NEAR(f->screen[1], 0.0f, 1e-4f);
    save("scene_sun_flare.png", frame());

    cfg_lens_flare.value = CFG_NO;
    render(eye, m);
    EXPECT_FLOAT_EQ(f->visibility, 1.0f) << "switched off, nothing is measured";
    cfg_lens_flare.value = CFG_YES;

    // A dark board between the eye and the sun.
    float at[3] = {eye[0] + sun[0] * 30, eye[1] + sun[1] * 30, eye[2] + sun[2] * 30};
    float ground = terrain_height_at(track_terrain, at[0], at[2]);
    track_add_billboard(at[0], at[1] - 10.0f - ground, at[2], 40.0f, 20.0f, "#202020#@colors/white.png");
    render(eye, m);
    EXPECT_EQ(f->visibility, 0.0f) << "behind a dark board";
}

// A quad of the colour at eye depth z (negative) over the whole view, with
// its depth, drawn by hand; then the flares measured from the origin.
void quad_at(float z, float grey)
{
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    glColor4f(grey, grey, grey, 1);
    float x = -z * 2.0f;
    glBegin(GL_QUADS);
    glVertex3f(-x, -x, z);
    glVertex3f(x, -x, z);
    glVertex3f(x, x, z);
    glVertex3f(-x, x, z);
    glEnd();
}

TEST_F(SceneGl, APointFlareIsSeenOverABrightFarSurfaceAndFadesAtTheEdge)
{
    flare point{};
    point.kind = 0;
    truv_array_append(&track_flares, &point);
    flare* f = static_cast<flare*>(truv_array_at(&track_flares, track_flares.count - 1));
    cfg_lens_flare.value = CFG_YES;
    struct point_case {
        const char* what;
        float surface_z, grey;
        float flare_sx, flare_distance;
        float visibility;
    } cases[] = {
        {"in front of a white wall", -10.0f, 1.0f, 0.0f, 5.0f, 1.0f},
        {"behind a white wall", -10.0f, 1.0f, 0.0f, 1000.0f, 0.0f},
        {"before a far wall", -3000.0f, 1.0f, 0.0f, 1000.0f, 1.0f},
        {"over grey", -3000.0f, 0.85f, 0.0f, 1000.0f, 0.0f},
        {"half way into the edge fade", -3000.0f, 1.0f, 1.0f - 0.75f / 64.0f, 1000.0f, 0.5f},
        {"beside the view", -3000.0f, 1.0f, 1.2f, 1000.0f, 0.0f},
    };
    for (const point_case& c : cases) {
        SCOPED_TRACE(c.what);
        truv_frame_begin(win);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_set_projection(W, H, 90.0);
        quad_at(c.surface_z, c.grey);
        f->position[0] = c.flare_sx * c.flare_distance;
        f->position[1] = 0.0f;
        f->position[2] = -c.flare_distance;
        f->visibility = -1.0f;
        scene_test_glare(ORIGIN, IDENTITY);
        EXPECT_NEAR(f->visibility, c.visibility, 1e-3f);
    }
    truv_array_remove(&track_flares, track_flares.count - 1);
}

TEST_F(SceneGl, AFlareOverASkyThatIsNotBrightStaysHidden)
{
    const uint8_t pale[3] = {240, 240, 200};  // blue 200: not bright enough
    texture_id t = solid_texture(pale, pale);
    for (unsigned& s : sky_tex)
        s = t;
    float eye[3];
    high_eye(eye);
    float m[9];
    look(track_lighting.sun_vector, m);
    cfg_lens_flare.value = CFG_YES;
    render(eye, m);
    const flare* f = static_cast<const flare*>(truv_array_at(&track_flares, 0));
    EXPECT_EQ(f->visibility, 0.0f);
    GLuint id = t;
    glDeleteTextures(1, &id);
}

TEST_F(SceneGl, TheLapBoardFollowsTheLeader)
{
    ASSERT_GE(track_lap_board.billboard_index, 0);
    const billboard* board =
        static_cast<const billboard*>(truv_array_at(&track_billboards, track_lap_board.billboard_index));
    int first = lap_first_count, normal = lap_normal_count;
    ASSERT_GT(normal, 0);
    g_race.finish_lap = 3;
    g_race.halfway_lap = 1;
    ASSERT_GE(first, 2);
    struct lap_case {
        const char* what;
        int gates;
        int texture;
    } cases[] = {
        {"on the first lap", first - 2, 0},
        {"one gate short of the end of the first lap: the halfway sign", first - 1, 1},
        {"on the second lap", first + normal - 2, 1},
        {"one gate short of the lap before the last: the last lap sign", first + normal - 1, 2},
        {"one gate short of the finish", first + 2 * normal - 1, 3},
    };
    float eye[3];
    high_eye(eye);
    cfg_lens_flare.value = CFG_NO;
    // The empty running order leaves the board as it is.
    render(eye, IDENTITY);
    texture_id before = board->texture;
    render(eye, IDENTITY);
    EXPECT_EQ(board->texture, before);
    g_race.running_order_count = 1;
    g_race.running_order[0] = order_entry{0, 0, 0};
    for (const lap_case& c : cases) {
        SCOPED_TRACE(c.what);
        g_race.running_order[0].gates = c.gates;
        render(eye, IDENTITY);
        EXPECT_EQ(board->texture, track_lap_board.textures[c.texture]);
    }
}

// Two riders in the race table: a local one and another of the kind given,
// that one moved by (dx, 0, dz).
class SceneRiders : public SceneGl {
protected:
    rider* riders[2] = {};
    static void SetUpTestSuite()
    {
        SceneGl::SetUpTestSuite();
        physics_world_create();
    }
    static void TearDownTestSuite() { physics_world_destroy(); }
    void SetUp() override
    {
        SceneGl::SetUp();
        for (int k = 0; k < 2; k++)
            riders[k] = rider_create("crf450(2013)", k, "7", nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        for (rider* r : riders)
            rider_free(r);
        net_socket = -1;
        net_own_gate = 160;
        net_own_slot = 160;
        viewed_slot = 0;
        SceneGl::TearDown();
    }
    // The rider alone drawn into a cleared frame as the scene would draw him:
    // how many pixels he covers from the eye.
    static int rider_pixels(rider* r, const float eye[3], const float m[9])
    {
        truv_frame_begin(win);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        scene_set_projection(W, H, 90.0);
        const float gl[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
        glMultMatrixf(gl);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDisable(GL_FOG);
        rider_draw(r, 0, eye);
        std::vector<uint8_t> px(size_t(W) * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        int covered = 0;
        for (size_t k = 0; k < px.size(); k += 3)
            covered += px[k] || px[k + 1] || px[k + 2];
        return covered;
    }
    void place(int local_slot, int other_slot, rider_kind other_kind, float dx)
    {
        g_race.rider_table[local_slot] = rider_slot{riders[0], RIDER_LOCAL};
        g_race.rider_table[other_slot] = rider_slot{riders[1], other_kind};
        rider_translate(riders[1], dx, 0, 0);
    }
};

TEST_F(SceneRiders, AGhostFadesInWithItsDistanceFromTheLocalRider)
{
    ui_slider_set(&cfg_ghost_fade_distance, 10);
    struct ghost_case {
        float distance, alpha;
    } cases[] = {{5, 0}, {7.5f, 0.5f}, {10, 1}, {30, 1}};
    float moved = 0;
    place(3, 1, RIDER_REMOTE, 0);
    for (const ghost_case& c : cases) {
        rider_translate(riders[1], c.distance - moved, 0, 0);
        moved = c.distance;
        EXPECT_NEAR(scene_rider_alpha(1, 3), c.alpha, 1e-4f) << "at " << c.distance << " ft";
        EXPECT_EQ(scene_rider_alpha(3, 3), 1.0f) << "the local rider";
    }
    g_race.rider_table[1].kind = RIDER_ROBOT;
    EXPECT_EQ(scene_rider_alpha(1, 3), 1.0f) << "a robot never fades";
    g_race.rider_table[1].kind = RIDER_REMOTE;
    EXPECT_EQ(scene_rider_alpha(1, -1), 1.0f) << "without a local rider";
    ui_slider_set(&cfg_ghost_fade_distance, 0);
    rider_translate(riders[1], -moved, 0, 0);
    EXPECT_EQ(scene_rider_alpha(1, 3), 1.0f) << "fade distance 0, on top of the local rider";
    ui_slider_set(&cfg_ghost_fade_distance, 10);
}

TEST_F(SceneRiders, OnlineTheWarmUpShowsOnlyTheViewedLocalRiderAndStaleRidersVanish)
{
    place(0, 1, RIDER_REMOTE, 3);
    net_socket = 5;  // any socket: online
    net_own_gate = 160;
    net_own_slot = 0;
    viewed_slot = 1;
    EXPECT_EQ(scene_rider_alpha(0, 0), 0.0f) << "warm-up, not viewed";
    viewed_slot = 0;
    EXPECT_EQ(scene_rider_alpha(0, 0), 1.0f) << "warm-up, viewed";
    g_race.tick = 1000;
    net_last_tick[1] = 1000 - 127;
    EXPECT_EQ(scene_rider_alpha(1, 0), 1.0f) << "a frame under a second old";
    net_last_tick[1] = 1000 - 128;
    EXPECT_EQ(scene_rider_alpha(1, 0), 0.0f) << "no frame for a second";
    net_last_tick[1] = 0;
}

TEST_F(SceneRiders, AFallenRiderFlagsTheGateAheadAndItsMarshalsWave)
{
    ASSERT_GT(track_flaggers.count, 0);
    const flagger* m = static_cast<const flagger*>(truv_array_at(&track_flaggers, 0));
    int watched = m->watched_gates[0];
    ASSERT_GE(watched, 0);
    // The lap entry of the watched gate on the first lap.
    int entry = -1;
    for (int i = 0; i < lap_first_count && entry < 0; i++)
        if (lap_gates[i] % LAP_GATE_NO_SWITCH == watched)
            entry = i;
    ASSERT_GE(entry, 0);
    place(0, 1, RIDER_ROBOT, 10);
    g_race.running_order_count = 2;
    g_race.running_order[0] = order_entry{0, entry, 0};
    g_race.running_order[1] = order_entry{1, 0, 0};
    riders[0]->gates_passed = entry;
    const billboard* sprite = static_cast<const billboard*>(truv_array_at(&track_billboards, m->billboard_index));
    scene_update_marshals();
    EXPECT_EQ(sprite->texture, m->normal_texture);
    riders[0]->down = 1;
    scene_update_marshals();
    EXPECT_EQ(track_gates[watched].flagged, 1);
    EXPECT_EQ(sprite->texture, m->alert_texture);
    riders[0]->finished = 1;
    scene_update_marshals();
    EXPECT_EQ(track_gates[watched].flagged, 0) << "a finished rider is not down";
    EXPECT_EQ(sprite->texture, m->normal_texture);
    riders[0]->down = 0;
    riders[0]->finished = 0;
    riders[0]->gates_passed = 0;
}

TEST_F(SceneRiders, APictureOfARiderAndHisFadedGhost)
{
    ui_slider_set(&cfg_ghost_fade_distance, 10);
    const float x = 1700.0f, z = 1060.0f;
    float ground = terrain_height_at(track_terrain, x, z);
    rider_translate(riders[0], x, ground + 0.6f, z);
    rider_translate(riders[1], x + 7.5f, terrain_height_at(track_terrain, x + 7.5f, z) + 0.6f, z);
    place(0, 1, RIDER_REMOTE, 0);
    EXPECT_NEAR(scene_rider_alpha(1, 0), 0.5f, 1e-3f);
    float eye[3] = {x + 3.0f, ground + 5.0f, z + 14.0f};
    float f[3] = {0.0f, -0.25f, -1.0f};
    float n = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (float& v : f)
        v /= n;
    float m[9];
    look(f, m);
    for (int warm = 0; warm < 20; warm++)
        render(eye, m);
    EXPECT_EQ(rider_draw_alpha, 1.0f) << "put back after the faded rider";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    save("scene_riders.png", frame());
}

// A rider the view cannot show is not drawn: no view the test leaves him
// out of shows a pixel of him, and the scene then draws what it draws
// without him.
TEST_F(SceneRiders, ARiderOutOfTheViewIsLeftOutAndNoPixelOfHimShows)
{
    const float x = 1700.0f, z = 1060.0f;
    const float ground = terrain_height_at(track_terrain, x, z);
    rider_translate(riders[0], x, ground + 0.6f, z);
    cfg_lens_flare.value = CFG_NO;
    // From 12 ft off, turned round and up and down in steps: the rider in
    // the middle of the view, at its edges and behind it.
    const float eye[3] = {x + 12.0f, ground + 4.0f, z};
    int left_out = 0, shown = 0;
    for (int pitch = -1; pitch <= 1; pitch++)
        for (int step = 0; step < 72; step++) {
            SCOPED_TRACE("turned " + std::to_string(step * 5) + " degrees, pitch " + std::to_string(pitch));
            const float a = float(step) * 3.14159265f / 36.0f, b = float(pitch) * 0.6f;
            const float f[3] = {-std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b)};
            float m[9];
            look(f, m);
            scene_set_projection(W, H, 90.0);
            const bool in_view = scene_rider_in_view(riders[0], eye, m);
            const int pixels = rider_pixels(riders[0], eye, m);
            if (!in_view) {
                EXPECT_EQ(pixels, 0);
            }
            (in_view ? shown : left_out)++;
            if (step % 9 != 0)
                continue;
            // The scene's own count: the rider's triangles or none. A rider
            // at the edge of the view may send none of his meshes, each of
            // them lying outside it; one that shows sends some.
            g_race.rider_table[0] = rider_slot{};
            render(eye, m);
            const int without = model_triangles_drawn;
            g_race.rider_table[0] = rider_slot{riders[0], RIDER_ROBOT};
            render(eye, m);
            if (pixels > 0) {
                EXPECT_GT(model_triangles_drawn, without);
            } else if (in_view) {
                EXPECT_GE(model_triangles_drawn, without);
            } else {
                EXPECT_EQ(model_triangles_drawn, without);
            }
        }
    EXPECT_GT(left_out, 40);
    EXPECT_GT(shown, 40);
}

// The sphere the view test keeps round a rider's bodies holds every part
// drawn on them: the bike's models round their bodies' centres, the posed
// body round the rider's.
TEST_F(SceneRiders, EveryPartLiesWithinTheReachOfItsBody)
{
    for (int i = 0; i < BIKE_COUNT; i++) {
        const bike_info& b = *bike_info_table[i];
        for (const char* name :
             {b.frame_model_file, b.fork_upper_model_file, b.fork_lower_model_file, b.swingarm_model_file,
              b.front_wheel_model_file, b.rear_wheel_model_file, b.side_plates_model_file, b.front_plate_model_file}) {
            const model* m = model_get(name);
            ASSERT_NE(m, nullptr) << name;
            float reach = 0.0f;
            for (const model* mesh = m; mesh; mesh = mesh->next)
                for (int v = 0; v < mesh->vertex_count; v++) {
                    const float* p = &mesh->positions[v * 3];
                    reach = std::max(reach, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
                }
            EXPECT_LE(reach, SCENE_RIDER_REACH) << name;
        }
    }
    // The body skinned to its pose by a drawing (the shader programs off:
    // the skinning is done here), and the head at its pose.
    const float x = 1700.0f, z = 1060.0f;
    rider_translate(riders[0], x, terrain_height_at(track_terrain, x, z) + 0.6f, z);
    const float eye[3] = {x + 10.0f, terrain_height_at(track_terrain, x, z) + 5.0f, z};
    float m[9];
    const float f[3] = {-0.97f, -0.25f, 0.0f};
    look(f, m);
    g_race.rider_table[0] = rider_slot{riders[0], RIDER_ROBOT};
    render(eye, m);
    const model* body = riders[0]->body_model;
    ASSERT_NE(body, nullptr);
    const dReal* c = dBodyGetPosition(riders[0]->body[RIDER_BODY_RIDER]);
    float reach = 0.0f;
    for (int v = 0; v < body->vertex_count; v++) {
        const float* p = &body->positions[v * 3];
        const float d[3] = {p[0] - float(c[0]), p[1] - float(c[1]), p[2] - float(c[2])};
        reach = std::max(reach, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    EXPECT_GT(reach, 1.0f) << "skinned into the world";
    EXPECT_LE(reach, SCENE_RIDER_REACH);
    // The helmet: no further than its pose's distance plus its own size.
    float head[3], turn[9];
    rider_draw_head_pose(riders[0], head, turn);
    const float h[3] = {head[0] - float(c[0]), head[1] - float(c[1]), head[2] - float(c[2])};
    float size = 0.0f;
    for (const model* mesh = riders[0]->head_model; mesh; mesh = mesh->next)
        for (int v = 0; v < mesh->vertex_count; v++) {
            const float* p = &mesh->positions[v * 3];
            size = std::max(size, std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
        }
    EXPECT_GT(size, 0.0f);
    EXPECT_LE(std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]) + size, SCENE_RIDER_REACH);
}

// A race of 40 robots on the starter track, held on the grid before the
// gate drops.
class SceneGrid : public SceneGl {
protected:
    static void SetUpTestSuite()
    {
        SceneGl::SetUpTestSuite();
        physics_world_create();
        race_fill_bike_hooks();
        scene_fill_race_hooks();
        game_list_tracks();
        g_settings.step_length = 1.0 / 128;
    }
    static void TearDownTestSuite() { physics_world_destroy(); }
    void SetUp() override
    {
        SceneGl::SetUp();
        ui_choice_set_by_name(&cfg_track, "Starter Loop");
        std::vector<int32_t> lineup(LINEUP_SLOTS, LINEUP_EMPTY);
        std::fill(lineup.begin(), lineup.begin() + 40, int32_t(LINEUP_ROBOT));
        ASSERT_EQ(race_start(lineup.data(), 0, 0, 0, 3, 1), 1);
        ASSERT_STREQ(track_folder, "starter") << "the race keeps the loaded track";
        // Settled on the ground, the gate still up.
        for (int k = 0; k < 64; k++)
            race_step();
    }
    void TearDown() override
    {
        for (int s = 0; s < RIDER_SLOTS; s++) {
            engine_sound_free(s);
            rider_free(g_race.rider_table[s].r);
            g_race.rider_table[s] = {nullptr, RIDER_REMOTE};
        }
        SceneGl::TearDown();
    }
};

// From behind the grid the back rows are near and the front rows far: the
// far riders draw their lower levels, and the picture is nearly that of
// every rider at full detail.
TEST_F(SceneGrid, FromBehindTheGridTheFarRidersDrawTheirLowerLevels)
{
    // The grid's middle and its forward direction, from the riders.
    float centre[3] = {0, 0, 0}, forward[3] = {0, 0, 0};
    int n = 0;
    for (const rider_slot& s : g_race.rider_table) {
        if (!s.r)
            continue;
        const dReal* p = dBodyGetPosition(s.r->body[RIDER_BODY_FRAME]);
        const dReal* r = dBodyGetRotation(s.r->body[RIDER_BODY_FRAME]);
        for (int k = 0; k < 3; k++) {
            centre[k] += float(p[k]);
            forward[k] -= float(r[k * 4 + 2]);  // the bike faces -z
        }
        n++;
    }
    ASSERT_EQ(n, 40);
    forward[1] = 0.0f;
    const float len = std::sqrt(forward[0] * forward[0] + forward[2] * forward[2]);
    for (int k = 0; k < 3; k++) {
        centre[k] /= float(n);
        forward[k] /= len;
    }
    // Some 15 ft behind the last row and 7 ft up, looking along the grid.
    float eye[3] = {centre[0] - forward[0] * 45.0f, 0.0f, centre[2] - forward[2] * 45.0f};
    eye[1] = terrain_height_at(track_terrain, eye[0], eye[2]) + 7.0f;
    float m[9];
    look_at(eye, centre, m);
    cfg_lens_flare.value = CFG_NO;
    for (int warm = 0; warm < 20; warm++)
        render(eye, m, 110.0);
    const int levelled = model_triangles_drawn;
    const std::vector<uint8_t> picture = frame();
    save("scene_grid_lod.png", picture);

    // A distance scale of 0 draws every model at its base.
    const float scale = g_settings.lod_scale;
    g_settings.lod_scale = 0.0f;
    render(eye, m, 110.0);
    g_settings.lod_scale = scale;
    const int full = model_triangles_drawn;
    const std::vector<uint8_t> base = frame();
    save("scene_grid_base.png", base);
    EXPECT_LT(levelled, full * 3 / 4) << "the far rows at their lower levels";

    // Nearly the same picture: few pixels differ by more than a little.
    int differ = 0;
    for (size_t k = 0; k < picture.size(); k += 3) {
        int most = 0;
        for (int c = 0; c < 3; c++)
            most = std::max(most, std::abs(int(picture[k + c]) - int(base[k + c])));
        differ += most > 48;
    }
    EXPECT_LT(differ, W * H / 200) << "pixels that differ much from the grid at full detail";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(SceneGl, AWindowOfNoHeightDrawsNothingButTheListenerMoves)
{
    float eye[3];
    high_eye(eye);
    truv_frame_begin(win);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    screen_state.height = 0;
    scene_render(eye, IDENTITY, 90.0, -1);
    screen_state.height = H;
    std::vector<uint8_t> px = frame();
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(engine_sound_listener.position[1], eye[1]);
    EXPECT_EQ(listener_position[0], eye[0]);
}

TEST_F(SceneGl, PicturesOfTheStarterTrackAndTheLoadingScreen)
{
    // Along the course from behind the start, at a rider's eye height.
    float eye[3] = {1780.0f, 0.0f, 1000.0f};
    eye[1] = terrain_height_at(track_terrain, eye[0], eye[2]) + 6.0f;
    float forward[3] = {-0.35f, -0.05f, 0.94f};
    float n = std::sqrt(forward[0] * forward[0] + forward[1] * forward[1] + forward[2] * forward[2]);
    for (float& v : forward)
        v /= n;
    float m[9];
    look(forward, m);
    cfg_lens_flare.value = CFG_YES;
    for (int warm = 0; warm < 40; warm++)
        render(eye, m);
    std::vector<uint8_t> px = frame();
    save("scene_starter.png", px);
    EXPECT_GT(scene_billboards_drawn, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    if (shaders) {
        // The same through the shader programs.
        g_settings.shaders_on = 1;
        for (int warm = 0; warm < 4; warm++)
            render(eye, m);
        g_settings.shaders_on = 0;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        save("scene_starter_shaders.png", frame());
    }
    // The far side of the track, back toward the sun.
    float high[3];
    high_eye(high);
    high[1] -= 450.0f;
    float toward[3] = {-0.6f, -0.25f, -0.4f};
    n = std::sqrt(toward[0] * toward[0] + toward[1] * toward[1] + toward[2] * toward[2]);
    for (float& v : toward)
        v /= n;
    look(toward, m);
    for (int warm = 0; warm < 40; warm++)
        render(high, m);
    save("scene_starter_high.png", frame());

    truv_frame_begin(win);
    scene_set_projection(W, H, 110.0);
    scene_draw_loading("Loading track...");
    px = frame();
    save("loading_screen.png", px);
    // The title fills the window's height: no black left in its middle.
    const uint8_t* mid = at(px, W / 2, H / 2);
    EXPECT_GT(mid[0] + mid[1] + mid[2], 60);
}

}  // namespace
