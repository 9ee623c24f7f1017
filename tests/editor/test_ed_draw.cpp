// The editor view under Xvfb with the generated starter track loaded as the
// editor loads it: a picture of every mode saved under pictures/ for a
// person to look at, and pixels read back where the drawing is known: the
// handle ring of the selected gate, the brush outline at "Radius" pixels
// from the mouse, the panel's backdrop darkening the ground under it, and
// the ground detail put back after the top view.
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/shader.h"
#include "editor/ed_draw.h"
#include "editor/ed_gradient.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/scene.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"
#include "track/decal_grid.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_list.h"
#include "track/track_loader.h"
#include "track/track_objects.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const int W = 640, H = 480;

class EdDraw : public testing::Test {
protected:
    static window* win;
    static int loaded;

    // One window and the starter track for the whole program, loaded in
    // editor mode so that the loader starts the editor on it.
    static void SetUpTestSuite()
    {
        if (win)
            return;
        install_generated_data();
        win = truv_gl_window_open("Editor", W, H, 32, 8, 24, 0, 0);
        if (!win)
            return;
        gl_detect_caps();
        font_load_all();
        shader_build_all();
        game_window = win;
        ed_fill_hooks();
        editor_mode = 1;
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
            editor_mode = 0;
            shader_delete_all();
            track_set_folder(nullptr);
            game_window = nullptr;
            truv_gl_window_close(win);
            win = nullptr;
        }
    };

    void SetUp() override
    {
        if (!win)
            GTEST_FAIL() << "no OpenGL window (is DISPLAY set?)";
        ASSERT_EQ(loaded, 1);
        ASSERT_EQ(ed_state.terr, track_terrain);
        screen_state.width = W;
        screen_state.height = H;
        ed_zoom_slider.value = 1;
        ed_state.mode = ED_MODE_RAISE;
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        ed_hovered_widget = -1;
        view_on(track_terrain->world_size / 2, track_terrain->world_size / 2);
        mouse(W * 3 / 5, H / 2);
    }

    static void view_on(float x, float z)
    {
        ed_state.view_x = x;
        ed_state.view_z = z;
    }
    static void mouse(int x, int y)
    {
        screen_state.mouse_x = x;
        screen_state.mouse_y = y;
    }
    // The window pixel a world point is drawn at.
    static void to_window(float x, float z, int* sx, int* sy)
    {
        double span = ed_view_span();
        *sx = int(std::lround(W / 2 + (x - ed_state.view_x) / span * H));
        *sy = int(std::lround(H / 2 + (z - ed_state.view_z) / span * H));
    }

    static std::vector<uint8_t> draw()
    {
        truv_frame_begin(win);
        glClearColor(1, 0, 1, 1);
        scene_set_projection(W, H, 90.0);
        ed_draw();
        std::vector<uint8_t> px(size_t(W) * H * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    // Window coordinates, y downward.
    static const uint8_t* at(const std::vector<uint8_t>& px, int x, int y)
    {
        return &px[(size_t(H - 1 - y) * W + x) * 3];
    }
    static int brightness(const std::vector<uint8_t>& px, int x, int y)
    {
        const uint8_t* p = at(px, x, y);
        return p[0] + p[1] + p[2];
    }
    // A pixel of the colour within a pixel of (x, y).
    static bool colour_near(const std::vector<uint8_t>& px, int x, int y, int r, int g, int b)
    {
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const uint8_t* p = at(px, x + dx, y + dy);
                if (std::abs(p[0] - r) < 8 && std::abs(p[1] - g) < 8 && std::abs(p[2] - b) < 8)
                    return true;
            }
        return false;
    }
    static void save(const std::string& name, const std::vector<uint8_t>& px)
    {
        std::string dir = qv_test_pictures_dir();
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), px.data(), W, H), 1);
    }
};
window* EdDraw::win = nullptr;
int EdDraw::loaded = 0;

TEST_F(EdDraw, TheSelectedGateShowsItsHandleRingAtItsCentre)
{
    ASSERT_GT(track_gate_count, 0);
    const timing_gate& g = track_gates[0];
    ed_state.mode = ED_MODE_TIMING_GATE;
    ed_state.selected_gate = 0;
    // At zoom 7 the handle unit is its floor of 1 ft: a ring of radius
    // 0.5 ft, 16 ft of view over 480 pixels.
    ed_zoom_slider.value = 7;
    view_on(g.centre[0], g.centre[2]);
    mouse(W - 10, H - 10);
    std::vector<uint8_t> px = draw();
    save("editor_gate_handle.png", px);
    int cx, cy;
    to_window(g.centre[0], g.centre[2], &cx, &cy);
    int r = int(std::lround(0.5 / ed_view_span() * H));
    EXPECT_EQ(r, 15);
    // White inside the black border, left of and below the centre (the
    // gate's number rises up and to the right of it).
    EXPECT_TRUE(colour_near(px, cx - r, cy, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, cx, cy + r, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, cx - r - 5, cy, 0, 0, 0));
    EXPECT_FALSE(colour_near(px, cx - r / 3, cy + r / 3, 255, 255, 255));

    // Not selected: black inside a grey border.
    ed_state.selected_gate = -1;
    px = draw();
    EXPECT_TRUE(colour_near(px, cx - r, cy, 0, 0, 0));
    EXPECT_TRUE(colour_near(px, cx - r - 5, cy, 128, 128, 128));
    ed_state.selected_gate = -1;
}

TEST_F(EdDraw, TheBrushOutlineLiesRadiusPixelsFromTheMouse)
{
    ed_radius_slider.value = 64;
    ed_focus_slider.value = 0.5;
    mouse(420, 240);
    std::vector<uint8_t> px = draw();
    EXPECT_TRUE(colour_near(px, 420 + 64, 240, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, 420, 240 - 64, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, 420 - 32, 240, 255, 255, 255));
    // With a line anchor, the capsule's far end rounds the anchor.
    float ax, az;
    ed_screen_to_world(320, 240, &ax, &az);
    ed_state.line_anchor_x = ax;
    ed_state.line_anchor_z = az;
    px = draw();
    EXPECT_TRUE(colour_near(px, 320 - 64, 240, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, 370, 240 - 64, 255, 255, 255));
    ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
}

TEST_F(EdDraw, ThePanelBackdropDarkensTheGroundUnderIt)
{
    // The same ground point under the panel and then out in the view, in
    // a mode without an overlay near it.
    ed_state.mode = ED_MODE_STATUES;
    int y = H - 8;
    int under = H / 64 * 10, beside = H / 64 * 30;
    float qx, qz;
    ed_screen_to_world(float(beside), float(y), &qx, &qz);
    std::vector<uint8_t> open = draw();
    view_on(ed_state.view_x + (beside - under) * float(ed_view_span() / H), ed_state.view_z);
    std::vector<uint8_t> covered = draw();
    int x, yy;
    to_window(qx, qz, &x, &yy);
    ASSERT_EQ(x, under);
    double ratio = double(brightness(covered, under, y)) / brightness(open, beside, y);
    EXPECT_GT(ratio, 0.35);
    EXPECT_LT(ratio, 0.65);
    // The strip past the backdrop's edge is the open ground.
    int past = int(H / 64.0 * 21.5);
    EXPECT_NEAR(brightness(covered, past, y), brightness(open, past + (beside - under), y), 24);
}

TEST_F(EdDraw, DecalMarkersShowTheSelectedDecalAndHideTheDifferentOnes)
{
    terrain* t = track_terrain;
    bool had_list = t->decal_list.data != nullptr;
    if (!had_list)
        truv_array_init(&t->decal_list, int(sizeof(decal)));
    decal d{};
    d.x = 1000.0f;
    d.z = 1000.0f;
    d.size = 4;
    d.aspect = 1;
    d.cos_angle = 1;
    truv_array_append(&t->decal_list, &d);
    int index = t->decal_list.count - 1;
    ground_decal_insert(t, index);

    ed_state.mode = ED_MODE_DECALS;
    ed_state.selected_decal = index;
    ed_zoom_slider.value = 7;
    view_on(1000, 1000);
    mouse(W - 10, H - 10);
    std::vector<uint8_t> px = draw();
    save("editor_decal_marker.png", px);
    // Rings of radius 0.5 ft (15 pixels) at the decal and at the marker's
    // head 4 ft up the window, white in a black border.
    EXPECT_TRUE(colour_near(px, W / 2 - 15, H / 2, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, W / 2 - 15, H / 2 - 120, 255, 255, 255));
    EXPECT_TRUE(colour_near(px, W / 2, H / 2 - 60, 255, 255, 255));

    // Hiding the decals unlike a selected decal that does not exist hides
    // them all.
    ed_hide_different_choice.value = 1;
    ed_state.selected_decal = -1;
    px = draw();
    EXPECT_FALSE(colour_near(px, W / 2 - 15, H / 2, 255, 255, 255));
    EXPECT_FALSE(colour_near(px, W / 2, H / 2 - 60, 255, 255, 255));
    ed_hide_different_choice.value = 0;

    ground_decal_remove(t, index);
    truv_array_remove(&t->decal_list, index);
    if (!had_list)
        truv_array_free(&t->decal_list);
    ed_state.selected_decal = 0;
}

TEST_F(EdDraw, GradientEditShowsNoGradientUntilOneIsSelected)
{
    ed_zoom_slider.value = 5;  // 64 ft over 480 pixels
    view_on(1000, 1000);
    mouse(W - 10, H - 10);
    ed_state.mode = ED_MODE_GRADIENT_EDIT;
    ed_state.selected_gradient = -1;
    std::vector<uint8_t> bare = draw();

    ed_gradient g{992, 1000, 1016, 1000, {}, {}};
    truv_array_init(&g.points, sizeof(ed_profile_point));
    truv_array_init(&g.segment_types, 1);
    const ed_profile_point ends[] = {{0, 0}, {24, 0}};
    const uint8_t line = ED_SEGMENT_LINE;
    for (const ed_profile_point& p : ends) {
        truv_array_append(&g.points, &p);
        truv_array_append(&g.segment_types, &line);
    }
    truv_array_append(&ed_state.gradients, &g);
    EXPECT_EQ(draw(), bare);

    // Selected in Gradient Placement: the axis in opaque white.
    int x0, y0, x1, y1;
    to_window(992, 1000, &x0, &y0);
    to_window(1016, 1000, &x1, &y1);
    ed_state.selected_gradient = 0;
    ed_state.mode = ED_MODE_GRADIENT_PLACEMENT;
    std::vector<uint8_t> px = draw();
    EXPECT_TRUE(colour_near(px, (x0 + x1) / 2, y0, 255, 255, 255));
    // In Gradient Edit the profile's graph rises above the axis: a pale
    // quad 100 ft high, here over the top of the window.
    ed_state.mode = ED_MODE_GRADIENT_EDIT;
    px = draw();
    save("editor_gradient_edit_close.png", px);
    int inside = (x0 + x1) / 2, above = y0 - 100;
    EXPECT_GT(brightness(px, inside, above), brightness(bare, inside, above) + 30);
    EXPECT_EQ(brightness(px, x1 + 40, above), brightness(bare, x1 + 40, above));

    ed_gradient_free_all();
    truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
    ed_state.selected_gradient = -1;
}

TEST_F(EdDraw, AProfileFarLongerThanAnyTrackStillDrawsItsGraph)
{
    // An "edinfo" may hold any distance: the grid under the graph stops
    // long before its lines could count past an int,
    ed_gradient g{1000, 1000, 1010, 1000, {}, {}};
    truv_array_init(&g.points, sizeof(ed_profile_point));
    truv_array_init(&g.segment_types, 1);
    // and a curve so far out that a quarter foot no longer adds to the
    // distance draws without its samples.
    const ed_profile_point points[] = {{0, 0}, {1.0e8f, 0}, {1.0e8f + 64, 0}, {1.0e12f, 5}};
    const uint8_t types[] = {ED_SEGMENT_LINE, ED_SEGMENT_CURVE, ED_SEGMENT_LINE, ED_SEGMENT_LINE};
    for (int i = 0; i < 4; i++) {
        truv_array_append(&g.points, &points[i]);
        truv_array_append(&g.segment_types, &types[i]);
    }
    truv_array_append(&ed_state.gradients, &g);
    ed_state.selected_gradient = ed_state.gradients.count - 1;
    ed_state.mode = ED_MODE_GRADIENT_EDIT;
    view_on(1000, 1000);
    std::vector<uint8_t> px = draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ed_gradient_free_all();
    truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
    ed_state.selected_gradient = -1;
}

TEST_F(EdDraw, APictureOfEveryModeAndTheGroundDetailKept)
{
    // Something to show in the modes that edit objects.
    ed_gradient g{900, 1100, 1100, 1000, {}, {}};
    truv_array_init(&g.points, sizeof(ed_profile_point));
    truv_array_init(&g.segment_types, 1);
    const ed_profile_point profile[] = {{0, 0}, {60, 30}, {150, 10}, {223.6f, 0}};
    const uint8_t types[] = {ED_SEGMENT_CURVE, ED_SEGMENT_CURVE, ED_SEGMENT_LINE, ED_SEGMENT_LINE};
    for (int i = 0; i < 4; i++) {
        truv_array_append(&g.points, &profile[i]);
        truv_array_append(&g.segment_types, &types[i]);
    }
    truv_array_append(&ed_state.gradients, &g);
    ed_state.selected_gradient = ed_state.gradients.count - 1;
    ed_state.selected_point = 1;
    ed_state.selected_gate = 0;
    ed_state.selected_statue = first_editable_statue < track_statues.count ? first_editable_statue : 0;
    ed_state.selected_billboard = first_editable_billboard < track_billboards.count ? first_editable_billboard : 0;

    int level = g_settings.ground_min_level;
    for (int mode = 0; mode < ED_MODE_COUNT; mode++) {
        ed_state.mode = mode;
        ed_zoom_slider.value = mode == ED_MODE_GRADIENT_EDIT ? 2.5 : 1;
        view_on(1000, 1000);
        // Decal markers show within 100 ft of the mouse: over the infield.
        if (mode == ED_MODE_DECALS)
            mouse(W / 2, H / 2 + 20);
        else
            mouse(W * 3 / 5, H / 2);
        std::vector<uint8_t> px = draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << ED_MODE_LABELS[mode];
        EXPECT_EQ(g_settings.ground_min_level, level) << ED_MODE_LABELS[mode];
        // The mode's button is lit in the panel.
        const ui_rect& b = ed_mode_buttons[mode].rect;
        EXPECT_GT(brightness(px, b.x1 - 4, (b.y0 + b.y1) / 2), 450) << ED_MODE_LABELS[mode];
        std::string name = ED_MODE_LABELS[mode];
        for (char& c : name)
            c = c == ' ' ? '_' : char(std::tolower(c));
        save("editor_" + name + ".png", px);
    }
    ed_gradient_free_all();
    truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
    ed_state.selected_gradient = -1;
    ed_state.selected_point = -1;
}

}  // namespace
