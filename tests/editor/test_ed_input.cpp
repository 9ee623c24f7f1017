// The editor's event handler on a small terrain in memory: what Tab, the
// panel, the view keys, the mode keys, both mouse buttons and the object
// picks do at the moment of a press or a release, and what a save writes
// and says.
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/tex_manager.h"
#include "editor/ed_gradient.h"
#include "editor/ed_input.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"
#include "tests/core/gl_test_context.h"
#include "tests/editor/ed_fixture.h"
#include "track/track_cameras.h"
#include "track/track_hooks.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Both are ASCII codes, passed to ed_handle_event as they stand. Keys without a character of their
// own, such as the arrows and the mouse buttons, go through ed_nav instead.
const uint32_t TAB = 9;
const uint32_t DELETE = 127;

// Gives each test its own user folder, named after the test, so a file found there was written by
// that test. The tests feed press and release events to ed_handle_event and read the outcome from
// ed_state, the sliders and the saved files. A return of 1 means the editor consumed the event, 0
// that it goes on to the global keys.
class EditorInput : public EditorFixture {
protected:
    fs_test_env folders;
    // The folders and the track folder come first and the base fixture last, so the base already
    // runs with "edtest" current. TearDown undoes this in reverse order.
    void SetUp() override
    {
        folders = fs_fresh_folders(testing::UnitTest::GetInstance()->current_test_info()->name());
        track_set_folder("edtest");
        EditorFixture::SetUp();
    }
    void TearDown() override
    {
        EditorFixture::TearDown();
        track_set_folder(nullptr);
    }
    // The folder name must stay the one SetUp passes to track_set_folder. The parts are joined
    // without adding a separator, so folders.user has to end in one.
    std::string saved(const char* file) { return folders.user + "edtest/" + file; }
    // The mouse over the panel: the hover test found its backdrop.
    void over_panel() { ed_hovered_widget = ED_W_BACKDROP; }
};

TEST_F(EditorInput, TabIsNeverTakenAndLeavesTheStatus)
{
    // Runs once over the view and once over a slider, since a hovered widget otherwise takes the
    // keys.
    for (int hovered : {-1, int(ED_W_STRENGTH)}) {
        ed_hovered_widget = hovered;
        ed_state.status = "OK";
        EXPECT_EQ(ed_handle_event(TAB, 1), 0) << "hovered " << hovered;
        EXPECT_EQ(ed_handle_event(TAB, 0), 0) << "hovered " << hovered;
        EXPECT_STREQ(ed_state.status, "OK");
    }
}

TEST_F(EditorInput, PressesShowTheirCode)
{
    // Printable codes are shown in hex and as a character, the others in hex alone, padded to two
    // digits: 1 gives 0x01. The last two rows expect the old "OK", because neither a release nor a
    // navigation key writes the status.
    const struct {
        uint32_t code;
        int pressed;
        const char* status;
    } cases[] = {
        {'a', 1, "Pressed 0x61 ('a')"}, {'Z', 1, "Pressed 0x5a ('Z')"}, {'0', 1, "Pressed 0x30 ('0')"},
        {'{', 1, "Pressed 0x7b ('{')"}, {' ', 1, "Pressed 0x20 (' ')"}, {1, 1, "Pressed 0x01"},
        {200, 1, "Pressed 0xc8"},       {127, 1, "Pressed 0x7f"},       {'a', 0, "OK"},
        {ed_nav(NAV_LEFT), 1, "OK"},
    };
    for (const auto& c : cases) {
        // Reset for each row, so an expected "OK" proves that the handler wrote nothing and did
        // not just leave the text of the row before.
        ed_state.status = "OK";
        ed_handle_event(c.code, c.pressed);
        EXPECT_STREQ(ed_state.status, c.status) << c.code << " pressed " << c.pressed;
    }
}

// Over the panel every key goes to the widget under the mouse: no hot key
// works there, not even the save.
TEST_F(EditorInput, KeysOverThePanelReachNoHotKey)
{
    over_panel();
    ed_state.status = "OK";
    EXPECT_EQ(key('s'), 1);
    // A save creates these files in the fresh folder, so their absence shows that no writer ran,
    // whatever the return value says.
    EXPECT_FALSE(std::filesystem::exists(saved("billboards")));
    EXPECT_FALSE(std::filesystem::exists(saved("terrain.hf")));
    EXPECT_STREQ(ed_state.status, "Pressed 0x73 ('s')");
    // In the view "=" would add 0.5 here, and the left arrow below would move view_x. Both presses
    // return 1 all the same, as the panel consumes them.
    double zoom = ed_zoom_slider.value;
    EXPECT_EQ(key('='), 1);
    EXPECT_EQ(ed_zoom_slider.value, zoom);
    float vx = ed_state.view_x;
    EXPECT_EQ(key(ed_nav(NAV_LEFT)), 1);
    EXPECT_EQ(ed_state.view_x, vx);
    EXPECT_EQ(ed_handle_event(ed_nav(NAV_LEFT), 0), 1) << "releases too";

    // The same key in the same test, with just the hover changed, so the difference in outcome
    // comes from the panel. The status ends as "Saved!" and not as the code of the key.
    ed_hovered_widget = -1;
    EXPECT_EQ(key('s'), 1);
    EXPECT_STREQ(ed_state.status, "Saved!");
    EXPECT_TRUE(std::filesystem::exists(saved("billboards")));
    EXPECT_TRUE(std::filesystem::exists(saved("terrain.hf")));
    EXPECT_TRUE(std::filesystem::exists(saved("tilemap")));
}

TEST_F(EditorInput, ZoomKeys)
{
    // Each press adds 0.5 and the upper end is not clamped: from 1, twenty presses give 1 + 20 *
    // 0.5 = 11. Going down is clamped: forty presses would reach 11 - 20 = -9, but the value stops
    // at -3.
    for (int k = 0; k < 20; k++)
        key('=');
    EXPECT_EQ(ed_zoom_slider.value, 11) << "past the slider's maximum of 8";
    for (int k = 0; k < 40; k++)
        key('-');
    EXPECT_EQ(ed_zoom_slider.value, -3) << "the slider's minimum";

    // "=" adds in double precision, "-" stores single precision.
    ed_zoom_slider.value = 0.1;
    key('=');
    // The comparison is exact on purpose. 0.1 has no exact binary form, so a sum rounded to single
    // precision would differ from this one, and the "-" result below matches only after the
    // rounding to float.
    EXPECT_EQ(ed_zoom_slider.value, 0.1 + 0.5);
    ed_zoom_slider.value = 0.1;
    key('-');
    EXPECT_EQ(ed_zoom_slider.value, double(float(0.1 - 0.5)));
}

TEST_F(EditorInput, StrengthKeysStepAndClamp)
{
    // The step is 0.25 and the limits are -5 and 5: 4.9 + 0.25 = 5.15 is cut to 5, and a value
    // already at a limit stays there. The last row shows that the result is stored in single
    // precision, since 0.35 is not exact in binary.
    const struct {
        uint32_t key;
        double from, to;
    } cases[] = {
        {']', 3, 3.25},
        {']', 4.9, 5},
        {']', 5, 5},
        {'[', -4.9, -5},
        {'[', -5, -5},
        {'[', 0, -0.25},
        {']', 0.1, double(float(0.35))},
    };
    for (const auto& c : cases) {
        ed_strength_slider.value = c.from;
        EXPECT_EQ(key(c.key), 1);
        EXPECT_EQ(ed_strength_slider.value, c.to) << char(c.key) << " from " << c.from;
    }
}

TEST_F(EditorInput, ArrowKeysMoveTheViewAQuarterOfItsWidth)
{
    // At zoom 1 the view is half the world wide, and an arrow moves it by a quarter of that. A
    // world 256 wide would give 256 / 2 * 0.25 = 32. Up lowers z and down raises it.
    const float quarter = float(grid->t->world_size / 2 * 0.25);  // zoom 1
    const struct {
        int nav;
        float dx, dz;
    } cases[] = {{NAV_LEFT, -quarter, 0}, {NAV_RIGHT, quarter, 0}, {NAV_UP, 0, -quarter}, {NAV_DOWN, 0, quarter}};
    for (const auto& c : cases) {
        // Set back for each row, so that the moves do not add up and each expected value is 100
        // plus one step.
        ed_state.view_x = 100;
        ed_state.view_z = 100;
        EXPECT_EQ(key(ed_nav(c.nav)), 1);
        EXPECT_FLOAT_EQ(ed_state.view_x, 100 + c.dx) << nav_key_names[c.nav];
        EXPECT_FLOAT_EQ(ed_state.view_z, 100 + c.dz) << nav_key_names[c.nav];
        EXPECT_EQ(ed_handle_event(ed_nav(c.nav), 0), 0) << "a release does nothing";
        EXPECT_FLOAT_EQ(ed_state.view_x, 100 + c.dx);
    }
}

// A mode key commits a pending stroke only when it changes the mode.
TEST_F(EditorInput, ModeKeys)
{
    // Keys 1 to 9 each choose a fixed mode, whatever mode is current. The rows that start in the
    // mode their key selects are the ones that must leave the stroke pending.
    const struct {
        const char* what;
        int from;
        uint32_t key;
        int to;
        bool commits;
    } cases[] = {
        {"1 in Smooth", ED_MODE_SMOOTH, '1', ED_MODE_SMOOTH, false},
        {"2 in Smooth", ED_MODE_SMOOTH, '2', ED_MODE_SNAP, true},
        {"1 in Raise", ED_MODE_RAISE, '1', ED_MODE_SMOOTH, true},
        {"3", ED_MODE_RAISE, '3', ED_MODE_GRADIENT_LINEAR_PAINT, true},
        {"4", ED_MODE_RAISE, '4', ED_MODE_GRADIENT_LINEAR_ADD, true},
        {"5", ED_MODE_RAISE, '5', ED_MODE_GRADIENT_RADIAL_PAINT, true},
        {"6", ED_MODE_RAISE, '6', ED_MODE_GRADIENT_RADIAL_ADD, true},
        {"7", ED_MODE_RAISE, '7', ED_MODE_GRADIENT_PLACEMENT, true},
        {"8", ED_MODE_RAISE, '8', ED_MODE_GRADIENT_EDIT, true},
        {"9", ED_MODE_DECALS, '9', ED_MODE_TIMING_GATE, true},
        {"9 in Timing Gate", ED_MODE_TIMING_GATE, '9', ED_MODE_TIMING_GATE, false},
    };
    for (const auto& c : cases) {
        ed_state.mode = c.from;
        // Leaves an uncommitted change behind. A commit then shows in two ways: next_slot moves on
        // and dirty falls back to 0. Without a commit both keep their values.
        paint(1, 1);
        int depth = ed_state.undo_depth, next = ed_state.next_slot;
        EXPECT_EQ(key(c.key), 1) << c.what;
        EXPECT_EQ(ed_state.mode, c.to) << c.what;
        EXPECT_EQ(ed_state.next_slot != next, c.commits) << c.what;
        EXPECT_EQ(ed_state.dirty, c.commits ? 0 : 1) << c.what;
        // Compares with >= because a key that keeps the mode takes no snapshot and leaves the
        // depth as it was.
        EXPECT_GE(ed_state.undo_depth, depth) << c.what;
        // Stores the stroke that a row without a commit left pending, so the next row starts with
        // only its own paint to commit.
        ed_commit();
    }
    ed_state.mode = ED_MODE_RAISE;
    EXPECT_EQ(key('0'), 0) << "no mode key: left to the global keys";
    EXPECT_EQ(ed_state.mode, ED_MODE_RAISE);
}

TEST_F(EditorInput, LeftPressOnThePanelGoesOnToTheGlobalKeys)
{
    over_panel();
    // Any value but 0 would do: the press has to set the counter back to 0.
    ed_state.tick_count = 40;
    EXPECT_EQ(left(1), 0);
    // left_drag tells what the held button works on: 0 for nothing, 1 for a stroke in the view,
    // and the widget's number plus ED_DRAG_WIDGET for a panel widget. The release clears it in
    // both cases.
    EXPECT_EQ(ed_state.left_drag, ED_W_BACKDROP + ED_DRAG_WIDGET);
    EXPECT_EQ(ed_state.tick_count, 0);
    // A depth of 1 is the starting snapshot alone. A press in the panel must not add one, as it
    // does not touch the terrain.
    EXPECT_EQ(ed_state.undo_depth, 1) << "no stroke began";
    EXPECT_EQ(left(0), 1);
    EXPECT_EQ(ed_state.left_drag, 0);

    // In the view the press is the editor's.
    ed_hovered_widget = -1;
    EXPECT_EQ(left(1), 1);
    EXPECT_EQ(ed_state.left_drag, 1);
    EXPECT_EQ(left(0), 1);
    EXPECT_EQ(ed_state.left_drag, 0);
}

// A press on a panel slider sets it and is still offered to the global
// keys; keys over it reach the slider, not the view.
TEST_F(EditorInput, PanelSliderTakesThePressAndTheKeys)
{
    // The layout is set by hand so that the press has a known result. The bar runs from x 50 to
    // 150 and the mouse is at 100, halfway, which on the range from -5 to 5 is -5 + 0.5 * 10 = 0.
    ed_strength_slider.rect = {0, 100, 200, 130};
    ed_strength_slider.bar_x0 = 50;
    ed_strength_slider.bar_x1 = 150;
    mouse_at(100, 115);
    ed_hovered_widget = ED_W_STRENGTH;
    EXPECT_EQ(left(1), 0);
    EXPECT_EQ(ed_state.left_drag, ED_W_STRENGTH + ED_DRAG_WIDGET);
    EXPECT_EQ(ed_strength_slider.value, 0) << "the middle of the bar";
    float vx = ed_state.view_x;
    // The same arrow key that pans the view elsewhere lowers the hovered slider by one step, from
    // 0 to -0.25. view_x is kept from before the press to show that the key did not do both.
    EXPECT_EQ(key(ed_nav(NAV_LEFT)), 1);
    EXPECT_EQ(ed_strength_slider.value, -0.25) << "the slider's own step";
    EXPECT_EQ(ed_state.view_x, vx) << "the view did not pan";
    EXPECT_EQ(left(0), 1);
    EXPECT_EQ(ed_state.left_drag, 0);
}

TEST_F(EditorInput, RightButtonHoldsThePan)
{
    // The anchor is taken from the mouse position at the press. The mouse is moved to (200, 50)
    // before the release, so a release that also wrote the anchor would be noticed.
    mouse_at(123, 45);
    EXPECT_EQ(ed_handle_event(ed_nav(NAV_CURSOR_RIGHT), 1), 1);
    EXPECT_EQ(ed_state.right_held, 1);
    EXPECT_EQ(ed_state.pan_anchor_x, 123);
    EXPECT_EQ(ed_state.pan_anchor_y, 45);
    mouse_at(200, 50);
    EXPECT_EQ(ed_handle_event(ed_nav(NAV_CURSOR_RIGHT), 0), 1);
    EXPECT_EQ(ed_state.right_held, 0);
    EXPECT_EQ(ed_state.pan_anchor_x, 123) << "only a press sets the anchor";
}

// The terrain brushes commit at the press and the release; the gradient
// brushes and the object modes do not.
TEST_F(EditorInput, StrokesCommitInTheBrushModesOnly)
{
    // snapshots is how far next_slot advances over one whole stroke. Where it is 0 the change is
    // still there but pending, which is why dirty must then be 1.
    const struct {
        int mode;
        int snapshots;
    } cases[] = {{ED_MODE_RAISE, 1},
                 {ED_MODE_LOWER, 1},
                 {ED_MODE_SMOOTH, 1},
                 {ED_MODE_SMUDGE, 1},
                 {ED_MODE_SNAP, 1},
                 {ED_MODE_GRADIENT_LINEAR_PAINT, 0},
                 {ED_MODE_GRADIENT_RADIAL_ADD, 0},
                 {ED_MODE_TILEMAP_EDIT, 0},
                 {ED_MODE_TIMING_GATE, 0}};
    for (const auto& c : cases) {
        ed_state.mode = c.mode;
        // Clears what the row before left pending. Otherwise the commit at this row's press would
        // store that as well, and the count would include a snapshot from another mode.
        ed_commit();
        int next = ed_state.next_slot;
        stroke(float(c.mode + 1), uint8_t(c.mode));
        // The slots form a ring of eight. Adding 8 before the remainder keeps the difference
        // positive across the wrap: from slot 7 to slot 0 it is (0 + 8 - 7) % 8 = 1.
        EXPECT_EQ((ed_state.next_slot + 8 - next) % 8, c.snapshots) << ED_MODE_LABELS[c.mode];
        EXPECT_EQ(ed_state.dirty, c.snapshots ? 0 : 1) << ED_MODE_LABELS[c.mode];
    }
    // A press in Smudge also records the ground point under the mouse as the place the smudge
    // starts from. The tolerance allows for the conversion from screen to ground.
    ed_state.mode = ED_MODE_SMUDGE;
    mouse_over(40, 50);
    left(1);
    EXPECT_NEAR(ed_state.smudge_x, 40, 0.1);
    EXPECT_NEAR(ed_state.smudge_z, 50, 0.1);
    left(0);
}

// "l" sets the line anchor under the mouse and clears it again in the modes
// that paint along a line; the release forgets it there, Snap keeps it.
TEST_F(EditorInput, LineAnchor)
{
    // toggles tells whether "l" sets and clears the anchor, release_clears whether letting go of
    // the left button forgets it. An anchor of -1 in both coordinates means that there is none.
    const struct {
        int mode;
        bool toggles;
        bool release_clears;
    } cases[] = {
        {ED_MODE_RAISE, true, true},
        {ED_MODE_SMUDGE, true, true},
        {ED_MODE_GRADIENT_RADIAL_ADD, true, true},
        {ED_MODE_GRADIENT_PLACEMENT, true, true},
        {ED_MODE_GRADIENT_EDIT, true, true},
        {ED_MODE_TILEMAP_EDIT, true, true},
        {ED_MODE_SNAP, false, false},
        {ED_MODE_TIMING_GATE, false, false},
        {ED_MODE_BILLBOARDS, false, false},
        {ED_MODE_DECALS, false, false},
    };
    for (const auto& c : cases) {
        const char* what = ED_MODE_LABELS[c.mode];
        ed_state.mode = c.mode;
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        mouse_over(30, 40);
        EXPECT_EQ(key('l'), 1) << what;
        if (c.toggles) {
            EXPECT_NEAR(ed_state.line_anchor_x, 30, 0.1) << what;
            EXPECT_NEAR(ed_state.line_anchor_z, 40, 0.1) << what;
            EXPECT_EQ(key('l'), 1);
            EXPECT_EQ(ed_state.line_anchor_x, -1) << what << ": pressed twice";
            EXPECT_EQ(ed_state.line_anchor_z, -1) << what;
        } else {
            EXPECT_EQ(ed_state.line_anchor_x, -1) << what << ": consumed, nothing";
        }
        // The anchor is written directly here, because in the modes where "l" does nothing there
        // would be no anchor for the release to keep. Expecting exactly 7 afterwards shows that it
        // was neither cleared nor moved.
        ed_state.line_anchor_x = 7;
        ed_state.line_anchor_z = 8;
        mouse_over(200, 200);  // no gate, billboard or decal there
        left(1);
        left(0);
        EXPECT_EQ(ed_state.line_anchor_x, c.release_clears ? -1 : 7) << what;
        ed_commit();
    }
}

// Gradient Placement: a press on the selected gradient's start or end holds
// that handle, elsewhere it picks; a fresh gradient released after a handle
// drag gets a flat profile of its new length.
TEST_F(EditorInput, GradientPlacementHandlesAndRelease)
{
    ed_zoom_slider.value = 3;  // pick radius 0.5 ft
    ed_state.mode = ED_MODE_GRADIENT_PLACEMENT;
    mouse_over(100, 100);
    // A new gradient starts at the mouse, runs 50 ft along x and becomes the selected one. So
    // gradient 1 is selected when the table starts, and gradient 0 is the one to be picked.
    ed_gradient_new();  // (100, 100) to (150, 100)
    mouse_over(60, 60);
    ed_gradient_new();  // (60, 60) to (110, 60), selected
    ASSERT_EQ(ed_state.selected_gradient, 1);
    // part is 1 for the start handle, 2 for the end handle and 0 for none. The rows depend on
    // their order: the third presses on gradient 0's end, which selects it but holds no handle
    // because it was not selected yet, and the fourth expects gradient 0 to stay selected.
    const struct {
        const char* what;
        float x, z;
        int part, selected;
    } cases[] = {
        {"the start", 60.2f, 60, 1, 1},
        {"the end", 110, 59.8f, 2, 1},
        {"the other gradient's end", 150, 100.1f, 0, 0},
        {"open ground", 30, 30, 0, 0},
    };
    for (const auto& c : cases) {
        mouse_over(c.x, c.z);
        // A value no row expects, so that a 0 afterwards was written by the press.
        ed_state.drag_part = 7;
        EXPECT_EQ(left(1), 1) << c.what;
        EXPECT_EQ(ed_state.drag_part, c.part) << c.what;
        EXPECT_EQ(ed_state.selected_gradient, c.selected) << c.what;
        left(0);
    }

    ed_gradient* g = ed_selected_gradient();
    ASSERT_NE(g, nullptr);
    mouse_over(g->end_x, g->end_z);
    left(1);
    ASSERT_EQ(ed_state.drag_part, 2);
    // No mouse movement is simulated, so the test moves the end itself. Start and end share the
    // same z, which makes the length simply the difference in x: 30.
    g->end_x = g->start_x + 30;  // where the drag left it
    left(0);
    ASSERT_EQ(g->points.count, 2);
    EXPECT_FLOAT_EQ(static_cast<ed_profile_point*>(truv_array_at(&g->points, 1))->t, 30) << "flat, of the new length";

    // Raising one point means the profile is no longer flat. The next release must then leave it
    // alone, so the point keeps t = 30 although the gradient is now 40 long.
    static_cast<ed_profile_point*>(truv_array_at(&g->points, 1))->h = 4;
    mouse_over(g->end_x, g->end_z);
    left(1);
    ASSERT_EQ(ed_state.drag_part, 2);
    g->end_x = g->start_x + 40;
    left(0);
    EXPECT_FLOAT_EQ(static_cast<ed_profile_point*>(truv_array_at(&g->points, 1))->t, 30) << "a shaped profile stays";
    EXPECT_EQ(static_cast<ed_profile_point*>(truv_array_at(&g->points, 1))->h, 4);

    ed_state.selected_gradient = -1;
    mouse_over(150, 100);
    left(1);
    left(0);
    EXPECT_EQ(ed_state.selected_gradient, -1) << "without a selection a press does nothing";
}

// Adds nothing to the fixture and just gives the gate picks a suite name of their own.
class GatePick : public EditorInput {};

TEST_F(GatePick, CentreMovesEndRotatesDiscSelects)
{
    ed_zoom_slider.value = 3;  // pick radius 0.5 ft
    // The case points lie 0.2 to 0.3 off their targets, so they count as hits only while the
    // radius is 0.5. If the radius changed, this line would fail first and explain the rest.
    ASSERT_FLOAT_EQ(ed_pick_radius(), 0.5f);
    // Gate 0 points along (3, 4) with radius 10: its end handle is at
    // (106, 108). Gate 1 sits just ahead of it, inside gate 0's disc.
    timing_gate a{{100, 0, 100}, {3, 0, 4}, 10, 0};
    timing_gate b{{103, 0, 107}, {0, 0, 1}, 2, 0};
    timing_gate flat{{20, 0, 20}, {0, 5, 0}, 3, 0};  // no horizontal direction
    set_gates({a, b, flat});
    ed_state.mode = ED_MODE_TIMING_GATE;
    // Ahead or behind is the sign of the offset along the direction. (102, 101) gives 2 * 0.6 + 1
    // * 0.8 = 2 and picks the gate, while (98, 98) gives -2.8 and picks nothing, although it is
    // well inside the disc. A centre goes before a disc: (103, 107.2) lies in gate 0's disc and
    // ahead of it, yet gate 1 is taken.
    const struct {
        const char* what;
        float x, z;
        int gate, part;
    } cases[] = {
        {"on the centre", 100.2f, 100, 0, 1},
        {"on the end handle", 106, 107.8f, 0, 2},
        {"in the disc, ahead", 102, 101, 0, 0},
        {"in the disc, behind", 98, 98, -1, 0},
        {"outside every disc", 150, 150, -1, 0},
        {"another gate's centre in the first one's disc", 103, 107.2f, 1, 1},
        {"the flat gate's centre", 20, 20.3f, 2, 1},
        {"where the flat gate's handle would be", 23, 20, -1, 0},
    };
    for (const auto& c : cases) {
        // Neither 5 nor 7 is an expected result, so a press that left these fields untouched fails
        // in any row. This also proves that a miss writes -1 and 0.
        ed_state.selected_gate = 5;
        ed_state.drag_part = 7;
        // The view is centred on the point to be tested, so one fixed mouse position serves all
        // rows.
        ed_state.view_x = c.x;
        ed_state.view_z = c.z;
        mouse_at(400, 300);
        EXPECT_EQ(left(1), 1) << c.what;
        EXPECT_EQ(ed_state.selected_gate, c.gate) << c.what;
        EXPECT_EQ(ed_state.drag_part, c.part) << c.what;
        EXPECT_EQ(left(0), 1);
    }
}

// Sets up sprites 0 to 2, which must not be edited, and the editable boards 3 and 4. The boards
// stand 0.2 ft apart, so a click between them is within the pick radius of both and the order of
// the search decides.
class BillboardPick : public EditorInput {
protected:
    void SetUp() override
    {
        EditorInput::SetUp();
        // Three sprites below the first editable billboard, as the particle
        // sprites are, then two boards.
        for (int k = 0; k < 3; k++)
            track_add_billboard(10, 0, 10, 1, 1, nullptr);
        first_editable_billboard = track_billboards.count;
        // The arguments are x, height above the ground, z, width, height and the picture's name.
        // The two boards differ in all their sizes, so a test can tell by one value which of them
        // it is looking at.
        track_add_billboard(100, 2, 100, 4, 6, nullptr);
        track_add_billboard(100, 3, 100.2f, 5, 7, nullptr);
        board(3)->r = 10;
        board(3)->g = 20;
        board(3)->b = 30;
        ed_state.mode = ED_MODE_BILLBOARDS;
        ed_zoom_slider.value = 3;
    }
    billboard* board(int k) { return static_cast<billboard*>(truv_array_at(&track_billboards, k)); }
    // A full click, as a button still held would leave left_drag set for the events that follow.
    void click(float x, float z)
    {
        mouse_over(x, z);
        left(1);
        left(0);
    }
};

TEST_F(BillboardPick, PickCyclesFromTheOneAfterTheSelection)
{
    ed_state.selected_billboard = 3;
    click(100, 100.1f);
    // With 3 selected the search starts at 4 and finds it. The second click starts past the end,
    // wraps to the front and reaches 3 again. Repeated clicks on one spot thus step through boards
    // that overlap.
    EXPECT_EQ(ed_state.selected_billboard, 4) << "the search starts after the selected one";
    EXPECT_EQ(ed_state.last_billboard, -1);
    // A pick also loads the board's height above the ground into the height slider: 3 for board 4,
    // then 2 for board 3.
    EXPECT_EQ(ed_height_slider.value, 3);
    click(100, 100.1f);
    EXPECT_EQ(ed_state.selected_billboard, 3) << "and wraps";
    EXPECT_EQ(ed_height_slider.value, 2);
    EXPECT_EQ(track_billboards.count, 5) << "picking adds nothing";
}

TEST_F(BillboardPick, ClickOnEmptyGroundAddsACopy)
{
    ed_state.selected_billboard = 3;
    // Raises the ground at the new spot, to show that the copy keeps its height relative to the
    // ground: it must stay 2 and take nothing from the 4 ft below it.
    grid->h(120, 90) = 4;
    click(120, 90);
    ASSERT_EQ(track_billboards.count, 6);
    const billboard* b = board(5);
    // last_billboard is the index of the copy just added, here the old count of 5. Picking an
    // existing board leaves it at -1.
    EXPECT_EQ(ed_state.last_billboard, 5);
    EXPECT_EQ(ed_state.selected_billboard, 3) << "the copy is not selected";
    EXPECT_NEAR(b->x, 120, 0.1);
    EXPECT_NEAR(b->z, 90, 0.1);
    EXPECT_EQ(b->height_above_ground, 2);
    EXPECT_EQ(b->width, 4);
    EXPECT_EQ(b->height, 6);
    EXPECT_EQ(b->r, 10);
    EXPECT_EQ(b->g, 20);
    EXPECT_EQ(b->b, 30);

    // An index outside the array has no board to copy from, so the click adds nothing and
    // last_billboard still names the earlier copy.
    ed_state.selected_billboard = -7;
    click(150, 150);
    EXPECT_EQ(track_billboards.count, 6) << "no valid selection, no copy";
    EXPECT_EQ(ed_state.last_billboard, 5);
}

// A board whose picture did not load keeps its file name, and so does its
// copy: the next save writes both.
TEST_F(BillboardPick, CopyOfABoardWithoutAPictureKeepsItsName)
{
    // The name may begin with a colour between two # signs, in hex: 0a, 14 and 1e are 10, 20 and
    // 30. The stored file name has that part removed, and texture 0 marks a board without a
    // picture.
    ed_state.selected_billboard = track_add_billboard(50, 1, 50, 2, 3, "#0a141e#no_such_board.png");
    ASSERT_EQ(board(ed_state.selected_billboard)->texture, 0u);
    click(120, 90);
    ASSERT_EQ(track_billboards.count, 7);
    ASSERT_NE(board(6)->texture_file, nullptr);
    EXPECT_STREQ(board(6)->texture_file, "no_such_board.png");
    EXPECT_EQ(board(6)->r, 10);
    EXPECT_EQ(board(6)->b, 30);
}

TEST_F(BillboardPick, DeleteRemovesOnlyEditableBillboards)
{
    ed_state.selected_billboard = 4;
    // Boards from this index on may be deleted. The mouse is first put on the three sprites at
    // (10, 10), where a search without this lower bound would find one.
    const int sprites = first_editable_billboard;
    mouse_over(10, 10);
    EXPECT_EQ(key(DELETE), 1);
    EXPECT_EQ(track_billboards.count, 5) << "a sprite below the first editable billboard stays";
    mouse_over(160, 160);
    EXPECT_EQ(key('x'), 1) << "nothing there: consumed all the same";
    EXPECT_EQ(track_billboards.count, 5);
    mouse_over(100, 100.1f);
    EXPECT_EQ(key('x'), 1);
    ASSERT_EQ(track_billboards.count, 4);
    // Delete takes the first editable board under the mouse and, unlike a pick, does not start
    // after the selection: 4 is selected, yet 3 goes. The board that was 4 moves into its place,
    // recognised by its height of 3.
    EXPECT_EQ(board(sprites)->height_above_ground, 3) << "the first board found went, the later one moved down";
    // The drawing order holds two entries for each billboard, so it has to shrink together with
    // the array.
    EXPECT_EQ(billboard_order.count, 2 * track_billboards.count);
    EXPECT_EQ(ed_state.selected_billboard, 4) << "the selection index stays";
    EXPECT_EQ(key(DELETE), 1);
    EXPECT_EQ(track_billboards.count, 3);

    ed_state.mode = ED_MODE_RAISE;
    EXPECT_EQ(key('x'), 0) << "no delete outside the object modes";
}

// Every writer runs; the status says "Saved!" only when all of them
// succeeded, and otherwise repeats the message of the file that failed,
// whose old contents stay.
TEST_F(EditorInput, AFailedWriteKeepsTheOldFileAndSaysSo)
{
    key('s');
    ASSERT_STREQ(ed_state.status, "Saved!");
    const std::string old_shading = qv_test_read_file(saved("shading.ppm"));
    // Makes sure that the limit of 65536 bytes set below really stops this file. With a smaller
    // picture the save would succeed and the test would show nothing.
    ASSERT_GT(old_shading.size(), 100000u);
    EXPECT_EQ(qv_test_read_file(saved("timing_gates")), "");

    // Changes the contents of both files, so that a picture written in spite of the limit, or
    // gates that were not written, would be seen in the comparisons.
    grid->shading[0] = 77;
    set_gates({{{50, 0, 60}, {1, 0, 0}, 10, 0}});
    // Files past 64 KiB cannot be written; the shading is larger.
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write return an error that the editor can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Just the soft limit is lowered. The hard limit stays, as a process without privileges could
    // not raise it again afterwards.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    key('s');
    // Put back before any check, since the limit holds for the whole process and would also cut
    // off other files the test program writes.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_STREQ(ed_state.status, "Can't write 'shading.ppm'");
    EXPECT_EQ(qv_test_read_file(saved("shading.ppm")), old_shading) << "the old file stays whole";
    EXPECT_NE(qv_test_read_file(saved("timing_gates")).find("[50.000000 0.000000 60.000000]"), std::string::npos)
        << "the writers before it saved";
    // A write that failed must not leave its temporary file behind in the track folder.
    for (const auto& entry : std::filesystem::directory_iterator(folders.user + "edtest"))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();

    // The same save without the limit has to succeed and bring the changed shading to disk, so the
    // failure before it left nothing that blocks a later save.
    key('s');
    EXPECT_STREQ(ed_state.status, "Saved!");
    EXPECT_NE(qv_test_read_file(saved("shading.ppm")), old_shading);
}

// "Pov!" only for a whole scene; a scene that could not be written keeps
// the old file and the status names it.
TEST_F(EditorInput, ExportSaysPovOnlyWhenWritten)
{
    EXPECT_EQ(key('p'), 1);
    EXPECT_STREQ(ed_state.status, "Pov!");
    const std::string old_scene = qv_test_read_file(saved("track.pov"));
    // The scene must be clearly longer than the 64 bytes allowed below, so that writing it again
    // fails part of the way through.
    ASSERT_GT(old_scene.size(), 128u);

    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    key('p');
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_STREQ(ed_state.status, "Can't write 'track.pov'");
    EXPECT_EQ(qv_test_read_file(saved("track.pov")), old_scene);
}

TEST_F(EditorInput, ObjectHotKeysBelongToTheirModes)
{
    // taken is the return value of the press: 1 where the mode has a use for the key, 0 where it
    // is left to the global keys. Case matters, as "m" and "M" have rows of their own. What a key
    // does to the track is not checked here.
    const struct {
        int mode;
        uint32_t key;
        int taken;
    } cases[] = {
        {ED_MODE_RAISE, 'i', 1},  {ED_MODE_STATUES, 'i', 1}, {ED_MODE_STATUES, 'd', 1}, {ED_MODE_RAISE, 'd', 0},
        {ED_MODE_DECALS, 'd', 1}, {ED_MODE_DECALS, 'X', 1},  {ED_MODE_STATUES, 'X', 0}, {ED_MODE_DECALS, 'm', 1},
        {ED_MODE_DECALS, 'M', 1}, {ED_MODE_DECALS, '{', 1},  {ED_MODE_DECALS, '}', 1},  {ED_MODE_BILLBOARDS, '}', 0},
        {ED_MODE_RAISE, 'q', 0},  {ED_MODE_RAISE, 'u', 1},   {ED_MODE_RAISE, 'f', 1},
    };
    for (const auto& c : cases) {
        ed_state.mode = c.mode;
        EXPECT_EQ(key(c.key), c.taken) << ED_MODE_LABELS[c.mode] << " " << char(c.key);
    }
}

}  // namespace

// Save and load again on the generated starter track, loaded as the editor
// loads it: heights, a gate and a painted billboard come back as edited; a
// flattened terrain comes back flat; a save whose terrain picture cannot be
// written keeps the terrain files of the save before.
class SaveRoundTrip : public testing::Test {
protected:
    // These initialisers run when the fixture object is built, and googletest builds a new one for
    // each test before it calls SetUp. They therefore hold the globals as they were before SetUp
    // changes them.
    track_hooks saved_hooks = g_track_hooks;
    settings saved_settings = g_settings;
    screen_state_record saved_screen = screen_state;
    ui_slider saved_zoom = ed_zoom_slider;

    // Runs once before the first test of the suite, not once for each test.
    static void SetUpTestSuite() { track_cameras_init(); }
    void SetUp() override
    {
        fs_fresh_folders(testing::UnitTest::GetInstance()->current_test_info()->name());
        // The folders must exist before the data is installed, and the data before
        // track_list_build looks for tracks.
        install_generated_data();
        // Gives each navigation key a code of its own from 1000 up, beyond the one-byte codes, so
        // none can be mistaken for a character such as "s".
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        g_settings.terrain_render_method = 2;
        // The editor mode and its hooks must be set before load(), because the loader calls the
        // hooks that hand the terrain to the editor.
        editor_mode = 1;
        ed_fill_hooks();
        track_list_build();
        screen_state.width = 800;
        screen_state.height = 600;
        ed_hovered_widget = -1;
    }
    void TearDown() override
    {
        // The track is freed first, while the editor's hooks and mode are still the ones it was
        // loaded with. The saved globals come back after that.
        track_free();
        track_set_folder(nullptr);
        editor_mode = 0;
        game_window = nullptr;
        g_track_hooks = saved_hooks;
        g_settings = saved_settings;
        screen_state = saved_screen;
        ed_zoom_slider = saved_zoom;
    }
    // Comparing the two pointers shows that the editor took over this very terrain, and does not
    // still hold one from an earlier load.
    bool load()
    {
        track_set_folder("starter");
        return track_load() == 1 && ed_state.terr == track_terrain;
    }
    void mouse_over(float x, float z)
    {
        // Centres the view on the point and puts the mouse at the middle of the 800 by 600 screen.
        // The position kept for the hover test moves along, so the two agree.
        ed_state.view_x = x;
        ed_state.view_z = z;
        screen_state.mouse_x = ed_hover_mouse_x = 400;
        screen_state.mouse_y = ed_hover_mouse_y = 300;
    }
    void click(float x, float z)
    {
        mouse_over(x, z);
        ed_handle_event(nav_keys[NAV_CURSOR_LEFT], 1);
        ed_handle_event(nav_keys[NAV_CURSOR_LEFT], 0);
    }
    // Returns a copy, which stays valid when track_free gives up the terrain.
    std::vector<float> heights() const
    {
        const terrain* t = track_terrain;
        return std::vector<float>(t->heights, t->heights + size_t(t->verts_per_side) * t->verts_per_side);
    }
    billboard* board(int k) { return static_cast<billboard*>(truv_array_at(&track_billboards, k)); }
    std::string user_file(const char* name) { return std::string(fs_search_folder(0)) + "starter/" + name; }
};

TEST_F(SaveRoundTrip, EditedTrackReloadsAsEdited)
{
    REQUIRE_GL();
    game_window = gl_test_window();
    ASSERT_TRUE(load());
    terrain* t = track_terrain;
    const int V = t->verts_per_side;
    ASSERT_GT(track_gate_count, 1);
    ASSERT_GT(track_billboards.count, first_editable_billboard);

    // A raise stroke over a patch off the riding line's start.
    ed_state.mode = ED_MODE_RAISE;
    // The stroke is a real press and release around a direct edit of the heights. Setting dirty
    // stands in for the brush, and the release in Raise then commits the change.
    ed_handle_event(nav_keys[NAV_CURSOR_LEFT], 1);
    for (int j = 20; j < 30; j++)
        for (int i = 40; i < 50; i++)
            t->heights[size_t(j) * V + i] += 8;
    ed_state.dirty = 1;
    ed_handle_event(nav_keys[NAV_CURSOR_LEFT], 0);
    const std::vector<float> edited = heights();

    // Gate 1 picked by its centre and moved as its drag moves it.
    ed_zoom_slider.value = 4;
    ed_handle_event('9', 1);
    // Kept by value, as the expected position after the reload is worked out from where the gate
    // stood before the move.
    const float gx = track_gates[1].centre[0], gz = track_gates[1].centre[2];
    click(gx, gz);
    ASSERT_EQ(ed_state.selected_gate, 1);
    ASSERT_EQ(ed_state.drag_part, 1);
    track_gates[1].centre[0] = gx + 12;
    track_gates[1].centre[2] = gz - 5;

    // The first editable billboard picked, then copied onto open ground.
    ed_state.mode = ED_MODE_BILLBOARDS;
    const int first = first_editable_billboard;
    // A copy and not a reference: the click adds to the array, and track_free later empties it,
    // but the values are still needed at the end.
    const billboard src = *board(first);
    // The search starts after the selection, so this makes the wanted board the first one tried.
    ed_state.selected_billboard = first - 1;
    click(src.x, src.z);
    ASSERT_EQ(ed_state.selected_billboard, first);
    const float bx = src.x + 30, bz = src.z + 20;
    click(bx, bz);
    ASSERT_EQ(ed_state.last_billboard, track_billboards.count - 1);
    const int count = track_billboards.count;
    ASSERT_NE(tex_name(src.texture), nullptr);
    // Copied into a string before the track is freed, because the texture may have another number
    // after the reload and the name is what has to match.
    const std::string texture = tex_name(src.texture);

    ed_handle_event('s', 1);
    ASSERT_STREQ(ed_state.status, "Saved!");
    // Read while t still points to a live terrain. The 16-bit picture divides this range into
    // 65535 steps, so a range of 65.535 would give steps of 0.001. The factor of 1.01 below leaves
    // room for float rounding.
    const float range = t->max_height - t->min_height;

    track_free();
    ASSERT_TRUE(load());
    const std::vector<float> again = heights();
    ASSERT_EQ(again.size(), edited.size());
    int differ = 0;
    for (size_t k = 0; k < again.size(); k++)
        differ += std::fabs(again[k] - edited[k]) > range / 65535 * 1.01f;
    EXPECT_EQ(differ, 0) << "the heights within the picture's 16 bits";
    // Column 45 lies in the raised patch and column 55 outside it. Their difference shows that the
    // step of the stroke survived, even if the whole terrain had shifted by a common amount.
    EXPECT_NEAR(again[size_t(25) * V + 45] - again[size_t(25) * V + 55],
                edited[size_t(25) * V + 45] - edited[size_t(25) * V + 55], 0.01);
    EXPECT_FLOAT_EQ(track_gates[1].centre[0], gx + 12);
    EXPECT_FLOAT_EQ(track_gates[1].centre[2], gz - 5);
    ASSERT_EQ(track_billboards.count, count);
    const billboard* copy = board(count - 1);
    EXPECT_NEAR(copy->x, bx, 0.01);
    EXPECT_NEAR(copy->z, bz, 0.01);
    EXPECT_EQ(copy->width, src.width);
    EXPECT_EQ(copy->height, src.height);
    EXPECT_EQ(copy->height_above_ground, src.height_above_ground);
    EXPECT_EQ(copy->r, src.r);
    EXPECT_EQ(copy->g, src.g);
    EXPECT_EQ(copy->b, src.b);
    ASSERT_NE(tex_name(copy->texture), nullptr);
    EXPECT_EQ(std::string(tex_name(copy->texture)), texture);
    EXPECT_EQ(ed_state.undo_depth, 1) << "a fresh start";
}

TEST_F(SaveRoundTrip, FlatTerrainReloadsFlat)
{
    REQUIRE_GL();
    game_window = gl_test_window();
    ASSERT_TRUE(load());
    terrain* t = track_terrain;
    // A release in this mode does not commit, so the flattening is still pending when the save
    // begins. The save has to work from the heights as they are.
    ed_state.mode = ED_MODE_GRADIENT_LINEAR_PAINT;
    ed_handle_event(nav_keys[NAV_CURSOR_LEFT], 1);
    const size_t n = size_t(t->verts_per_side) * t->verts_per_side;
    std::fill(t->heights, t->heights + n, 0.0f);
    ed_state.dirty = 1;
    ed_handle_event(nav_keys[NAV_CURSOR_LEFT], 0);
    ed_handle_event('s', 1);
    ASSERT_STREQ(ed_state.status, "Saved!");
    track_free();
    ASSERT_TRUE(load());
    EXPECT_EQ(track_terrain->min_height, 0);
    EXPECT_EQ(track_terrain->max_height, 0);
    int off = 0;
    for (float h : heights())
        off += !(h == 0.0f);
    EXPECT_EQ(off, 0);
}

TEST_F(SaveRoundTrip, FailedSaveKeepsTheFilesOfTheSaveBefore)
{
    REQUIRE_GL();
    game_window = gl_test_window();
    ASSERT_TRUE(load());
    terrain* t = track_terrain;
    const int V = t->verts_per_side;
    ed_handle_event('s', 1);
    ASSERT_STREQ(ed_state.status, "Saved!");
    const std::vector<float> before = heights();
    const std::string hf = qv_test_read_file(user_file("terrain.hf"));
    const std::string png = qv_test_read_file(user_file("terrain.png"));
    const long limit = 8192;
    // The picture is more than twice the limit, which leaves a margin in case the changed terrain
    // packs smaller. The small files checked next must fit, so that the picture is the one whose
    // write fails.
    ASSERT_GT(png.size(), size_t(2 * limit)) << "the picture is what fails";
    for (const char* small : {"billboards", "timing_gates", "statues"})
        ASSERT_LT(qv_test_read_file(user_file(small)).size(), size_t(limit)) << small;

    for (int j = 0; j < V; j++)
        for (int i = 0; i < V; i++)
            t->heights[size_t(j) * V + i] += float((i * 7 + j * 13) % 17);
    track_gates[0].radius += 3;
    const float radius = track_gates[0].radius;
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ed_handle_event('s', 1);
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_STREQ(ed_state.status, "Can't write 'terrain.png'");
    // Both terrain files are compared, because they are read together and must come from the same
    // save. One new file beside one old one would be a mixture.
    EXPECT_EQ(qv_test_read_file(user_file("terrain.hf")), hf);
    EXPECT_EQ(qv_test_read_file(user_file("terrain.png")), png);

    track_free();
    ASSERT_TRUE(load());
    const std::vector<float> again = heights();
    ASSERT_EQ(again.size(), before.size());
    const float step = (t->max_height - t->min_height) / 65535 * 1.01f;
    int differ = 0;
    for (size_t k = 0; k < again.size(); k++)
        differ += std::fabs(again[k] - before[k]) > step;
    EXPECT_EQ(differ, 0) << "the terrain of the save before";
    // The gate file is written on its own, so the radius changed before the failed save has to
    // come back with the 3 added, beside the older terrain.
    EXPECT_FLOAT_EQ(track_gates[0].radius, radius) << "the gates saved all the same";
}
