// The editor's step on a small terrain in memory: panning, the widget drag,
// the brush cadence, and each mode's drag of gradients, profile points,
// gates, billboards, statues and decals.
#include "ed_brush_fixture.h"
#include "editor/ed_gradient.h"
#include "editor/ed_tick.h"
#include "track/decal_grid.h"
#include "track/objgrid.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr float PI_F = 3.14159265358979f;

// Adds empty object lists to the brush fixture's terrain. A test sets ed_state and the mouse as
// input handling would leave them, calls ed_tick and checks the terrain, the object lists or
// ed_state; no input events are involved.
class EdTick : public ed_brush_fixture {
protected:
    void SetUp() override
    {
        ed_brush_fixture::SetUp();
        track_objects_create();
    }

    void TearDown() override
    {
        track_objects_free();
        ed_brush_fixture::TearDown();
    }

    // A view press as the input handler leaves it: the drag begun, the
    // tick count restarted.
    void press(int mode, int drag_part = 0)
    {
        ed_state.mode = mode;
        ed_state.left_drag = 1;
        // Zero is a multiple of both the 16 and the 32 step period, so the first ed_tick after a
        // press applies the brush at once.
        ed_state.tick_count = 0;
        ed_state.drag_part = drag_part;
    }

    void ticks(int n)
    {
        for (int k = 0; k < n; k++)
            ed_tick();
    }

    // A gradient from (sx, sz) to (ex, ez) with the given points, selected.
    ed_gradient* add_gradient(float sx, float sz, float ex, float ez, const std::vector<ed_profile_point>& pts)
    {
        ed_gradient g{};
        g.start_x = sx;
        g.start_z = sz;
        g.end_x = ex;
        g.end_z = ez;
        truv_array_init(&g.points, sizeof(ed_profile_point));
        truv_array_init(&g.segment_types, 1);
        // One segment type goes in for each point, so the two arrays keep equal counts; the
        // profile point test checks that a deletion keeps them equal too.
        for (const ed_profile_point& p : pts) {
            truv_array_append(&g.points, &p);
            uint8_t type = ED_SEGMENT_CURVE;
            truv_array_append(&g.segment_types, &type);
        }
        truv_array_append(&ed_state.gradients, &g);
        ed_state.selected_gradient = ed_state.gradients.count - 1;
        // Points into the list's storage, so it holds only until the list grows or is freed.
        return static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, ed_state.selected_gradient));
    }

    static ed_profile_point point(const ed_gradient* g, int k)
    {
        return *static_cast<const ed_profile_point*>(truv_array_at(&g->points, k));
    }
};

// --- Panning and the panel ------------------------------------------------------------

TEST_F(EdTick, RightDragMovesTheGroundWithTheMouse)
{
    // The view moves against the mouse, so the ground stays under it. 64 / 2^zoom feet span 640
    // px: at zoom 1 that is 0.05 ft per px, and 100 px right takes view_x from 32 to 27; at zoom
    // -1 it is 0.2, and (30, 40) px gives (26, 24).
    const struct {
        const char* what;
        double zoom;
        int from_x, from_y, to_x, to_y;
    } cases[] = {
        {"100 px right at zoom 1", 1, 300, 300, 400, 300},
        {"50 px up at zoom 3", 3, 200, 400, 200, 350},
        {"diagonal at zoom -1", -1, 10, 10, 40, 50},
        {"no movement", 2, 123, 45, 123, 45},
    };
    for (const auto& c : cases) {
        ed_zoom_slider.value = c.zoom;
        ed_state.view_x = 32;
        ed_state.view_z = 32;
        ed_state.right_held = 1;
        ed_state.pan_anchor_x = float(c.from_x);
        ed_state.pan_anchor_y = float(c.from_y);
        screen_state.mouse_x = c.to_x;
        screen_state.mouse_y = c.to_y;
        ed_tick();
        double feet = 64.0 / std::pow(2.0, c.zoom) / 640.0;
        EXPECT_NEAR(ed_state.view_x, 32 - (c.to_x - c.from_x) * feet, 1e-4) << c.what;
        EXPECT_NEAR(ed_state.view_z, 32 - (c.to_y - c.from_y) * feet, 1e-4) << c.what;
        // The anchor catches up with the mouse in each step, so the next step pans by new movement
        // only.
        EXPECT_EQ(ed_state.pan_anchor_x, float(c.to_x)) << c.what;
        EXPECT_EQ(ed_state.pan_anchor_y, float(c.to_y)) << c.what;
        // A second step without movement pans no further.
        float x = ed_state.view_x;
        ed_tick();
        EXPECT_EQ(ed_state.view_x, x) << c.what;
    }
    ed_state.right_held = 0;
    float x = ed_state.view_x;
    screen_state.mouse_x += 77;
    ed_tick();
    EXPECT_EQ(ed_state.view_x, x) << "released";
}

TEST_F(EdTick, SliderDragFollowsOnlyWhileTheMouseIsOnTheSlider)
{
    if (!ed_widget_list[ED_W_RADIUS])
        GTEST_SKIP() << "the panel's widget list is not built yet";
    // A slider 400 px wide in the panel's place; the drag began on it.
    ed_radius_slider.rect = {0, 100, 400, 120};
    // The bar covers x 200 to 400, so 399 and 201 lie near its opposite ends and give clearly
    // different values.
    ed_radius_slider.bar_x0 = 200;
    ed_radius_slider.bar_x1 = 400;
    // A widget drag is stored as the widget's id plus ED_DRAG_WIDGET, which sets it apart from the
    // 1 of a view drag.
    ed_state.left_drag = ED_W_RADIUS + ED_DRAG_WIDGET;
    ed_radius_slider.value = 64;
    // The two misses have an x within the bar and fail on y alone (300 and 50 against 100 to 120),
    // so the whole rectangle counts. Leaving does not end the drag: coming back resumes it.
    const struct {
        const char* what;
        int x, y;
        bool follows;
    } steps[] = {
        {"on the slider, right end", 399, 110, true},
        {"left the slider", 300, 300, false},
        {"still away", 250, 50, false},
        {"back on the slider", 201, 110, true},
    };
    double value = ed_radius_slider.value;
    for (const auto& s : steps) {
        screen_state.mouse_x = s.x;
        screen_state.mouse_y = s.y;
        ed_tick();
        if (s.follows)
            EXPECT_NE(ed_radius_slider.value, value) << s.what;
        else
            EXPECT_EQ(ed_radius_slider.value, value) << s.what;
        value = ed_radius_slider.value;
    }
    ed_state.left_drag = 0;
}

// --- Cadence ----------------------------------------------------------------------

TEST_F(EdTick, BrushesRunEvery32ndStepSnapEvery16th)
{
    // A stroke of n steps sees counts 0 to n - 1 and applies where the count divides by the
    // period. 64 steps at period 32 therefore hit 0 and 32 only, and 65 are needed for a third; 63
    // steps at period 16 hit 0, 16, 32 and 48.
    const struct {
        const char* what;
        int mode;
        int steps, applications;
    } cases[] = {
        {"Raise: at the press", ED_MODE_RAISE, 1, 1},
        {"Raise: 0 and 32", ED_MODE_RAISE, 33, 2},
        {"Smooth: 0, 32, 64", ED_MODE_SMOOTH, 65, 3},
        {"Gradient Radial Add: 0, 32", ED_MODE_GRADIENT_RADIAL_ADD, 64, 2},
        {"Snap: 0 and 16", ED_MODE_SNAP, 17, 2},
        {"Snap: 0, 16, 32, 48", ED_MODE_SNAP, 63, 4},
    };
    for (const auto& c : cases) {
        set_heights([](int, int) { return 0.0f; });
        mouse_at(30, 30);
        press(c.mode);
        // height_version goes up by one for each application, so its growth counts them without
        // looking at heights.
        int version = t->height_version;
        ticks(c.steps);
        EXPECT_EQ(t->height_version - version, c.applications) << c.what;
        EXPECT_EQ(ed_state.tick_count, c.steps) << c.what;
        ed_state.left_drag = 0;
        // ed_state outlives the case, so an anchor left by one stroke would carry into the next.
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
    }
    // Without a view drag (none, or one on a widget) nothing runs or counts.
    set_heights([](int, int) { return 0.0f; });
    int version = t->height_version;
    ed_state.mode = ED_MODE_RAISE;
    ed_state.tick_count = 0;
    ed_state.left_drag = 0;
    ticks(40);
    ed_state.left_drag = ED_W_ZOOM + ED_DRAG_WIDGET;
    ticks(40);
    EXPECT_EQ(t->height_version, version);
    EXPECT_EQ(ed_state.tick_count, 0);
    ed_state.left_drag = 0;
}

TEST_F(EdTick, TilePaintingCarriesTheAnchorEvery32ndStep)
{
    float px, pz;
    // Expectations use the ground point handed back in px and pz, not the 10, 10 asked for, so
    // they can be compared exactly.
    mouse_at(10, 10, &px, &pz);
    press(ED_MODE_TILEMAP_EDIT);
    ticks(1);
    EXPECT_EQ(ed_state.line_anchor_x, px);
    EXPECT_EQ(ed_state.line_anchor_z, pz);
    float qx, qz;
    mouse_at(20, 12, &qx, &qz);
    // The press used count 0; these are counts 1 to 31, and the step after them is 32, the next
    // paint.
    ticks(31);
    EXPECT_EQ(ed_state.line_anchor_x, px) << "between paints the anchor stays";
    ticks(1);
    EXPECT_EQ(ed_state.line_anchor_x, qx);
    EXPECT_EQ(ed_state.line_anchor_z, qz);
    ed_state.left_drag = 0;
}

// --- Gradient handles -----------------------------------------------------------------

TEST_F(EdTick, GradientHandleDragStretchesAFreshGradientAndCarriesAShapedOne)
{
    float px, pz;
    mouse_at(20, 25, &px, &pz);
    // Two points at height 0 count as fresh, so the end handle may set the length freely; the
    // shaped profile has a height of 2 and a last t of 12, which is not the 10 ft between its
    // ends.
    const std::vector<ed_profile_point> fresh = {{0, 0}, {10, 0}};
    const std::vector<ed_profile_point> shaped = {{0, 0}, {5, 2}, {12, 0}};
    // With the mouse near (20, 25), the shaped start moves by about (20, 15) from (0, 10), and the
    // end goes with it from (10, 10) to about (30, 25).
    const struct {
        const char* what;
        const std::vector<ed_profile_point>* pts;
        int part;
        float sx, sz, ex, ez;  // expected ends
    } cases[] = {
        {"fresh, start handle: only the start moves", &fresh, 1, px, pz, 10, 10},
        {"shaped, start handle: the whole gradient moves", &shaped, 1, px, pz, 10 + (px - 0), 10 + (pz - 10)},
        {"fresh, end handle: only the end moves", &fresh, 2, 0, 10, px, pz},
        {"nothing held", &shaped, 0, 0, 10, 10, 10},
    };
    for (const auto& c : cases) {
        ed_gradient_free_all();
        truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
        ed_gradient* g = add_gradient(0, 10, 10, 10, *c.pts);
        press(ED_MODE_GRADIENT_PLACEMENT, c.part);
        ed_tick();
        EXPECT_FLOAT_EQ(g->start_x, c.sx) << c.what;
        EXPECT_FLOAT_EQ(g->start_z, c.sz) << c.what;
        EXPECT_FLOAT_EQ(g->end_x, c.ex) << c.what;
        EXPECT_FLOAT_EQ(g->end_z, c.ez) << c.what;
    }
    // A shaped gradient's end turns about the start keeping the profile's length.
    ed_gradient_free_all();
    truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
    ed_gradient* g = add_gradient(0, 10, 10, 10, shaped);
    press(ED_MODE_GRADIENT_PLACEMENT, 2);
    ed_tick();
    // The end lands 12 ft from the start, the last point's t, along the line to the mouse:
    // direction (20, 15) / 25 gives about (9.6, 17.2), not the mouse's own place.
    float dx = g->end_x - g->start_x, dz = g->end_z - g->start_z;
    EXPECT_NEAR(std::hypot(dx, dz), 12.0f, 1e-4f);
    EXPECT_NEAR(std::atan2(dz, dx), std::atan2(pz - 10, px - 0), 1e-5f);
    // A profiled gradient only becomes shaped through a non-zero height.
    EXPECT_EQ(g->points.count, 3);
    ed_state.left_drag = 0;
}

TEST_F(EdTick, GradientHandleOnTheOtherEndKeepsTheOldValue)
{
    float px, pz;
    mouse_at(20, 25, &px, &pz);
    // With both ends on one point the direction has no length, and dividing by it would give NaN
    // or infinity; the step has to leave both ends as they were.
    const struct {
        const char* what;
        std::vector<ed_profile_point> pts;
        int part;
    } cases[] = {
        {"fresh, end dragged onto the start", {{0, 0}, {10, 0}}, 2},
        {"shaped, end dragged onto the start", {{0, 0}, {4, 3}, {10, 1}}, 2},
        {"fresh, start dragged onto the end", {{0, 0}, {10, 0}}, 1},
    };
    for (const auto& c : cases) {
        ed_gradient_free_all();
        truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
        // The mouse lies exactly on the handle that does not move.
        ed_gradient* g = c.part == 2 ? add_gradient(px, pz, px + 6, pz + 8, c.pts)
                                     : add_gradient(px - 6, pz - 8, px, pz, c.pts);
        ed_gradient before = *g;
        press(ED_MODE_GRADIENT_PLACEMENT, c.part);
        ticks(3);
        EXPECT_EQ(g->start_x, before.start_x) << c.what;
        EXPECT_EQ(g->start_z, before.start_z) << c.what;
        EXPECT_EQ(g->end_x, before.end_x) << c.what;
        EXPECT_EQ(g->end_z, before.end_z) << c.what;
        EXPECT_TRUE(std::isfinite(g->end_x) && std::isfinite(g->end_z)) << c.what;
    }
    ed_state.left_drag = 0;
}

// --- Profile points ---------------------------------------------------------------------

TEST_F(EdTick, ProfilePointDragSnapsToGranularityAndDiesPastANeighbour)
{
    float px, pz;
    // One mouse position serves all cases; each gradient's start is shifted so that this point
    // falls at the wanted t and h.
    mouse_at(20, 25, &px, &pz);
    // The points sit at t 0, 2, 5 and 8. Rounding comes before the neighbour test: at granularity
    // 0.5, 4.9 becomes 5, meets point 2 and is deleted, while at granularity 0 it stays at 4.9.
    // 3.26 / 0.5 = 6.52 rounds to 7 steps, which is 3.5, and the height 1.1 rounds to 2 steps,
    // 1.0. The end points keep t 0 and 8 although the mouse is at 1.3 and 20.
    const struct {
        const char* what;
        double granularity;
        int point;
        float t, h;          // the mouse in profile units
        int count_after;     // points left
        float want_t, want_h;  // the dragged point, when it stays
    } cases[] = {
        {"Granularity 0.5: 3.26 lands on 3.5", 0.5, 1, 3.26f, 1.1f, 4, 3.5f, 1.0f},
        {"Granularity 0: as the mouse says", 0, 1, 4.9f, -0.7f, 4, 4.9f, -0.7f},
        {"Granularity 1: rounds half up", 1, 2, 6.5f, 2.5f, 4, 7, 3},
        {"past the right neighbour: deleted", 0, 1, 5.2f, 1, 3, 0, 0},
        {"onto the left neighbour: deleted", 0, 2, 2, 1, 3, 0, 0},
        {"snapped onto the neighbour: deleted", 0.5, 1, 4.9f, 1, 3, 0, 0},
        {"the first point takes only the height", 0.25, 0, 1.3f, 2.3f, 4, 0, 2.25f},
        {"the last point takes only the height", 0, 3, 20, -4, 4, 8, -4},
    };
    for (const auto& c : cases) {
        ed_gradient_free_all();
        truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
        // Laid out from the start: t toward +x, h toward -z.
        ed_gradient* g = add_gradient(px - c.t, pz + c.h, px - c.t + 30, pz + c.h,
                                      {{0, 0}, {2, 1}, {5, 2}, {8, 0}});
        ed_granularity_slider.value = c.granularity;
        ed_state.selected_point = c.point;
        press(ED_MODE_GRADIENT_EDIT, 1);
        ed_tick();
        ASSERT_EQ(g->points.count, c.count_after) << c.what;
        EXPECT_EQ(g->segment_types.count, c.count_after) << c.what;
        if (c.count_after == 4) {
            EXPECT_NEAR(point(g, c.point).t, c.want_t, 1e-4f) << c.what;
            EXPECT_NEAR(point(g, c.point).h, c.want_h, 1e-4f) << c.what;
            EXPECT_EQ(ed_state.drag_part, 1) << c.what;
            EXPECT_EQ(ed_state.selected_point, c.point) << c.what;
        } else {
            // If the drag did not end, the next step would take hold of whichever point moved into
            // the freed index.
            EXPECT_EQ(ed_state.drag_part, 0) << c.what << ": the drag ends";
            EXPECT_EQ(ed_state.selected_point, -1) << c.what;
            for (int k = 1; k < g->points.count; k++)
                EXPECT_LT(point(g, k - 1).t, point(g, k).t) << c.what;
            // Further steps do nothing to the remaining points.
            ed_profile_point first = point(g, 0);
            ed_tick();
            EXPECT_EQ(point(g, 0).h, first.h) << c.what;
        }
    }
    ed_granularity_slider.value = 0;
    ed_state.left_drag = 0;
}

// --- Timing gates -------------------------------------------------------------------------

class EdTickGates : public EdTick {
protected:
    // Takes the place of the track's gate array through track_gates; resizing it after SetUp could
    // leave that pointer dangling.
    std::vector<timing_gate> gates;
    timing_gate* saved_gates = nullptr;
    int saved_count = 0;

    void SetUp() override
    {
        EdTick::SetUp();
        gates.assign(2, timing_gate{});
        gates[1] = {{30, 2, 30}, {1, 0, 0}, 6, 0};
        saved_gates = track_gates;
        saved_count = track_gate_count;
        track_gates = gates.data();
        track_gate_count = 2;
        ed_state.selected_gate = 1;
    }

    void TearDown() override
    {
        // Put back before the vector goes away with the fixture object, so the globals are not
        // left pointing at freed memory.
        track_gates = saved_gates;
        track_gate_count = saved_count;
        EdTick::TearDown();
    }
};

TEST_F(EdTickGates, EndHandleSetsAnUnnormalisedDirectionAndTheRadius)
{
    float px, pz;
    mouse_at(33, 34, &px, &pz);
    press(ED_MODE_TIMING_GATE, 2);
    ed_tick();
    const timing_gate& g = gates[1];
    // The mouse at about (33, 34) against the centre (30, 30) gives a direction of about (3, 0,
    // 4), stored as it is, and radius 5 from its length. Code that reads the direction must not
    // take it for a unit vector.
    EXPECT_FLOAT_EQ(g.direction[0], px - 30);
    EXPECT_EQ(g.direction[1], 0.0f);
    EXPECT_FLOAT_EQ(g.direction[2], pz - 30);
    EXPECT_NEAR(g.radius, 5.0f, 1e-4f);
    EXPECT_EQ(t->modified, 1);
    EXPECT_EQ(g.centre[0], 30.0f);
    ed_state.left_drag = 0;
}

TEST_F(EdTickGates, CentreHandleMovesTheGateAndOnlyThat)
{
    float px, pz;
    mouse_at(12, 50, &px, &pz);
    press(ED_MODE_TIMING_GATE, 1);
    ed_tick();
    const timing_gate& g = gates[1];
    EXPECT_EQ(g.centre[0], px);
    // The height goes from 2 to 0: a moved gate is put at height zero, not kept on its old level.
    EXPECT_EQ(g.centre[1], 0.0f);
    EXPECT_EQ(g.centre[2], pz);
    EXPECT_EQ(g.direction[0], 1.0f);
    EXPECT_EQ(g.radius, 6.0f);
    EXPECT_EQ(t->modified, 1);
    EXPECT_EQ(gates[0].centre[0], 0.0f) << "the other gate stays";
    ed_state.left_drag = 0;
}

TEST_F(EdTickGates, EndHandleOnTheCentreOrAFrozenTerrainChangesNothing)
{
    float px, pz;
    mouse_at(30, 30, &px, &pz);
    // Every case must leave the gate alone. In the first the centre is the mouse point itself, so
    // the new direction would have no length. Index 2 is one past the two gates. In the others the
    // gate at (10, 10) is far from the mouse, so an edit that got through would show.
    const struct {
        const char* what;
        int frozen, part, selected;
        float cx, cz;  // the gate's centre before
    } cases[] = {
        {"end dragged onto the centre", 0, 2, 1, px, pz},
        {"frozen: no rotation", 1, 2, 1, 10, 10},
        {"frozen: no move", 1, 1, 1, 10, 10},
        {"no gate selected", 0, 1, -1, 10, 10},
        {"selection past the gates", 0, 1, 2, 10, 10},
    };
    for (const auto& c : cases) {
        gates[1] = {{c.cx, 2, c.cz}, {0.6f, 0, 0.8f}, 6, 0};
        ed_state.selected_gate = c.selected;
        t->frozen = c.frozen;
        t->modified = 0;
        press(ED_MODE_TIMING_GATE, c.part);
        ticks(2);
        const timing_gate& g = gates[1];
        EXPECT_EQ(g.centre[0], c.cx) << c.what;
        EXPECT_EQ(g.direction[0], 0.6f) << c.what;
        EXPECT_EQ(g.direction[2], 0.8f) << c.what;
        EXPECT_EQ(g.radius, 6.0f) << c.what;
        EXPECT_EQ(t->modified, 0) << c.what;
    }
    t->frozen = 0;
    ed_state.left_drag = 0;
}

// --- Billboards ------------------------------------------------------------------------------

TEST_F(EdTick, BillboardPaintingKeepsCopiesSpacingApart)
{
    // Copies keep width x height x spacing apart: 3 ft, 2.5 ft and 0.25 ft for the three cases.
    const struct {
        const char* what;
        double spacing;
        float width, height;
    } cases[] = {
        {"2 x 1.5 at Spacing 1", 1, 2, 1.5f},
        {"1 x 1 at Spacing 2.5", 2.5, 1, 1},
        {"0.5 x 2 at Spacing 0.25", 0.25, 0.5f, 2},
    };
    for (const auto& c : cases) {
        track_objects_free();
        track_objects_create();
        // A board elsewhere, then the one chosen and first placed by the press.
        track_add_billboard(60, 0, 60, 1, 1, nullptr);
        int sel = track_add_billboard(5, 1.5f, 20, c.width, c.height, nullptr);
        billboard* s = static_cast<billboard*>(truv_array_at(&track_billboards, sel));
        s->r = 10, s->g = 20, s->b = 30;
        ed_state.selected_billboard = sel;
        // Painting goes on from last_billboard, which here is the board the press has just placed.
        ed_state.last_billboard = sel;
        ed_billboard_spacing_slider.value = c.spacing;
        press(ED_MODE_BILLBOARDS);
        // The mouse sweeps along a line, a step at a time.
        for (float x = 5; x <= 50; x += 0.25f) {
            // Each step moves about 0.255 ft, just over the smallest distance of 0.25, so that
            // case can place a copy nearly every step.
            mouse_at(x, 20 + (x - 5) * 0.2f);
            ed_tick();
        }
        float D = float(c.width * c.height * c.spacing);
        int n = track_billboards.count;
        // A loose lower bound: half of what 40 ft would hold, on top of the two boards added by
        // hand. For D = 3 that means more than 8 boards, for D = 0.25 more than 82.
        EXPECT_GT(n, 2 + int(40 / D / 2)) << c.what;
        for (int a = 1; a < n; a++) {
            const billboard* ba = static_cast<const billboard*>(truv_array_at(&track_billboards, a));
            if (a > sel) {
                EXPECT_EQ(ba->width, c.width) << c.what;
                EXPECT_EQ(ba->height, c.height) << c.what;
                EXPECT_EQ(ba->height_above_ground, 1.5f) << c.what;
                EXPECT_EQ(ba->r, 10) << c.what;
                EXPECT_EQ(ba->g, 20) << c.what;
                EXPECT_EQ(ba->b, 30) << c.what;
            }
            for (int b = a + 1; b < n; b++) {
                const billboard* bb = static_cast<const billboard*>(truv_array_at(&track_billboards, b));
                ASSERT_GE(std::hypot(ba->x - bb->x, ba->z - bb->z), D * 0.9999f) << c.what << ": " << a << ", " << b;
            }
        }
        // Each copy becomes the new last billboard, which the next distance is taken from.
        EXPECT_EQ(ed_state.last_billboard, n - 1) << c.what;
        ed_state.left_drag = 0;
    }
}

TEST_F(EdTick, BillboardPaintingNeedsBothBillboards)
{
    track_add_billboard(5, 0, 5, 1, 1, nullptr);
    mouse_at(30, 30);
    // Index 0 is the only valid one with a single board, so 7 and 1 are past the end. The mouse is
    // about 35 ft away, so distance is not what holds the copy back.
    const struct {
        const char* what;
        int selected, last;
    } cases[] = {{"no last billboard", 0, -1}, {"selection out of range", 7, 0}, {"last out of range", 0, 1}};
    for (const auto& c : cases) {
        ed_state.selected_billboard = c.selected;
        ed_state.last_billboard = c.last;
        press(ED_MODE_BILLBOARDS);
        ticks(3);
        EXPECT_EQ(track_billboards.count, 1) << c.what;
    }
    ed_state.left_drag = 0;
}

TEST_F(EdTick, BillboardPaintingCopiesTheNameOfATextureThatFailedToLoad)
{
    // No such file: the board has no texture, only the name it was given,
    // and the copies must carry that name or the save would drop them.
    int sel = track_add_billboard(5, 0, 5, 1, 1, "no_such_board.png");
    const billboard* s = static_cast<const billboard*>(truv_array_at(&track_billboards, sel));
    ASSERT_EQ(s->texture, 0u);
    ASSERT_NE(s->texture_file, nullptr);
    ed_state.selected_billboard = sel;
    ed_state.last_billboard = sel;
    press(ED_MODE_BILLBOARDS);
    mouse_at(30, 30);
    ed_tick();
    ASSERT_EQ(track_billboards.count, sel + 2);
    const billboard* copy = static_cast<const billboard*>(truv_array_at(&track_billboards, sel + 1));
    ASSERT_NE(copy->texture_file, nullptr);
    EXPECT_STREQ(copy->texture_file, "no_such_board.png");
    ed_state.left_drag = 0;
}

// --- Statues ------------------------------------------------------------------------------------

class EdTickStatues : public EdTick {
protected:
    // Appended by hand with y 0 and not seated on the ground, so a test can tell a statue that was
    // re-seated from one left alone.
    statue* add_statue(float x, float z, float heading)
    {
        statue s{};
        s.x = x;
        s.z = z;
        s.heading = heading;
        s.height_above_ground = 0.5f;
        truv_array_append(&track_statues, &s);
        return static_cast<statue*>(truv_array_at(&track_statues, track_statues.count - 1));
    }
};

TEST_F(EdTickStatues, RotationKeepsEachHeadingClass)
{
    set_heights([](int i, int j) { return 0.1f * i + 0.05f * j; });
    float px, pz;
    mouse_at(26, 33, &px, &pz);
    // The marker head points to the mouse: with the statue at (30, 30) and the mouse near (26, 33)
    // this is atan2(4, -3), about 2.21.
    float a = std::atan2(30 - px, 30 - pz);
    // Heading also encodes a class: from 3.25 up unrotated, between -2 pi and 3.25 tilted, at or
    // below -2 pi upright. The drag's angle is at most pi, under 3.25, so a tilted statue stays
    // tilted; taking 4 pi off gives -5 pi to -3 pi, so an upright one stays upright. Here 2.21
    // becomes about -10.35.
    const struct {
        const char* what;
        float heading;
        float want;
    } cases[] = {
        {"unrotated (4): unchanged", 4, 4},
        {"exactly 3.25: unchanged", 3.25f, 3.25f},
        {"tilted (1): takes the drag's angle", 1, a},
        {"tilted (-6): takes the drag's angle", -6, a},
        {"upright (-7): a full class below", -7, a - 4 * PI_F},
        {"upright (-2 pi)", -2 * PI_F, a - 4 * PI_F},
    };
    for (const auto& c : cases) {
        track_statues.count = 0;
        add_statue(30, 30, c.heading);
        ed_state.selected_statue = 0;
        t->modified = 0;
        press(ED_MODE_STATUES, 2);
        ed_tick();
        const statue* s = static_cast<const statue*>(truv_array_at(&track_statues, 0));
        EXPECT_NEAR(s->heading, c.want, 1e-5f) << c.what;
        bool turned = c.heading < 3.25f;
        EXPECT_EQ(t->modified, turned ? 1 : 0) << c.what;
        if (c.heading <= -2 * PI_F) {
            EXPECT_GE(s->heading, -5 * PI_F) << c.what;
            EXPECT_LT(s->heading, -3 * PI_F) << c.what;
        }
        if (turned)
            EXPECT_NEAR(s->y, terrain_height_at(t, 30, 30) + 0.5f, 1e-5f) << c.what << ": re-seated";
        else
            EXPECT_EQ(s->y, 0.0f) << c.what << ": left alone";
    }
    ed_state.left_drag = 0;
}

TEST_F(EdTickStatues, MoveReseatsOnTheGroundUnlessFrozen)
{
    set_heights([](int i, int) { return 0.5f * i; });
    add_statue(5, 5, 0);
    add_statue(10, 10, 0);
    ed_state.selected_statue = 1;
    float px, pz;
    mouse_at(40, 22, &px, &pz);
    press(ED_MODE_STATUES, 1);
    ed_tick();
    const statue* s = static_cast<const statue*>(truv_array_at(&track_statues, 1));
    EXPECT_EQ(s->x, px);
    EXPECT_EQ(s->z, pz);
    // Slope height at px plus the 0.5 ft the statue stands above ground: about 20.5 for px near
    // 40.
    EXPECT_NEAR(s->y, 0.5f * px + 0.5f, 1e-4f);
    EXPECT_EQ(t->modified, 1);

    t->frozen = 1;
    t->modified = 0;
    mouse_at(20, 20);
    ed_tick();
    EXPECT_EQ(s->x, px) << "frozen";
    EXPECT_EQ(t->modified, 0);
    t->frozen = 0;
    // The terrain is thawed first, so the selection past the two statues is all that stops this
    // step.
    ed_state.selected_statue = 5;
    ed_tick();
    EXPECT_EQ(s->x, px) << "no valid selection";
    ed_state.left_drag = 0;
}

// --- Decals -----------------------------------------------------------------------------------------

class EdTickDecals : public EdTick {
protected:
    // cos_angle 1 matches the zeroed angle and sine. The decal is appended first because the grid
    // stores its index in the list.
    void add_decal(float x, float z)
    {
        decal d{};
        d.x = x;
        d.z = z;
        d.size = 2;
        d.aspect = 1;
        d.cos_angle = 1;
        truv_array_append(&t->decal_list, &d);
        ground_decal_insert(t, t->decal_list.count - 1);
    }

    decal& decal_at(int k) { return *static_cast<decal*>(truv_array_at(&t->decal_list, k)); }

    // Copies the indices out bucket by bucket, so two snapshots compare by content and order and
    // do not change with the live grid.
    std::vector<std::vector<int>> grid() const
    {
        std::vector<std::vector<int>> out;
        for (const auto& row : t->decal_grid)
            for (const growable_array& b : row) {
                const int* p = static_cast<const int*>(b.data);
                out.emplace_back(p, p + b.count);
            }
        return out;
    }

    std::vector<int> clip_dirty() const
    {
        // Reads the three-dimensional array as one run of ints, so a single flagged cell anywhere
        // shows.
        const int* p = &t->clip_dirty[0][0][0];
        return std::vector<int>(p, p + sizeof t->clip_dirty / sizeof(int));
    }

    void clear_dirty() { std::memset(t->clip_dirty, 0, sizeof t->clip_dirty); }
};

TEST_F(EdTickDecals, AMoveBelowAThousandthLeavesTheGridAlone)
{
    float px, pz;
    mouse_at(10, 10, &px, &pz);
    // Each axis is off by less than 0.001, though the distance, about 0.00103, is more: the limit
    // applies per axis.
    add_decal(px + 0.0009f, pz - 0.0005f);
    ed_state.selected_decal = 0;
    clear_dirty();
    auto grid_before = grid();
    decal before = decal_at(0);
    press(ED_MODE_DECALS, 1);
    ticks(3);
    EXPECT_EQ(grid(), grid_before);
    EXPECT_EQ(clip_dirty(), std::vector<int>(clip_dirty().size(), 0)) << "no ground flagged";
    EXPECT_EQ(decal_at(0).x, before.x);
    EXPECT_EQ(decal_at(0).z, before.z);

    // Turning by less than a thousandth of a radian: the same.
    decal_at(0).x = px;
    decal_at(0).z = pz - 5;  // the mouse 5 ft beyond it: the drag's angle is pi
    ground_decal_rebuild(t);
    grid_before = grid();
    // Off by 0.0004 radian from the angle the drag works out, so the decal counts as already
    // turned.
    decal_at(0).angle = std::atan2(decal_at(0).x - px, decal_at(0).z - pz) + 0.0004f;
    clear_dirty();
    ed_state.drag_part = 2;
    ed_tick();
    EXPECT_EQ(grid(), grid_before);
    EXPECT_EQ(clip_dirty(), std::vector<int>(clip_dirty().size(), 0));
    ed_state.left_drag = 0;
}

TEST_F(EdTickDecals, MoveAndTurnRegridTheDecal)
{
    add_decal(6, 6);
    // Far from both places the first decal visits, so it must not turn up in either query.
    add_decal(60, 6);
    ed_state.selected_decal = 0;
    float px, pz;
    mouse_at(50, 50, &px, &pz);
    press(ED_MODE_DECALS, 1);
    ed_tick();
    EXPECT_EQ(decal_at(0).x, px);
    EXPECT_EQ(decal_at(0).z, pz);
    const growable_array* near_new = ground_decal_query(t, px - 1, pz - 1, px + 1, pz + 1);
    // Copied out before the second query, so the check does not lean on how long a result lasts.
    std::vector<int> found(static_cast<const int*>(near_new->data), static_cast<const int*>(near_new->data) + near_new->count);
    EXPECT_EQ(found, std::vector<int>{0});
    const growable_array* near_old = ground_decal_query(t, 5, 5, 7, 7);
    EXPECT_EQ(near_old->count, 0) << "taken out where it was";

    // Turning: the head follows the mouse.
    float qx, qz;
    mouse_at(45, 45, &qx, &qz);
    ed_state.drag_part = 2;
    ed_tick();
    // With the decal at about (50, 50) and the mouse at (45, 45) this is atan2(5, 5), about pi /
    // 4.
    float a = std::atan2(px - qx, pz - qz);
    EXPECT_FLOAT_EQ(decal_at(0).angle, a);
    // Sine and cosine are stored beside the angle and have to change with it.
    EXPECT_FLOAT_EQ(decal_at(0).sin_angle, std::sin(a));
    EXPECT_FLOAT_EQ(decal_at(0).cos_angle, std::cos(a));
    EXPECT_EQ(decal_at(1).x, 60.0f) << "the other decal stays";
    ed_state.left_drag = 0;
}

}  // namespace
