// The editor's side panel on a small in-memory track: the mode buttons and
// their commits, hovering and the backdrop under the laid-out panel (drawn
// into a real GL context so the rectangles are the drawn ones), the
// gradient actions with their zero-length cases, the statue snap, the
// switch points on both lap lists, the billboard "Height" slider and the
// "Tile" range.
#include "editor/ed_draw.h"
#include "editor/ed_gradient.h"
#include "editor/ed_input.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "editor/ed_tick.h"
#include "game/game_frame.h"
#include "game/ui/menu.h"
#include "tests/core/gl_test_context.h"
#include "tests/track/grid_terrain.h"
#include "tests/track/track_fixture.h"
#include "track/objgrid.h"
#include "track/terrain_query.h"
#include "track/tile_types.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int W = 1024, H = 768;

uint32_t click()
{
    return nav_keys[NAV_CURSOR_LEFT];
}

// The editor started on a flat 64 ft terrain at the given height, which is
// also the track's terrain (statues and billboards seat on it).
class EdPanel : public testing::Test {
protected:
    grid_terrain grid{5, 1.0f};
    terrain* t = track_terrain;

    void SetUp() override
    {
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        std::fill(grid.heights.begin(), grid.heights.end(), 4.0f);
        std::memcpy(track_terrain, grid.t.get(), sizeof(terrain));
        screen_state.width = W;
        screen_state.height = H;
        screen_state.half_width = 1.0f;
        screen_state.half_height = 0.75f;
        screen_state.mouse_x = screen_state.mouse_y = 0;
        track_objects_create();
        ed_start(nullptr, t);
        ed_hover_mouse_x = ed_hover_mouse_y = -1;
        ed_hovered_widget = -1;
    }
    void TearDown() override
    {
        ed_stop();
        track_objects_free();
        terrain_reset(track_terrain);
        ed_zoom_slider.value = 1;
        ed_height_slider.value = 0;
        ed_segment_type_choice.value = 0;
        ed_state.mode = ED_MODE_RAISE;
    }

    // The panel as the current mode lays it out.
    void lay_out()
    {
        REQUIRE_GL();
        ed_draw_panel();
    }
    // Moves the mouse to a window point and lets the hover test see it.
    void hover(int x, int y)
    {
        screen_state.mouse_x = x;
        screen_state.mouse_y = y;
        ed_hover_refresh();
    }
    void hover_centre(const ui_rect& r) { hover((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2); }

    ed_gradient* gradient(int i) { return static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i)); }
    // A gradient added by hand with the profile given as (t, h, type).
    int add_gradient(float sx, float sz, float ex, float ez, const std::vector<std::vector<float>>& profile)
    {
        ed_gradient g{sx, sz, ex, ez, {}, {}};
        truv_array_init(&g.points, sizeof(ed_profile_point));
        truv_array_init(&g.segment_types, 1);
        for (const auto& p : profile) {
            ed_profile_point pt{p[0], p[1]};
            uint8_t type = uint8_t(p[2]);
            truv_array_append(&g.points, &pt);
            truv_array_append(&g.segment_types, &type);
        }
        truv_array_append(&ed_state.gradients, &g);
        ed_state.selected_gradient = ed_state.gradients.count - 1;
        return ed_state.selected_gradient;
    }
    std::vector<ed_profile_point> points(int i)
    {
        ed_gradient* g = gradient(i);
        const ed_profile_point* p = static_cast<const ed_profile_point*>(g->points.data);
        return std::vector<ed_profile_point>(p, p + g->points.count);
    }
    std::vector<int> types(int i)
    {
        ed_gradient* g = gradient(i);
        const uint8_t* p = static_cast<const uint8_t*>(g->segment_types.data);
        return std::vector<int>(p, p + g->segment_types.count);
    }
    statue* add_statue(float x, float z, float heading)
    {
        statue s{};
        s.x = x;
        s.z = z;
        s.heading = heading;
        truv_array_append(&track_statues, &s);
        ed_state.selected_statue = track_statues.count - 1;
        return static_cast<statue*>(truv_array_at(&track_statues, track_statues.count - 1));
    }
};

TEST_F(EdPanel, TheCurrentModesButtonDoesNotCommitAnotherModesButtonDoes)
{
    lay_out();
    ed_state.mode = ED_MODE_SMOOTH;
    grid.h(3, 3) = 9;  // a stroke not yet committed
    ed_state.dirty = 1;
    int depth = ed_state.undo_depth;

    hover_centre(ed_mode_buttons[ED_MODE_SMOOTH].rect);
    ASSERT_EQ(ed_hovered_widget, ED_MODE_SMOOTH);
    ed_activate_widget(click());
    EXPECT_EQ(ed_state.mode, ED_MODE_SMOOTH);
    EXPECT_EQ(ed_state.undo_depth, depth);
    EXPECT_EQ(ed_state.dirty, 1);

    // A key that is no button press leaves the mode alone.
    hover_centre(ed_mode_buttons[ED_MODE_DECALS].rect);
    ed_activate_widget('q');
    EXPECT_EQ(ed_state.mode, ED_MODE_SMOOTH);
    EXPECT_EQ(ed_state.undo_depth, depth);

    ed_activate_widget(click());
    EXPECT_EQ(ed_state.mode, ED_MODE_DECALS);
    EXPECT_EQ(ed_state.undo_depth, depth + 1);
    EXPECT_EQ(ed_state.dirty, 0);
    EXPECT_EQ(ed_state.base_heights[3 * grid.v() + 3], 9.0f);
}

TEST_F(EdPanel, InDecalsHoveringOrientationHitsThatRowAlone)
{
    ed_state.mode = ED_MODE_DECALS;
    lay_out();
    const ui_rect& r = ed_orientation_choice.rect;
    ASSERT_GT(r.x1, r.x0);
    ASSERT_GT(r.y1, r.y0);
    hover_centre(r);
    EXPECT_EQ(ed_hovered_widget, ED_W_ORIENTATION);
    int holding = 0;
    for (int i = 0; i < ED_W_BACKDROP; i++)
        holding += ui_mouse_in_rect(ed_widget_list[i]);
    EXPECT_EQ(holding, 1);
    // Rows are 1.5 units apart, one unit = H / 64 pixels, 20 units wide
    // from x = 0.5.
    EXPECT_EQ(r.y1 - r.y0, H / 64);
    EXPECT_EQ(ed_level_choice.rect.y0 - ed_hide_different_choice.rect.y0, 18);
    EXPECT_EQ(r.x0, 6);
    EXPECT_EQ(r.x1, 246);
    // Another mode's widgets are out of reach.
    for (const ui_rect* hidden : {&ed_tile_slider.rect, &ed_height_slider.rect, &ed_flatten_button.rect})
        EXPECT_EQ(hidden->x0, -1);

    // Back in Raise the decal rows are hidden and the same point is the
    // backdrop's.
    ed_state.mode = ED_MODE_RAISE;
    lay_out();
    EXPECT_EQ(ed_orientation_choice.rect.x0, -1);
    hover(screen_state.mouse_x + 1, screen_state.mouse_y);
    EXPECT_EQ(ed_hovered_widget, ED_W_BACKDROP);
}

TEST_F(EdPanel, AClickBelowTheLastRowHitsTheBackdropAndDoesNothing)
{
    ed_state.mode = ED_MODE_TIMING_GATE;
    lay_out();
    hover(W / 64 * 10, H - 5);
    ASSERT_EQ(ed_hovered_widget, ED_W_BACKDROP);
    std::vector<float> before = grid.heights;
    ed_state.status = "OK";
    ed_activate_widget(click());
    ed_activate_widget(UI_KEY_DRAG);
    EXPECT_EQ(ed_state.mode, ED_MODE_TIMING_GATE);
    EXPECT_EQ(grid.heights, before);
    EXPECT_STREQ(ed_state.status, "OK");
    // The backdrop stops at 20 units; beyond it lies the view.
    hover(H / 64 * 20 + 2, H - 5);
    EXPECT_EQ(ed_hovered_widget, -1);
}

TEST_F(EdPanel, APressOnTheBackdropNeitherPaintsNorSelectsInTheViewUnderIt)
{
    // A gate right under the panel's empty lower part.
    timing_gate gate{};
    float gx, gz;
    ed_screen_to_world(120, H - 20, &gx, &gz);
    gate.centre[0] = gx;
    gate.centre[2] = gz;
    gate.direction[2] = 1;
    gate.radius = 3;
    timing_gate* saved_gates = track_gates;
    int saved_count = track_gate_count;
    track_gates = &gate;
    track_gate_count = 1;

    struct {
        const char* what;
        int mode;
    } cases[] = {{"Raise", ED_MODE_RAISE}, {"Timing Gate", ED_MODE_TIMING_GATE}};
    for (const auto& c : cases) {
        ed_state.mode = c.mode;
        ed_state.selected_gate = -1;
        lay_out();
        hover(120, H - 20);
        ASSERT_EQ(ed_hovered_widget, ED_W_BACKDROP) << c.what;
        std::vector<float> before = grid.heights;
        // Offered on to the game's keys, held as a widget drag.
        EXPECT_EQ(ed_handle_event(click(), 1), 0) << c.what;
        EXPECT_EQ(ed_state.left_drag, ED_W_BACKDROP + ED_DRAG_WIDGET) << c.what;
        for (int i = 0; i < 64; i++)
            ed_tick();
        EXPECT_EQ(ed_handle_event(click(), 0), 1) << c.what;
        EXPECT_EQ(ed_state.left_drag, 0) << c.what;
        EXPECT_EQ(grid.heights, before) << c.what;
        EXPECT_EQ(ed_state.selected_gate, -1) << c.what;
        EXPECT_EQ(ed_state.mode, c.mode) << c.what;
    }
    track_gates = saved_gates;
    track_gate_count = saved_count;
}

TEST_F(EdPanel, CopyGradientMovesTheCopyTenFeetToTheSideWithTheSameProfile)
{
    add_gradient(0, 0, 100, 0, {{0, 0, 1}, {40, 3, 0}, {100, 0, 1}});
    ed_gradient_copy();
    ASSERT_EQ(ed_state.gradients.count, 2);
    EXPECT_EQ(ed_state.selected_gradient, 1);
    ed_gradient* c = gradient(1);
    EXPECT_FLOAT_EQ(c->start_x, 0);
    EXPECT_FLOAT_EQ(c->start_z, -10);
    EXPECT_FLOAT_EQ(c->end_x, 100);
    EXPECT_FLOAT_EQ(c->end_z, -10);
    std::vector<ed_profile_point> p = points(1);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[1].t, 40);
    EXPECT_EQ(p[1].h, 3);
    EXPECT_EQ(types(1), (std::vector<int>{1, 0, 1}));
    // The original stays as it was.
    EXPECT_EQ(gradient(0)->start_z, 0);
}

TEST_F(EdPanel, CopyGradientWithoutASelectionOrOfZeroLengthAddsNothing)
{
    ed_gradient_copy();
    EXPECT_STREQ(ed_state.status, "No gradient selected");
    EXPECT_EQ(ed_state.gradients.count, 0);

    add_gradient(5, 5, 5, 5, {{0, 0, 0}});
    ed_state.status = "OK";
    ed_gradient_copy();
    EXPECT_EQ(ed_state.gradients.count, 1);
    EXPECT_EQ(ed_state.selected_gradient, 0);
    EXPECT_EQ(gradient(0)->start_x, 5);
    EXPECT_STREQ(ed_state.status, "OK");
}

TEST_F(EdPanel, SetFromTerrainOverFlatGroundLeavesTheTwoEndsTheFirstALine)
{
    add_gradient(2, 3, 42, 33, {{0, 0, 0}, {50, 0, 0}});
    ed_state.selected_point = 1;
    ed_gradient_from_terrain();
    std::vector<ed_profile_point> p = points(0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].t, 0);
    EXPECT_FLOAT_EQ(p[1].t, 50);
    EXPECT_FLOAT_EQ(p[0].h, 4);
    EXPECT_FLOAT_EQ(p[1].h, 4);
    EXPECT_EQ(types(0)[0], ED_SEGMENT_LINE);
    EXPECT_EQ(ed_state.selected_point, -1);
}

TEST_F(EdPanel, SetFromTerrainKeepsABumpAsCurvesAndReadsTheBaseHeights)
{
    // A ridge across the line at x = 10 in the committed heights; the
    // current heights are flattened again, as mid-stroke.
    for (int j = 0; j < grid.v(); j++)
        for (int i = 8; i <= 12; i++)
            ed_state.base_heights[j * grid.v() + i] = 4.0f + float(2 - std::abs(i - 10));
    add_gradient(0, 5, 20, 5, {{0, 0, 0}, {20, 0, 0}});
    ed_gradient_from_terrain();
    std::vector<ed_profile_point> p = points(0);
    ASSERT_GE(p.size(), 3u);
    float top = 0;
    for (const ed_profile_point& q : p)
        top = std::max(top, q.h);
    EXPECT_FLOAT_EQ(top, 6);
    EXPECT_EQ(p.front().t, 0);
    EXPECT_EQ(p.back().t, 20);
    std::vector<int> ty = types(0);
    ASSERT_EQ(ty.size(), p.size());
    // The flat run before the ridge is one line up to its foot.
    EXPECT_EQ(ty[0], ED_SEGMENT_LINE);
    EXPECT_FLOAT_EQ(p[1].t, 8);
}

TEST_F(EdPanel, SetFromTerrainOfAZeroLengthGradientKeepsItsProfile)
{
    add_gradient(7, 7, 7, 7, {{0, 1, 1}, {10, 2, 0}});
    ed_gradient_from_terrain();
    std::vector<ed_profile_point> p = points(0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[1].h, 2);
    for (const ed_profile_point& q : p)
        EXPECT_TRUE(std::isfinite(q.t) && std::isfinite(q.h));
}

TEST_F(EdPanel, SegmentTypeChoiceSetsTheSelectedPointsType)
{
    add_gradient(0, 0, 30, 0, {{0, 0, 0}, {10, 1, 0}, {30, 0, 0}});
    ed_state.mode = ED_MODE_GRADIENT_EDIT;
    lay_out();
    ed_state.selected_point = 1;
    hover_centre(ed_segment_type_choice.rect);
    ed_activate_widget(click());
    EXPECT_EQ(ed_segment_type_choice.value, 1);
    EXPECT_EQ(types(0), (std::vector<int>{0, 1, 0}));
    // Without a selected point the choice changes only itself.
    ed_state.selected_point = -1;
    ed_activate_widget(click());
    EXPECT_EQ(types(0), (std::vector<int>{0, 1, 0}));
}

TEST_F(EdPanel, SnapToGradientPutsTheStatueOnTheLineOrOnItsCircle)
{
    struct {
        const char* what;
        float x, z, heading;
        float want_x, want_z, want_heading;
    } cases[] = {
        // Near the line: onto its foot, turned to face along -d.
        {"beside the line", 30, 2, 0, 30, 0, float(std::atan2(-30.0, -0.0))},
        // Far from the line but at a profile distance: onto that circle.
        {"on a profile circle", 0, 19, 0, 0, 20, float(std::atan2(-19.0, 0.0))},
        // An unrotated statue keeps its heading.
        {"unrotated", 30, 2, 4, 30, 0, 4},
        // An upright one stays upright.
        {"upright", 30, 2, -7, 30, 0, float(std::atan2(-30.0, -0.0) - 4 * M_PI)},
    };
    add_gradient(0, 0, 50, 0, {{0, 0, 0}, {20, 0, 0}, {50, 0, 0}});
    for (const auto& c : cases) {
        statue* s = add_statue(c.x, c.z, c.heading);
        t->modified = 0;
        ed_statue_snap_to_gradient();
        EXPECT_NEAR(s->x, c.want_x, 1e-4) << c.what;
        EXPECT_NEAR(s->z, c.want_z, 1e-4) << c.what;
        EXPECT_NEAR(s->y, 4, 1e-4) << c.what;
        EXPECT_NEAR(s->heading, c.want_heading, 1e-5) << c.what;
        EXPECT_EQ(t->modified, 1) << c.what;
    }
}

TEST_F(EdPanel, SnapToGradientDoesNothingWithoutADirectionOrWhileFrozen)
{
    struct {
        const char* what;
        float sx, sz, ex, ez;
        float x, z;
        int frozen;
    } cases[] = {
        {"statue on the start", 10, 10, 40, 10, 10, 10, 0},
        {"coincident ends", 10, 10, 10, 10, 15, 12, 0},
        {"frozen terrain", 10, 10, 40, 10, 15, 12, 1},
    };
    for (const auto& c : cases) {
        ed_gradient_free_all();
        truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
        add_gradient(c.sx, c.sz, c.ex, c.ez, {{0, 0, 0}, {5, 0, 0}});
        statue* s = add_statue(c.x, c.z, 1);
        s->y = 123;
        t->frozen = c.frozen;
        t->modified = 0;
        ed_statue_snap_to_gradient();
        EXPECT_EQ(s->x, c.x) << c.what;
        EXPECT_EQ(s->z, c.z) << c.what;
        EXPECT_EQ(s->y, 123) << c.what;
        EXPECT_EQ(s->heading, 1) << c.what;
        EXPECT_EQ(t->modified, 0) << c.what;
    }
    t->frozen = 0;
}

TEST_F(EdPanel, SnapToGradientMovesTheStatueInTheStatueGridToo)
{
    // A statue with a collision shape far from the line z = 56, which it
    // snaps onto: riders must meet it there, not where it stood.
    static char name[] = "paneltrack";
    std::string folder = fresh_track_folder(name);
    qv_test_write_file(folder + "peg.shp", "1\n0 1 0 1 0.8 1000 10\n");
    int i = track_add_statue(30, 0, 10, 0, nullptr, nullptr, "@paneltrack/peg.shp");
    const statue* s = static_cast<const statue*>(truv_array_at(&track_statues, i));
    ASSERT_NE(s->shape, nullptr);
    objgrid_rebuild();
    ed_state.selected_statue = i;
    add_gradient(8, 56, 56, 56, {{0, 0, 0}});
    ed_statue_snap_to_gradient();
    EXPECT_NEAR(s->x, 30, 1e-4);
    EXPECT_NEAR(s->z, 56, 1e-4);
    auto holds = [&](float x, float z) {
        const growable_array& cell = objgrid[objgrid_cell(x) + OBJGRID_SIDE * objgrid_cell(z)];
        for (int k = 0; k < cell.count; k++)
            if (*static_cast<const int*>(truv_array_at(&cell, k)) == i)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(30, 56));
    EXPECT_FALSE(holds(30, 10));
    track_folder = nullptr;
}

TEST_F(EdPanel, SetFromTerrainOfAGradientLongerThanAFloatCanStepEnds)
{
    // Past 2^24 cells the distance no longer grows by a cell: the sampling
    // stops there and the end closes the profile.
    add_gradient(0, 8, 3.0e7f, 8, {{0, 0, 0}, {10, 0, 0}});
    ed_gradient_from_terrain();
    std::vector<ed_profile_point> p = points(0);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].t, 0);
    EXPECT_EQ(p[1].t, 3.0e7f);
    EXPECT_FLOAT_EQ(p[1].h, 4);
}

TEST_F(EdPanel, SwitchPointsOnBothLapListsFollowTheSelectedGate)
{
    int lists[] = {0, 1, 3 + LAP_GATE_NO_SWITCH, 2,
                   /* normal lap */ 3 + LAP_GATE_NO_SWITCH, 1 + LAP_GATE_NO_SWITCH, 3 + LAP_GATE_NO_SWITCH};
    int* saved = lap_gates;
    int saved_first = lap_first_count, saved_normal = lap_normal_count;
    lap_gates = lists;
    lap_first_count = 4;
    lap_normal_count = 3;
    std::vector<int> start(std::begin(lists), std::end(lists));

    ed_state.selected_gate = -1;
    ed_gate_set_switch();
    ed_gate_clear_switch();
    EXPECT_EQ(std::vector<int>(std::begin(lists), std::end(lists)), start);

    ed_state.selected_gate = 3;
    ed_state.mode = ED_MODE_TIMING_GATE;
    char row[64];
    ASSERT_EQ(ed_info_row(ED_INFO_GATE_SWITCH, row, sizeof row), 1);
    EXPECT_STREQ(row, "Switch Point: No");
    ed_gate_set_switch();
    EXPECT_EQ(std::vector<int>(std::begin(lists), std::end(lists)),
              (std::vector<int>{0, 1, 3, 2, 3, 1 + LAP_GATE_NO_SWITCH, 3}));
    ed_info_row(ED_INFO_GATE_SWITCH, row, sizeof row);
    EXPECT_STREQ(row, "Switch Point: Yes");

    ed_state.selected_gate = 1;
    ed_info_row(ED_INFO_GATE_SWITCH, row, sizeof row);
    EXPECT_STREQ(row, "Switch Point: Mixed");
    ed_gate_clear_switch();
    EXPECT_EQ(lists[1], 1 + LAP_GATE_NO_SWITCH);
    EXPECT_EQ(lists[5], 1 + LAP_GATE_NO_SWITCH);
    EXPECT_EQ(lists[3], 2);
    ed_state.selected_gate = 7;
    ed_info_row(ED_INFO_GATE_SWITCH, row, sizeof row);
    EXPECT_STREQ(row, "Gate not referenced");

    lap_gates = saved;
    lap_first_count = saved_first;
    lap_normal_count = saved_normal;
}

TEST_F(EdPanel, DraggingHeightMovesTheSelectedBillboardWithTheValue)
{
    int b = track_add_billboard(20, 1, 20, 3, 2, nullptr);
    ed_state.selected_billboard = b;
    ed_state.mode = ED_MODE_BILLBOARDS;
    lay_out();
    const ui_slider& h = ed_height_slider;
    int y = (h.rect.y0 + h.rect.y1) / 2;
    hover(h.bar_x0 + 1, y);
    ASSERT_EQ(ed_hovered_widget, ED_W_HEIGHT);
    ed_activate_widget(click());
    const billboard* bb = static_cast<const billboard*>(truv_array_at(&track_billboards, b));
    float low = bb->y;
    EXPECT_LT(h.value, -49);
    EXPECT_FLOAT_EQ(bb->height_above_ground, float(h.value));
    EXPECT_FLOAT_EQ(bb->y, 4 + float(h.value));
    // Dragged along the bar the billboard follows, up to the top; a pixel
    // of the bar is a little under one foot.
    for (double f : {0.5, 0.75, 1.0}) {
        hover(h.bar_x0 + int(f * (h.bar_x1 - h.bar_x0)) - (f == 1.0), y);
        ed_activate_widget(UI_KEY_DRAG);
        EXPECT_NEAR(h.value, -50 + 100 * f, 1) << f;
        EXPECT_FLOAT_EQ(bb->height_above_ground, float(h.value)) << f;
        EXPECT_FLOAT_EQ(bb->y, 4 + float(h.value)) << f;
    }
    EXPECT_GT(bb->y, low + 98);
    // With no valid billboard selected the slider moves alone.
    float top = bb->height_above_ground;
    ed_state.selected_billboard = track_billboards.count;
    hover(h.bar_x0 + (h.bar_x1 - h.bar_x0) / 2, y);
    ed_activate_widget(UI_KEY_DRAG);
    EXPECT_NEAR(h.value, 0, 1);
    EXPECT_EQ(bb->height_above_ground, top);
}

TEST_F(EdPanel, TileRangesOverThePlainTypesOnly)
{
    ed_stop();
    // Three plain types, then two transition tiles between 0 and 1.
    t->tile_count = 5;
    for (int i = 0; i < 3; i++)
        t->tile_code[i] = terrain_tile_code(i, i, 0);
    t->tile_code[3] = terrain_tile_code(0, 1, 1);
    t->tile_code[4] = terrain_tile_code(0, 1, 3);
    ed_tile_slider.value = 0;
    ed_start(nullptr, t);
    EXPECT_EQ(ed_tile_slider.max, 2);
    ed_state.mode = ED_MODE_TILEMAP_EDIT;
    lay_out();
    hover_centre(ed_tile_slider.rect);
    ASSERT_EQ(ed_hovered_widget, ED_W_TILE);
    for (int i = 0; i < 5; i++)
        ed_activate_widget(nav_keys[NAV_RIGHT]);
    EXPECT_EQ(ed_tile_slider.value, 2);
    for (int i = 0; i < 5; i++)
        ed_activate_widget(nav_keys[NAV_LEFT]);
    EXPECT_EQ(ed_tile_slider.value, 0);
    ed_tile_slider.max = 255;
}

TEST_F(EdPanel, TheInformationRowsOfTheProfileNeverReadPastItsPoints)
{
    ed_state.mode = ED_MODE_GRADIENT_EDIT;
    char row[64];
    // One point, as an "edinfo" with a single "add_point" line gives.
    add_gradient(0, 0, 10, 0, {{0, 2.5f, 1}});
    ed_state.selected_point = 0;
    EXPECT_EQ(ed_info_row(ED_INFO_POINT_SLOPE, row, sizeof row), 0);
    ASSERT_EQ(ed_info_row(ED_INFO_POINT_HEIGHT, row, sizeof row), 1);
    EXPECT_STREQ(row, "Height: 2.50");
    ed_state.selected_point = 1;
    EXPECT_EQ(ed_info_row(ED_INFO_POINT_HEIGHT, row, sizeof row), 0);
    // Other modes show neither.
    ed_state.selected_point = 0;
    ed_state.mode = ED_MODE_GRADIENT_PLACEMENT;
    EXPECT_EQ(ed_info_row(ED_INFO_POINT_HEIGHT, row, sizeof row), 0);
    ASSERT_EQ(ed_info_row(ED_INFO_GRADIENT_LENGTH, row, sizeof row), 1);
    EXPECT_STREQ(row, "Length: 10.00");
}

TEST_F(EdPanel, TheAlwaysShownRowsReadTheBrushTheMouseAndTheStatus)
{
    char row[64];
    // World 64 ft at zoom 1 over 768 pixels: 1/24 ft a pixel.
    ed_radius_slider.value = 48;
    ed_focus_slider.value = 0.25;
    ASSERT_EQ(ed_info_row(ED_INFO_RADIUS, row, sizeof row), 1);
    EXPECT_STREQ(row, "Actual Radius: 2.00 (0.50)");
    ed_strength_slider.value = -1;
    ed_info_row(ED_INFO_STRENGTH, row, sizeof row);
    EXPECT_STREQ(row, "Actual Strength: 0.500");
    screen_state.mouse_x = W / 2 + 24;
    screen_state.mouse_y = H / 2;
    grid.h(33, 32) = 10;
    ed_info_row(ED_INFO_CURSOR, row, sizeof row);
    EXPECT_STREQ(row, "33.00 10.00 32.00");
    ed_state.status = "Update needed!";
    ed_info_row(ED_INFO_STATUS, row, sizeof row);
    EXPECT_STREQ(row, "Update needed!");
    EXPECT_EQ(ed_info_row(ED_INFO_BILLBOARD, row, sizeof row), 0);
    ed_state.mode = ED_MODE_BILLBOARDS;
    ed_state.selected_billboard = 5;
    ed_info_row(ED_INFO_BILLBOARD, row, sizeof row);
    EXPECT_STREQ(row, "[none]");
    ed_radius_slider.value = 64;
    ed_focus_slider.value = 0.5;
    ed_strength_slider.value = 3;
}

}  // namespace
