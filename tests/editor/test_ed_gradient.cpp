// Gradients: the profile curve and its joins, the linear and radial values,
// picking and the profile press, and the "edinfo" file written and read
// back, with the malformed, non-finite and degenerate inputs a hand-edited
// file or a zero-length gradient can give.
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "core/shader.h"
#include "editor/ed_brush.h"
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
#include "tests/track/grid_terrain.h"
#include "tests/track/track_fixture.h"
#include "track/terrain_query.h"
#include "track/terrain_update.h"
#include "track/track_cameras.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One profile point together with its segment type, which a gradient keeps in two parallel arrays.
// In the brace lists it reads {distance, height, type}. The type belongs to the stretch that
// leaves the point toward the next one, so the last point's type shapes no segment of its own.
struct point_spec {
    float t, h;
    int type;
};

// Runs each test on its own small terrain and track folder, with the editor started before the
// test body and stopped after it. The gradients live in the global ed_state, so the tests edit it
// directly, and the profile functions work on whichever gradient is selected there.
class Gradients : public testing::Test {
protected:
    // 128 ft square, cells of 1 ft: the handle unit is 1 ft at zoom 1, the
    // pick radius 0.5 ft.
    grid_terrain ground{6, 1.0f};
    // Ends in a path separator, since file names are appended to it directly.
    std::string folder;

    void SetUp() override
    {
        // Static, so the buffer stays valid after SetUp returns and through the test body.
        static char name[] = "gradtrack";
        folder = fresh_track_folder(name);
        screen_state.width = 800;
        screen_state.height = 600;
        screen_state.mouse_x = 400;
        screen_state.mouse_y = 300;
        ed_zoom_slider.value = 1;
        // The folder has to be in place by now, because starting the editor reads "edinfo" from
        // it.
        ed_start(nullptr, ground.t.get());
    }
    void TearDown() override
    {
        ed_stop();
        track_folder = nullptr;
    }

    // The mouse over world point (x, z): the view centred there, the mouse
    // at the window's middle.
    void mouse_at(float x, float z)
    {
        // The view moves and the mouse stays on a whole pixel, so a point such as x = 60.4 is hit
        // exactly even where it would fall between two pixels.
        ed_state.view_x = x;
        ed_state.view_z = z;
        screen_state.mouse_x = screen_state.width / 2;
        screen_state.mouse_y = screen_state.height / 2;
    }

    ed_gradient* gradient(int i) { return static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i)); }

    // A new selected gradient from (sx, sz) to (ex, ez) with the profile.
    ed_gradient* make(float sx, float sz, float ex, float ez, const std::vector<point_spec>& pts)
    {
        // The new gradient is appended and becomes the selected one, so repeated calls in a loop
        // leave the earlier gradients in the list and the profile functions see the latest.
        ed_gradient_new();
        ed_gradient* g = ed_selected_gradient();
        g->start_x = sx;
        g->start_z = sz;
        g->end_x = ex;
        g->end_z = ez;
        // Drops the two default points of a new gradient. Both arrays are emptied and refilled
        // together, because entry k of one belongs to entry k of the other.
        g->points.count = 0;
        g->segment_types.count = 0;
        for (const point_spec& p : pts) {
            ed_profile_point q = {p.t, p.h};
            // The type array holds one-byte elements, so the int is narrowed before its address is
            // handed over.
            uint8_t type = uint8_t(p.type);
            truv_array_append(&g->points, &q);
            truv_array_append(&g->segment_types, &type);
        }
        return g;
    }

    // Joins the two parallel arrays back into one list for comparison. It counts by the points
    // alone, so the type array must be at least as long.
    std::vector<point_spec> profile_of(const ed_gradient* g)
    {
        std::vector<point_spec> out;
        for (int k = 0; k < g->points.count; k++) {
            auto* p = static_cast<const ed_profile_point*>(truv_array_at(&g->points, k));
            auto* type = static_cast<const uint8_t*>(truv_array_at(&g->segment_types, k));
            out.push_back({p->t, p->h, *type});
        }
        return out;
    }

    // Restarts the editor over an "edinfo" holding the text.
    void restart_with_edinfo(const std::string& text)
    {
        // The file is written between stop and start: the old session is over by then, and the new
        // one finds the text when it reads the folder.
        ed_stop();
        qv_test_write_file(folder + "edinfo", text);
        ed_start(nullptr, ground.t.get());
    }
};

void expect_profile(const std::vector<point_spec>& got, const std::vector<point_spec>& want, const char* what)
{
    // A wrong size ends this helper before the loop can index past the shorter list. It returns
    // only from here, so the calling test goes on to its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); k++) {
        EXPECT_FLOAT_EQ(got[k].t, want[k].t) << what << " point " << k;
        EXPECT_FLOAT_EQ(got[k].h, want[k].h) << what << " point " << k;
        EXPECT_EQ(got[k].type, want[k].type) << what << " point " << k;
    }
}

// Short names that keep the profile tables below readable.
const int L = ED_SEGMENT_LINE, C = ED_SEGMENT_CURVE;

TEST_F(Gradients, NewGradientLiesFiftyFeetAlongXFromTheViewCentreAndIsFlat)
{
    ed_state.view_x = 40;
    ed_state.view_z = 70;
    ed_gradient_new();
    ASSERT_EQ(ed_state.gradients.count, 1);
    EXPECT_EQ(ed_state.selected_gradient, 0);
    ed_gradient* g = gradient(0);
    EXPECT_FLOAT_EQ(g->start_x, 40);
    EXPECT_FLOAT_EQ(g->start_z, 70);
    EXPECT_FLOAT_EQ(g->end_x, 90);
    EXPECT_FLOAT_EQ(g->end_z, 70);
    expect_profile(profile_of(g), {{0, 0, L}, {50, 0, L}}, "new");
    // -10 and 80 lie outside the 50 ft profile, so the heights held beyond both ends are checked
    // along with the ones between.
    for (float t : {-10.0f, 0.0f, 25.0f, 50.0f, 80.0f})
        EXPECT_EQ(ed_profile_eval(t), 0) << t;
}

TEST_F(Gradients, FlattenGivesTwoFlatLinePointsOverTheCurrentLength)
{
    // The ends lie 3 ft and 4 ft apart on the two axes, a length of 5. The flattened profile must
    // end at 5, taken from the ends, and not at 9, where the old profile stopped.
    make(0, 0, 3, 4, {{0, 2, C}, {1, 5, C}, {9, 1, L}});
    ed_state.selected_point = 1;
    ed_gradient_flatten();
    expect_profile(profile_of(ed_selected_gradient()), {{0, 0, L}, {5, 0, L}}, "flattened");
    EXPECT_EQ(ed_state.selected_point, -1);

    ed_state.selected_gradient = -1;
    ed_gradient_flatten();  // nothing selected: nothing happens
    // Read through its index, since there is no selected gradient to ask for.
    expect_profile(profile_of(gradient(0)), {{0, 0, L}, {5, 0, L}}, "without a selection");
}

TEST_F(Gradients, ProfileValuesSlopesAndJoins)
{
    struct profile_case {
        const char* what;
        std::vector<point_spec> points;
        std::vector<std::pair<int, float>> slopes;  // point, dh/dt
        std::vector<std::pair<float, float>> values;  // t, height
    };
    // At the middle of a curve the height is the mean of its ends plus an eighth of its length
    // times the difference of the end slopes. In the first case that is 2.5 + 10/8 * (0.5 - 0) =
    // 3.125. With a line after the curve the end slope is -0.5, which gives 2.5 + 10/8 * (0.5 +
    // 0.5) = 3.75.
    const std::vector<profile_case> cases = {
        {"two curves peak at the middle point",
         {{0, 0, C}, {10, 5, C}, {20, 0, L}},
         {{0, 0.5f}, {1, 0}, {2, -0.5f}},
         {{5, 3.125f}, {10, 5}, {15, 3.125f}, {0, 0}}},
        {"a curve ending on a line takes the line's slope",
         {{0, 0, C}, {10, 5, L}, {20, 0, L}},
         {{1, -0.5f}},
         {{5, 3.75f}, {15, 2.5f}}},
        {"a curve after a line takes the line's slope",
         {{0, 0, L}, {10, 5, C}, {20, 0, L}},
         {{1, 0.5f}},
         {{5, 2.5f}, {15, 3.75f}}},
        {"held flat before the first and after the last point",
         {{2, 4, C}, {10, 5, C}, {20, 7, L}},
         {},
         {{-3, 4}, {1.99f, 4}, {20, 7}, {1000, 7}}},
    };
    for (const profile_case& c : cases) {
        make(0, 0, 20, 0, c.points);
        // Slopes are asked for by point index, heights by distance along the profile.
        for (auto [i, slope] : c.slopes)
            EXPECT_FLOAT_EQ(ed_profile_slope(i), slope) << c.what << ", slope at " << i;
        for (auto [t, h] : c.values)
            EXPECT_FLOAT_EQ(ed_profile_eval(t), h) << c.what << ", t = " << t;
    }
}

TEST_F(Gradients, CurveMeetsTheNeighbouringLineWithoutAKink)
{
    for (bool line_first : {false, true}) {
        SCOPED_TRACE(line_first ? "line then curve" : "curve then line");
        if (line_first)
            make(0, 0, 20, 0, {{0, 0, L}, {10, 5, C}, {20, 0, L}});
        else
            make(0, 0, 20, 0, {{0, 0, C}, {10, 5, L}, {20, 0, L}});
        // A power of two, so 10 - e and 10 + e are exact floats. The curve bends by 0.4 per foot
        // at the join, which puts its one-sided difference about 0.4 * e / 2 = 0.0008 off the
        // tangent, well inside the tolerance of 0.01.
        const float e = 1.0f / 256;
        float left = (ed_profile_eval(10) - ed_profile_eval(10 - e)) / e;
        float right = (ed_profile_eval(10 + e) - ed_profile_eval(10)) / e;
        EXPECT_NEAR(left, right, 0.01f);
        EXPECT_NEAR(left, ed_profile_slope(1), 0.01f);
    }
}

TEST_F(Gradients, SegmentEvalFollowsTheHermiteCubic)
{
    // The second argument is the fraction of the segment from 0 to 1, not a distance in feet: 0.5
    // here means t = 5.
    make(0, 0, 20, 0, {{0, 0, C}, {10, 5, C}, {20, 0, L}});
    EXPECT_FLOAT_EQ(ed_profile_segment_eval(0, 0), 0);
    EXPECT_FLOAT_EQ(ed_profile_segment_eval(0, 0.5f), 3.125f);
    EXPECT_FLOAT_EQ(ed_profile_segment_eval(0, 1), 5);

    // The first and last heights differ, 1 and 2, so the checks below can tell which end an index
    // outside the segments falls back to.
    make(0, 0, 20, 0, {{0, 1, C}, {10, 5, C}, {20, 2, L}});
    EXPECT_FLOAT_EQ(ed_profile_segment_eval(2, 0.5f), 2) << "the last point gives its height";
    EXPECT_FLOAT_EQ(ed_profile_segment_eval(7, 0.5f), 2) << "an index past the points does not read them";
    EXPECT_FLOAT_EQ(ed_profile_segment_eval(-1, 0.5f), 1) << "nor one before them";
}

TEST_F(Gradients, DegenerateProfilesAreFlatAndFinite)
{
    struct degenerate_case {
        const char* what;
        std::vector<point_spec> points;
        std::vector<std::pair<float, float>> values;  // t, height
    };
    // Cases with no values are checked for finite results only. The steep chord is 1e30 / 1e-30 =
    // 1e60, past the largest float of about 3.4e38. In the last case each chord is 3e38 and still
    // fits, but their sum of 6e38 does not. Where two points share a distance, the later one gives
    // the height at it: 9 at t = 5.
    const std::vector<degenerate_case> cases = {
        {"a single point", {{3, 6, C}}, {{-5, 6}, {3, 6}, {40, 6}}},
        {"two points at one distance", {{5, 1, C}, {5, 9, C}}, {{0, 1}, {5, 9}, {9, 9}}},
        {"a repeated distance between curves", {{0, 0, C}, {10, 4, C}, {10, 8, C}, {20, 8, L}}, {{20, 8}}},
        {"distances falling back", {{0, 0, C}, {10, 4, C}, {5, 8, C}, {20, 8, L}}, {{-1, 0}, {25, 8}}},
        {"a chord too steep for a float", {{0, 0, C}, {1e-30f, 1e30f, C}, {20, 0, L}}, {}},
        {"two steep chords whose sum no float holds", {{0, 0, C}, {1e-30f, 3e8f, C}, {2e-30f, 6e8f, C}}, {}},
    };
    for (const degenerate_case& c : cases) {
        make(0, 0, 20, 0, c.points);
        int n = int(c.points.size());
        // Runs from one before the first point to one past the last, so the indices outside the
        // profile are covered too.
        for (int i = -1; i <= n; i++) {
            EXPECT_TRUE(std::isfinite(ed_profile_slope(i))) << c.what << ", slope at " << i;
            for (float s : {0.0f, 0.5f, 1.0f})
                EXPECT_TRUE(std::isfinite(ed_profile_segment_eval(i, s))) << c.what << ", segment " << i;
        }
        // A quarter is exact in binary, so the steps land precisely on the repeated distances 5
        // and 10 and not just beside them.
        for (float t = -5; t <= 25; t += 0.25f)
            EXPECT_TRUE(std::isfinite(ed_profile_eval(t))) << c.what << ", t = " << t;
        for (auto [t, h] : c.values)
            EXPECT_FLOAT_EQ(ed_profile_eval(t), h) << c.what << ", t = " << t;
    }
    make(0, 0, 20, 0, {{3, 6, C}});
    EXPECT_EQ(ed_profile_slope(0), 0) << "a single point has a flat slope";
    // Between two curves the tangent is the mean of the chords, also where
    // the chords' sum lies past the largest float.
    make(0, 0, 20, 0, {{0, 0, C}, {1e-30f, 3e8f, C}, {2e-30f, 6e8f, C}});
    // Each slope is halved before the addition, so the expected value does not itself overflow:
    // 1.5e38 + 1.5e38 = 3e38.
    EXPECT_FLOAT_EQ(ed_profile_slope(1), ed_profile_slope(0) / 2 + ed_profile_slope(2) / 2);
}

TEST_F(Gradients, LinearAndRadialValues)
{
    // h(t) = t from 0 to 10, flat beyond.
    const std::vector<point_spec> ramp = {{0, 0, L}, {10, 10, L}};
    struct value_case {
        const char* what;
        float sx, sz, ex, ez;
        float x, z;
        float linear, radial;
    };
    // The linear value takes the distance along the axis, the radial one the distance from the
    // start, and both are then held to the profile's ends. At (3, 4) that gives 3 and 5. Behind
    // the start the radial value uses the distance from the axis line, so (-4, 3) gives 3 and not
    // 5. In the diagonal case the axis direction is (0.6, 0.8) and the offset (3, 4), so 1.8 + 3.2
    // = 5 along it.
    const std::vector<value_case> cases = {
        {"on the axis", 0, 0, 10, 0, 5, 0, 5, 5},
        {"far out to the side", 0, 0, 10, 0, 5, 100, 5, 10},
        {"beside the start", 0, 0, 10, 0, 0, 7, 0, 7},
        {"behind the start: the distance from the axis line", 0, 0, 10, 0, -4, 3, 0, 3},
        {"behind the start on the axis", 0, 0, 10, 0, -6, 0, 0, 0},
        {"ahead, off the axis", 0, 0, 10, 0, 3, 4, 3, 5},
        {"past the end", 0, 0, 10, 0, 30, -5, 10, 10},
        {"a diagonal gradient", 10, 20, 16, 28, 13, 24, 5, 5},
    };
    for (const value_case& c : cases) {
        make(c.sx, c.sz, c.ex, c.ez, ramp);
        EXPECT_NEAR(ed_gradient_paint_linear(c.x, c.z), c.linear, 1e-5f) << c.what;
        EXPECT_NEAR(ed_gradient_paint_radial(c.x, c.z), c.radial, 1e-5f) << c.what;
        // -1 is no expected height, so a sampler that left its output alone would be noticed.
        float h = -1;
        EXPECT_EQ(ed_gradient_sample_linear(c.x, c.z, &h), 1) << c.what;
        EXPECT_NEAR(h, c.linear, 1e-5f) << c.what;
        EXPECT_EQ(ed_gradient_sample_radial(c.x, c.z, &h), 1) << c.what;
        EXPECT_NEAR(h, c.radial, 1e-5f) << c.what;
    }
}

TEST_F(Gradients, WithoutAGradientWithPointsTheValueIsZero)
{
    float h = -1;
    EXPECT_EQ(ed_gradient_paint_linear(5, 5), 0) << "nothing selected";
    EXPECT_EQ(ed_gradient_sample_radial(5, 5, &h), 1) << "the brushes pull toward 0";
    EXPECT_EQ(h, 0);
    // A selected gradient with an empty profile, which must give the same zero as no selection at
    // all.
    make(0, 0, 10, 0, {});
    EXPECT_EQ(ed_gradient_paint_radial(5, 5), 0) << "no points";
    EXPECT_EQ(ed_profile_eval(3), 0) << "no points";
    EXPECT_EQ(ed_gradient_sample_linear(5, 5, &h), 1);
    EXPECT_EQ(h, 0);
}

TEST_F(Gradients, ZeroLengthGradientPaintsNothing)
{
    // Equal ends leave no axis direction to measure along. The profile's heights of 4 and 8 are
    // not zero, so the zeros below cannot have come from reading it.
    make(20, 20, 20, 20, {{0, 4, L}, {10, 8, L}});
    for (auto [x, z] : {std::pair{20.0f, 20.0f}, {25.0f, 20.0f}, {10.0f, 31.0f}}) {
        float h = -1;
        // Returning 0 tells the caller there is nothing to apply. That differs from the case
        // without a gradient, where the result is 1 and the height 0 is a real target. The height
        // is still written here, so no stale value is left behind.
        EXPECT_EQ(ed_gradient_sample_linear(x, z, &h), 0) << x << " " << z;
        EXPECT_EQ(ed_gradient_sample_radial(x, z, &h), 0) << x << " " << z;
        EXPECT_EQ(h, 0);
        EXPECT_EQ(ed_gradient_paint_linear(x, z), 0);
        EXPECT_EQ(ed_gradient_paint_radial(x, z), 0);
    }
}

TEST_F(Gradients, PickSelectsTheLastGradientWithAnEndUnderTheMouse)
{
    make(10, 10, 60, 10, {});
    make(30, 40, 10.3f, 10.2f, {});  // its end within 0.5 ft of the first one's start
    // Lies away from the mouse positions used below. Being made last it is the selected gradient,
    // so the first pick has to change the selection.
    make(90, 90, 100, 90, {});
    ed_state.selected_point = 1;

    // The second gradient's end is about 0.36 ft from here, inside the pick radius of 0.5 ft, so
    // both gradients qualify although the first one matches exactly.
    mouse_at(10, 10);
    ed_gradient_pick();
    EXPECT_EQ(ed_state.selected_gradient, 1) << "two candidates: the later one";
    EXPECT_EQ(ed_state.selected_point, -1);

    mouse_at(60.4f, 10);
    ed_gradient_pick();
    EXPECT_EQ(ed_state.selected_gradient, 0) << "within r of an end";

    ed_state.selected_point = 0;
    mouse_at(50, 50);
    ed_gradient_pick();
    EXPECT_EQ(ed_state.selected_gradient, 0) << "no candidate: the selection stays";
    EXPECT_EQ(ed_state.selected_point, 0);
}

TEST_F(Gradients, ProfilePressSelectsOrInsertsAPoint)
{
    // Start at (20, 50): point (t, h) lies on the map at (20 + t, 50 - h).
    const std::vector<point_spec> pts = {{0, 0, L}, {10, 5, C}, {20, 2, L}, {30, 0, L}};
    struct press_case {
        const char* what;
        float x, z;
        int selected, drag_part, choice;
        std::vector<point_spec> after;
    };
    // The first press lies at t = 10.2, h = 5.1, about 0.22 ft from point 1, and so selects it.
    // The press at (35, 41) is t = 15, h = 9: no point is near, so one is inserted at index 2 with
    // the type of its left neighbour, a curve. The last two presses, at t = -5 and t = 35, fall
    // outside the profile and change neither points nor selection.
    const std::vector<press_case> cases = {
        {"on the second point", 30.2f, 44.9f, 1, 1, 1, pts},
        {"on the third point", 40, 48, 2, 1, 0, pts},
        {"between the second and third columns",
         35,
         41,
         2,
         1,
         1,
         {{0, 0, L}, {10, 5, C}, {15, 9, C}, {20, 2, L}, {30, 0, L}}},
        {"between the first and second columns", 25, 50, 1, 1, 0, {{0, 0, L}, {5, 0, L}, {10, 5, C}, {20, 2, L}, {30, 0, L}}},
        {"left of the graph", 15, 45, 3, 0, 0, pts},
        {"right of the graph", 55, 45, 3, 0, 0, pts},
    };
    for (const press_case& c : cases) {
        make(20, 50, 50, 50, pts);
        // Point 3 is what the presses outside the graph must leave selected, and no case expects a
        // drag part of 2, so each press has to set that itself.
        ed_state.selected_point = 3;
        ed_state.drag_part = 2;
        ed_segment_type_choice.value = 0;
        mouse_at(c.x, c.z);
        ed_profile_press();
        EXPECT_EQ(ed_state.selected_point, c.selected) << c.what;
        EXPECT_EQ(ed_state.drag_part, c.drag_part) << c.what;
        EXPECT_EQ(ed_segment_type_choice.value, c.choice) << c.what;
        expect_profile(profile_of(ed_selected_gradient()), c.after, c.what);
    }

    // With no gradient selected the press returns before it resets the drag part, unlike a press
    // beside the graph, which sets it to 0.
    ed_state.selected_gradient = -1;
    ed_state.drag_part = 2;
    ed_profile_press();
    EXPECT_EQ(ed_state.drag_part, 2) << "without a selected gradient nothing happens";
}

TEST_F(Gradients, EdinfoWrittenAndReadBack)
{
    // The fractions are exact in binary and fit in six decimals, so the text is predictable and
    // the values read back equal the ones written. The third gradient has no points and must
    // survive as a lone "add_gradient" line.
    make(10.5f, 20.25f, 60, -3.125f, {{0, 1.5f, C}, {12.25f, 7, L}, {49.5f, -2, C}});
    make(0, 0, 0, 100, {{0, 0, L}});
    make(5, 5, 6, 6, {});
    ASSERT_EQ(ed_save_edinfo(), 1);
    // In the file a point's type comes first, before distance and height, while point_spec keeps
    // it last.
    EXPECT_EQ(qv_test_read_file(folder + "edinfo"),
              "add_gradient 10.500000 20.250000 60.000000 -3.125000\n"
              "add_point 1 0.000000 1.500000\n"
              "add_point 0 12.250000 7.000000\n"
              "add_point 1 49.500000 -2.000000\n"
              "add_gradient 0.000000 0.000000 0.000000 100.000000\n"
              "add_point 0 0.000000 0.000000\n"
              "add_gradient 5.000000 5.000000 6.000000 6.000000\n");

    ed_stop();
    ed_start(nullptr, ground.t.get());
    // Three and not six: the restart drops the gradients in memory, and the list comes from the
    // file alone.
    ASSERT_EQ(ed_state.gradients.count, 3);
    EXPECT_EQ(ed_state.selected_gradient, 2) << "the last one read stays selected";
    const ed_gradient* g = gradient(0);
    EXPECT_FLOAT_EQ(g->start_x, 10.5f);
    EXPECT_FLOAT_EQ(g->start_z, 20.25f);
    EXPECT_FLOAT_EQ(g->end_x, 60);
    EXPECT_FLOAT_EQ(g->end_z, -3.125f);
    expect_profile(profile_of(g), {{0, 1.5f, C}, {12.25f, 7, L}, {49.5f, -2, C}}, "first");
    expect_profile(profile_of(gradient(1)), {{0, 0, L}}, "second");
    expect_profile(profile_of(gradient(2)), {}, "third");

    ed_stop();
    ed_start(nullptr, ground.t.get());
    ed_gradient_free_all();
    // The list is initialised again after being freed, so that the save and the later ed_stop work
    // on a valid empty array.
    truv_array_init(&ed_state.gradients, int(sizeof(ed_gradient)));
    ASSERT_EQ(ed_save_edinfo(), 1);
    // The file held three gradients before this save, so it has to be replaced and not just left
    // alone.
    EXPECT_EQ(qv_test_read_file(folder + "edinfo"), "") << "no gradients: an empty file";
}

TEST_F(Gradients, EdinfoLinesTakenAndIgnored)
{
    struct read_case {
        const char* what;
        std::string text;
        std::vector<std::vector<point_spec>> profiles;
    };
    const std::string one = "add_gradient 1 2 3 4\n";
    // {{}} expects one gradient without points, {} no gradient at all. An "add_gradient" line that
    // is short of a number starts no gradient, so points after it go to the one before. 1e99 and
    // 1e40 are ordinary numbers in the text but lie past the range of a float, so their lines are
    // dropped like nan and inf.
    const std::vector<read_case> cases = {
        {"a point before the first gradient", "add_point 1 5 5\n" + one + "add_point 1 0 1\n", {{{0, 1, C}}}},
        {"type 7 reads as a line", one + "add_point 7 0 1\nadd_point 1 2 3\n", {{{0, 1, L}, {2, 3, C}}}},
        {"blanks before and after the keyword", "  \tadd_gradient\t1 2 3 4\n \t add_point 1 0 1\r\n", {{{0, 1, C}}}},
        {"numbers missing", one + "add_gradient 1 2 3\nadd_point 1 0\nadd_point\n", {{}}},
        {"the keyword running on", "add_gradientx 1 2 3 4\n" + one + "add_points 1 0 1\nadd_point1 0 1\n", {{}}},
        {"other lines", "# a comment\n\n" + one + "nonsense\nadd_point 0 4 5\n", {{{4, 5, L}}}},
        {"not finite numbers",
         "add_gradient nan 2 3 4\nadd_gradient 1 inf 3 4\nadd_gradient 1 2 3 1e99\n" + one +
             "add_point 0 nan 1\nadd_point 0 1 -inf\nadd_point 1 1e40 0\nadd_point 0 3 4\n",
         {{{3, 4, L}}}},
        {"no newline at the end", one + "add_point 1 6 7", {{{6, 7, C}}}},
        {"the tail of an over-long line is no line", one + std::string(1000, 'x') + "add_point 0 9 9\n", {{}}},
        {"two gradients", one + "add_point 0 1 1\n" + one + "add_point 1 2 2\n", {{{1, 1, L}}, {{2, 2, C}}}},
        {"an empty file", "", {}},
    };
    for (const read_case& c : cases) {
        restart_with_edinfo(c.text);
        ASSERT_EQ(ed_state.gradients.count, int(c.profiles.size())) << c.what;
        for (size_t k = 0; k < c.profiles.size(); k++)
            expect_profile(profile_of(gradient(int(k))), c.profiles[k], c.what);
        // With no gradient read this comes to -1, which is the value for no selection.
        EXPECT_EQ(ed_state.selected_gradient, ed_state.gradients.count - 1) << c.what;
        // Ignored lines are passed over silently: they do not alter the editor's status.
        EXPECT_STREQ(ed_state.status, "OK") << c.what;
    }
    // The table above compares profiles only, so the order of the four end coordinates is checked
    // here, with four different values.
    restart_with_edinfo("add_gradient 1.5 2 30 -4\n");
    EXPECT_FLOAT_EQ(gradient(0)->start_x, 1.5f);
    EXPECT_FLOAT_EQ(gradient(0)->start_z, 2);
    EXPECT_FLOAT_EQ(gradient(0)->end_x, 30);
    EXPECT_FLOAT_EQ(gradient(0)->end_z, -4);
}

TEST_F(Gradients, FailedEdinfoWriteKeepsTheOldFileAndSaysSo)
{
    // Enough points for the new text to run well past the limit of 8 bytes set below.
    make(0, 0, 10, 0, {{0, 0, L}, {10, 3, L}, {20, 3, L}, {30, 3, L}});
    const std::string old = "add_gradient 1 2 3 4\n";
    qv_test_write_file(folder + "edinfo", old);
    {
        // The writes fit the stream's buffer, so they fail only at the close.
        file_size_limit limit(8);
        // Marks the place in the message ring, so only the lines printed by this save are
        // compared.
        int mark = msg_ring.next;
        EXPECT_EQ(ed_save_edinfo(), 0);
        EXPECT_EQ(messages_since(mark), write_failure_line("edinfo", "File too large") + "Can't open 'edinfo'\n");
    }
    // Read after the limit's scope has closed. The old text is unchanged, so a failed save must
    // not have truncated or partly overwritten it.
    EXPECT_EQ(qv_test_read_file(folder + "edinfo"), old);

    // The second way to fail: the folder's path is blocked, so the error is "Not a directory" and
    // not the size limit met above.
    std::vector<std::string> blocked = block_track_folder();
    int mark = msg_ring.next;
    EXPECT_EQ(ed_save_edinfo(), 0);
    EXPECT_EQ(messages_since(mark), write_failure_line("edinfo", "Not a directory") + "Can't open 'edinfo'\n");
    for (const std::string& path : blocked)
        std::filesystem::remove_all(path);
}

// A top view of the heights for a person to look at: height as colour from
// green through brown to white, shaded by a sun from the upper left, and
// the gradient's axis with its ends drawn over it. Rows go bottom to top, as
// the writer takes them, so world z runs down the picture as in the editor.
void save_top_view(const grid_terrain& ground, const ed_gradient* g, float top, const char* file)
{
    // Each terrain vertex becomes a square of 4 by 4 pixels.
    const int scale = 4;
    int v = ground.t->verts_per_side;
    float cell = ground.t->cell_size;
    int w = v * scale;
    std::vector<unsigned char> rgb(size_t(w) * w * 3);
    // Indices are held to the grid, so the slope taken at a border uses the border vertex itself
    // in place of a neighbour outside the array.
    auto height = [&](int i, int j) {
        i = std::clamp(i, 0, v - 1);
        j = std::clamp(j, 0, v - 1);
        return ground.heights[size_t(j) * v + i];
    };
    auto put = [&](int px, int py, float r, float gr, float b) {
        if (px < 0 || py < 0 || px >= w || py >= w)
            return;
        // Flips the rows: py = 0, the edge at z = 0, goes into the last row of the buffer, which
        // the writer puts at the top of the picture.
        unsigned char* p = &rgb[(size_t(w - 1 - py) * w + px) * 3];
        // The clamp is needed because shading can multiply a colour by up to 1.4: 0.95 * 1.4 =
        // 1.33 would not fit in a byte.
        p[0] = static_cast<unsigned char>(std::clamp(r, 0.0f, 1.0f) * 255);
        p[1] = static_cast<unsigned char>(std::clamp(gr, 0.0f, 1.0f) * 255);
        p[2] = static_cast<unsigned char>(std::clamp(b, 0.0f, 1.0f) * 255);
    };
    for (int py = 0; py < w; py++)
        for (int px = 0; px < w; px++) {
            int i = px / scale, j = py / scale;
            // The height as a fraction of top, held to 0..1, so ground below zero takes the lowest
            // colour and ground above top the highest.
            float k = std::clamp(height(i, j) / top, 0.0f, 1.0f);
            float r = 0.25f + 0.5f * k, gr = 0.5f - 0.1f * k, b = 0.2f + 0.1f * k;
            if (k > 0.95f)
                r = gr = b = 0.95f;
            float dx = (height(i + 1, j) - height(i - 1, j)) / (2 * cell);
            float dz = (height(i, j + 1) - height(i, j - 1)) / (2 * cell);
            float shade = std::clamp(1.0f - 0.6f * (dx + dz), 0.35f, 1.4f);
            put(px, py, r * shade, gr * shade, b * shade);
        }
    // World feet to picture pixels: with cells of 1 ft, x = 24 becomes pixel 96.
    float ax = g->start_x / cell * scale, az = g->start_z / cell * scale;
    float bx = g->end_x / cell * scale, bz = g->end_z / cell * scale;
    // The axis of the ramp is 80 ft or 320 pixels long, so 400 steps of 0.8 pixel leave no gaps in
    // the line.
    for (int k = 0; k <= 400; k++) {
        float f = float(k) / 400;
        put(int(ax + (bx - ax) * f), int(az + (bz - az) * f), 1, 1, 1);
    }
    // Circles of 6 pixels around both ends. A step of 0.05 radians moves 0.3 pixel, which keeps
    // them closed.
    for (float a = 0; a < 6.2832f; a += 0.05f)
        for (auto [cx, cz] : {std::pair{ax, az}, std::pair{bx, bz}})
            put(int(cx + 6 * std::sin(a)), int(cz + 6 * std::cos(a)), 0, 0, 0);
    std::string dir = qv_test_pictures_dir();
    EXPECT_EQ(img_write_png_rgb((dir + "/" + file).c_str(), rgb.data(), w, w), 1);
}

TEST_F(Gradients, RampPaintedAlongAGradientPicture)
{
    // A run-up, a curved face up to a 10 ft table, a straight drop and a
    // landing, painted in one straight stroke along the axis.
    ed_gradient* g = make(24, 64, 104, 64,
                          {{0, 0, L}, {20, 0, C}, {50, 10, L}, {62, 10, L}, {70, 0, L}, {80, 0, L}});
    ed_state.mode = ED_MODE_GRADIENT_LINEAR_PAINT;
    ed_strength_slider.value = 3;
    ed_focus_slider.value = 1;
    ed_radius_slider.value = 100;  // about 10.7 ft at this zoom
    // The anchor at the start and the mouse at the end make one brush step cover the whole axis.
    ed_state.line_anchor_x = g->start_x;
    ed_state.line_anchor_z = g->start_z;
    mouse_at(g->end_x, g->end_z);
    ed_brush_step();

    struct height_case {
        const char* what;
        int i, j;
        float h;
    };
    // The axis starts at x = 24 with cells of 1 ft, so column i lies at t = i - 24. Column 90 is t
    // = 66, halfway down the drop from 62 to 70, hence 5. Row 72 is 8 ft off the axis and inside
    // the radius of about 10.7 ft, while row 80 is 16 ft off and outside it.
    const std::vector<height_case> cases = {
        {"the run-up", 34, 64, 0},
        {"up the face", 64, 64, ed_profile_eval(40)},
        {"the table", 80, 64, 10},
        {"the table's edge of the stroke", 80, 72, 10},
        {"the drop", 90, 64, 5},
        {"beside the stroke", 80, 80, 0},
    };
    for (const height_case& c : cases)
        EXPECT_NEAR(ground.h(c.i, c.j), c.h, 1e-4f) << c.what;
    // The expected height on the face came from the profile function itself, so these bounds make
    // sure it is a real point on the slope. By hand it is about 7.41: two thirds along a curve
    // that is flat at both ends.
    EXPECT_GT(ed_profile_eval(40), 0);
    EXPECT_LT(ed_profile_eval(40), 10);
    save_top_view(ground, g, 10, "editor_gradient_ramp.png");
}

// The same session on the generated starter track, drawn by the editor's
// own view under Xvfb: the ramp added onto the ground along a new gradient,
// then the gradient placed over it and its profile graph.
class GradientSession : public testing::Test {
protected:
    static const int W = 640, H = 480;
    static window* win;
    static int loaded;

    // The window comes first because the capability check and the shaders need its GL context.
    // editor_mode is set before the track is loaded, so that the loader starts the editor on it.
    static void SetUpTestSuite()
    {
        install_generated_data();
        win = truv_gl_window_open("Gradient", W, H, 32, 8, 24, 0, 0);
        // Leaves win null and loaded 0, which the test's first assertions report.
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
    }
    static void TearDownTestSuite()
    {
        // The track and the shaders go while the GL context still exists, and the window that owns
        // it is closed after them.
        track_free();
        editor_mode = 0;
        shader_delete_all();
        track_set_folder(nullptr);
        game_window = nullptr;
        truv_gl_window_close(win);
        win = nullptr;
    }

    static std::vector<uint8_t> draw()
    {
        truv_frame_begin(win);
        scene_set_projection(W, H, 90.0);
        ed_draw();
        std::vector<uint8_t> px(size_t(W) * H * 3);
        // Rows are read without padding, to match the buffer of exactly W * H * 3 bytes. They
        // arrive bottom row first, the order the picture writer takes.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, px.data());
        return px;
    }
    static void save(const char* name, const std::vector<uint8_t>& px)
    {
        std::string dir = qv_test_pictures_dir();
        EXPECT_EQ(img_write_png_rgb((dir + "/" + name).c_str(), px.data(), W, H), 1);
    }
};
window* GradientSession::win = nullptr;
int GradientSession::loaded = 0;

TEST_F(GradientSession, RampAddedOnTheStarterTrackPictures)
{
    ASSERT_NE(win, nullptr) << "no OpenGL window (is DISPLAY set?)";
    ASSERT_EQ(loaded, 1);
    terrain* t = track_terrain;
    screen_state.width = W;
    screen_state.height = H;
    ed_zoom_slider.value = 3.5;  // about 180 ft across the window's height
    ed_state.view_x = 1000;
    ed_state.view_z = 1000;
    screen_state.mouse_x = W / 2;
    screen_state.mouse_y = H / 2;

    // "New Gradient" at the view centre, then its profile made a ramp: a
    // curved face to a 10 ft table and a straight drop.
    ed_gradient_new();
    ed_gradient* g = ed_selected_gradient();
    ASSERT_NE(g, nullptr);
    // The axis is made 80 ft long to match the last distance in the profile below.
    g->end_x = g->start_x + 80;
    g->points.count = 0;
    g->segment_types.count = 0;
    const ed_profile_point profile[] = {{0, 0}, {20, 0}, {50, 10}, {62, 10}, {70, 0}, {80, 0}};
    const uint8_t types[] = {ED_SEGMENT_LINE, ED_SEGMENT_CURVE, ED_SEGMENT_LINE,
                             ED_SEGMENT_LINE, ED_SEGMENT_LINE,  ED_SEGMENT_LINE};
    for (int i = 0; i < 6; i++) {
        truv_array_append(&g->points, &profile[i]);
        truv_array_append(&g->segment_types, &types[i]);
    }
    float sx = g->start_x, sz = g->start_z, ex = g->end_x;

    // One stroke from the start to the end in Gradient Linear Add.
    ed_state.mode = ED_MODE_GRADIENT_LINEAR_ADD;
    ed_strength_slider.value = 3;
    ed_focus_slider.value = 0.75;
    ed_radius_slider.value = 40;
    // Centres the view on the middle of the ramp, so that its far end falls inside the window and
    // the mouse can be put on it.
    ed_state.view_x = (sx + ex) / 2;
    ed_state.line_anchor_x = sx;
    ed_state.line_anchor_z = sz;
    // The world position turned into a pixel: 40 ft right of the centre, at 480 pixels for about
    // 181 ft, is 106 pixels, so x = 426. Rounding to a whole pixel shifts the stroke's end by less
    // than 0.2 ft.
    screen_state.mouse_x = int(std::lround(W / 2 + (ex - ed_state.view_x) / ed_view_span() * H));
    screen_state.mouse_y = H / 2;
    ed_brush_step();
    for (float along : {30.0f, 56.0f, 66.0f}) {
        float x = sx + along;
        // This mode adds the profile onto ground that is not flat, so the stroke's own share is
        // the height now less the base height at the same place.
        float added = terrain_height_at(t, x, sz) - ed_base_height_at(t, t->levels, x, sz);
        EXPECT_NEAR(added, ed_profile_eval(along), 0.05f) << "t = " << along;
    }
    // Pins the table to 10 ft outright, since the loop above compares only with what the profile
    // function returns.
    EXPECT_NEAR(terrain_height_at(t, sx + 56, sz) - ed_base_height_at(t, t->levels, sx + 56, sz), 10, 0.05f);

    terrain_update_all(t);
    ed_state.mode = ED_MODE_GRADIENT_PLACEMENT;
    // Clears the stroke's anchor, so that no line stroke is pending in the pictures.
    ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
    for (int k = 0; k < 4; k++)
        draw();
    std::vector<uint8_t> px = draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    save("editor_gradient_session_ramp.png", px);

    ed_state.mode = ED_MODE_GRADIENT_EDIT;
    // The near edge of the table, at 50 ft along and 10 ft up.
    ed_state.selected_point = 2;
    // Smaller z is higher in the window, so the axis moves about 80 pixels below the middle and
    // leaves room for the graph that rises above it.
    ed_state.view_z = sz - 30;
    px = draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    save("editor_gradient_session_profile.png", px);
}

}  // namespace
