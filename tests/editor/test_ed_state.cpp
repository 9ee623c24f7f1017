// The editor's start and stop, the view's screen-to-world mapping and the
// undo ring, on a small terrain in memory driven through the event handler
// as a person would: press, heights changed, release; Backspace; "u".
#include "editor/ed_state.h"
#include "tests/editor/ed_fixture.h"
#include "track/tile_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const uint32_t BACKSPACE = 8;

// The fixture's TearDown stops the editor, so a test that calls ed_stop has to start it again
// before it ends.
class EditorState : public EditorFixture {};

// The state at the start is itself a snapshot, so a depth of 1 means there is nothing to undo, and
// the next snapshot goes to slot 1.
TEST_F(EditorState, StartsWithOneSnapshotAndTheViewOnTheMiddle)
{
    EXPECT_EQ(ed_state.undo_depth, 1);
    EXPECT_EQ(ed_state.next_slot, 1);
    EXPECT_EQ(ed_state.dirty, 0);
    EXPECT_STREQ(ed_state.status, "OK");
    EXPECT_EQ(ed_state.mode, ED_MODE_RAISE);
    EXPECT_EQ(ed_state.left_drag, 0);
    EXPECT_EQ(ed_state.line_anchor_x, -1);
    EXPECT_EQ(ed_state.line_anchor_z, -1);
    EXPECT_EQ(ed_state.view_x, grid->t->world_size * 0.5f);
    EXPECT_EQ(ed_state.view_z, grid->t->world_size * 0.5f);
    EXPECT_EQ(ed_state.selected_gate, -1);
    EXPECT_EQ(ed_state.selected_gradient, -1);
    EXPECT_EQ(ed_state.selected_point, -1);
    EXPECT_EQ(ed_state.selected_billboard, 0);
    EXPECT_EQ(ed_state.last_billboard, -1);
    EXPECT_EQ(ed_state.gradients.count, 0);
    EXPECT_EQ(ed_state.gradients.capacity, 16);
    EXPECT_EQ(ed_state.decal_selection.capacity, 16);
    ASSERT_NE(ed_state.base_heights, nullptr);
    // The ground is changed after the start to show that the stored heights do not follow it.
    // Vertex (3, 4) lies at row 4 times the side plus 3.
    grid->h(3, 4) = 9;
    EXPECT_EQ(ed_state.base_heights[4 * grid->v() + 3], 0) << "the base heights are a copy";
    EXPECT_EQ(ed_state.undo[0].normal_map, nullptr) << "no normal map, no copies of one";
}

// Pointers, counts and capacities must all be back at null or zero, so nothing freed can be
// reached through ed_state.
TEST_F(EditorState, StopFreesTheRingAndTheLists)
{
    ed_stop();
    EXPECT_EQ(ed_state.base_heights, nullptr);
    for (const ed_undo_slot& s : ed_state.undo) {
        EXPECT_EQ(s.heights, nullptr);
        EXPECT_EQ(s.shading, nullptr);
    }
    EXPECT_EQ(ed_state.gradients.capacity, 0);
    EXPECT_EQ(ed_state.gradients.count, 0);
    EXPECT_EQ(ed_state.decal_selection.capacity, 0);
    EXPECT_EQ(ed_state.decal_selection.count, 0);
    start(false);  // for TearDown's stop
}

// The "Tile" slider chooses among the leading plain ground types.
TEST_F(EditorState, TileSliderRangesOverThePlainTypes)
{
    // The maximum is the index of the last type in an unbroken run from 0, where the type at place
    // k must name k twice. In the first case places 0, 1 and 2 fit and the transition at 3 ends
    // the run, giving 2. A type 2 at place 1 ends it at once, giving 0, which is also the result
    // when no type fits.
    const struct {
        const char* what;
        std::vector<int> codes;
        double max;
    } cases[] = {
        {"three plain types then a transition",
         {terrain_tile_code(0, 0, 0), terrain_tile_code(1, 1, 0), terrain_tile_code(2, 2, 0),
          terrain_tile_code(0, 1, 8)},
         2},
        {"a transition first", {terrain_tile_code(0, 1, 8), terrain_tile_code(1, 1, 0)}, 0},
        {"one plain type", {terrain_tile_code(0, 0, 0)}, 0},
        {"a plain-looking type out of place", {terrain_tile_code(0, 0, 0), terrain_tile_code(2, 2, 0)}, 0},
        {"a type named twice with a corner mask is still plain",
         {terrain_tile_code(0, 0, 0), terrain_tile_code(1, 1, 5), terrain_tile_code(0, 1, 8)},
         1},
        {"an unknown name ends the run", {terrain_tile_code(0, 0, 0), -1, terrain_tile_code(2, 2, 0)}, 0},
    };
    for (const auto& c : cases) {
        ed_stop();
        // The tile codes are changed between the stop and the start, because the start is what
        // sets the slider's range. The last pass leaves the editor running for TearDown.
        grid->t->tile_count = int(c.codes.size());
        for (size_t k = 0; k < c.codes.size(); k++)
            grid->t->tile_code[k] = c.codes[k];
        ed_start(nullptr, grid->t.get());
        EXPECT_EQ(ed_tile_slider.max, c.max) << c.what;
    }
}

// Strokes, then Backspace until the ring runs dry, with and without a
// normal map: each undo brings back the heights, shading and normal map
// of the stroke before.
struct ring_case {
    const char* what;
    int strokes;
    // One less than the snapshots held, as the oldest can be returned to but not undone: 7 for ten
    // strokes.
    int undos_that_work;
};

// The ring holds eight snapshots, the one from the start included. Ten strokes make eleven, so the
// oldest three are overwritten, and seven undos lead from stroke 10 back to stroke 3.
TEST_F(EditorState, UndoRingKeepsSevenStepsBack)
{
    const ring_case cases[] = {
        {"right after the start", 0, 0},
        {"one stroke", 1, 1},
        {"three strokes", 3, 3},
        {"ten strokes", 10, 7},
    };
    for (bool normal_map : {false, true}) {
        for (const ring_case& c : cases) {
            std::string what = std::string(c.what) + (normal_map ? ", normal map" : ", no normal map");
            ed_stop();
            start(normal_map);
            // Stroke k leaves the value k behind, so the number at vertex (10, 12) tells which
            // stroke is in force, with 0 for the untouched ground.
            for (int k = 1; k <= c.strokes; k++)
                stroke(float(k), uint8_t(k));
            EXPECT_EQ(ed_state.undo_depth, std::min(c.strokes + 1, 8)) << what;
            for (int u = 1; u <= c.undos_that_work; u++) {
                EXPECT_EQ(key(BACKSPACE), 1) << what;
                ASSERT_STREQ(ed_state.status, "Undo!") << what << ", undo " << u;
                const int stroke_now = c.strokes - u;
                EXPECT_EQ(grid->h(10, 12), float(stroke_now)) << what << ", undo " << u;
                // The base heights must go back together with the ground, or the next stroke would
                // start from heights that were undone.
                EXPECT_EQ(ed_state.base_heights[12 * grid->v() + 10], float(stroke_now)) << what;
                EXPECT_EQ(grid->shade(10, 12)[0], stroke_now) << what;
                // The normal map has three values a vertex, and the middle one is compared.
                if (normal_map) {
                    EXPECT_EQ(grid->normals[(12 * grid->v() + 10) * 3 + 1], stroke_now) << what;
                }
            }
            // With one snapshot left, Backspace must change neither the ground nor the depth. It
            // is pressed twice to show that a refusal does not use up the last snapshot.
            const float kept = grid->h(10, 12);
            key(BACKSPACE);
            EXPECT_STREQ(ed_state.status, "No more undo levels!") << what;
            EXPECT_EQ(ed_state.undo_depth, 1) << what;
            EXPECT_EQ(grid->h(10, 12), kept) << what << ": nothing restored";
            key(BACKSPACE);
            EXPECT_STREQ(ed_state.status, "No more undo levels!") << what;
        }
    }
}

// The version is read after the stroke, so the difference of one belongs to the undo alone. The
// dirty flag has to be clear, or the next Backspace would commit the restored ground as a new
// change.
TEST_F(EditorState, UndoFlagsTheWholeGroundAndBumpsTheVersion)
{
    stroke(5, 5);
    int version = grid->t->height_version;
    key(BACKSPACE);
    EXPECT_EQ(grid->t->height_version, version + 1);
    EXPECT_EQ(ed_state.dirty, 0);
}

// A change made after the last snapshot is committed by Backspace first, so
// the undo steps back from it to the snapshot before.
TEST_F(EditorState, BackspaceCommitsAPendingChangeFirst)
{
    // The stroke brings the depth to 2 and the paint stays uncommitted. Backspace stores it,
    // making 3, and steps back to 2, where the height is 1. Without that commit the undo would go
    // past the stroke to height 0.
    stroke(1, 1);
    paint(2, 2);
    key(BACKSPACE);
    EXPECT_STREQ(ed_state.status, "Undo!");
    EXPECT_EQ(grid->h(10, 12), 1);
    EXPECT_EQ(ed_state.undo_depth, 2);
}

// The gradient brushes take no commit of their own: "u" stores their
// stroke once, and a second "u" finds nothing to store.
TEST_F(EditorState, GradientStrokeIsStoredOnceByU)
{
    // The mode is set before the stroke because both the press and the release look at it when
    // deciding whether to commit.
    ed_state.mode = ED_MODE_GRADIENT_LINEAR_PAINT;
    stroke(4, 4);
    EXPECT_EQ(ed_state.undo_depth, 1) << "neither the press nor the release commits";
    EXPECT_EQ(ed_state.dirty, 1);
    key('u');
    EXPECT_EQ(ed_state.undo_depth, 2);
    EXPECT_EQ(ed_state.next_slot, 2);
    EXPECT_STREQ(ed_state.status, "OK");
    key('u');
    EXPECT_EQ(ed_state.undo_depth, 2) << "the second commit stores nothing";
    EXPECT_EQ(ed_state.next_slot, 2);
    EXPECT_STREQ(ed_state.status, "OK");
    // One Backspace reaches the untouched ground, which confirms that the two "u" presses stored a
    // single snapshot; with a second one the height would still be 4.
    key(8);
    EXPECT_EQ(grid->h(10, 12), 0);
}

// The window height spans the world size divided by 2 to the power of the zoom, and the same feet
// per pixel hold across the width. With 256 ft, zoom 1 and 600 rows a pixel is 256 / 1200, about
// 0.213 ft, and the left edge of 800 columns lies 400 pixels or about 85.3 ft from the centre.
TEST_F(EditorState, ScreenToWorld)
{
    const float world = grid->t->world_size;
    const struct {
        const char* what;
        int width, height;
        double zoom;
        float sx, sy;
        float x, z;  // offsets from the view centre
    } cases[] = {
        {"the centre", 800, 600, 1, 400, 300, 0, 0},
        {"the centre, odd sizes in integer halves", 801, 601, 1, 400, 300, 0, 0},
        {"one pixel right", 800, 600, 1, 401, 300, world / (2 * 600.0f), 0},
        {"one pixel down", 800, 600, 1, 400, 301, 0, world / (2 * 600.0f)},
        {"one pixel right at zoom 3", 800, 600, 3, 401, 300, world / (8 * 600.0f), 0},
        {"the top edge at zoom 0: the whole world across the height", 800, 600, 0, 400, 0, 0, -world / 2},
        {"the bottom edge at zoom 0", 800, 600, 0, 400, 600, 0, world / 2},
        {"the top edge at zoom 1: half of it", 800, 600, 1, 400, 0, 0, -world / 4},
        {"the left edge at zoom 1", 800, 600, 1, 0, 300, -world / 4 * 800 / 600, 0},
    };
    // The two centre values differ from each other and from the middle of the world, so swapped
    // axes or a forgotten offset would show.
    ed_state.view_x = 100;
    ed_state.view_z = 60;
    for (const auto& c : cases) {
        screen_state.width = c.width;
        screen_state.height = c.height;
        ed_zoom_slider.value = c.zoom;
        float x = 0, z = 0;
        ed_screen_to_world(c.sx, c.sy, &x, &z);
        EXPECT_FLOAT_EQ(x, 100 + c.x) << c.what;
        EXPECT_FLOAT_EQ(z, 60 + c.z) << c.what;
    }
    // Half of 801 is 400 in whole numbers, so the offset must be exactly zero and the comparison
    // needs no tolerance. A half of 400.5 would shift the result by a fraction of a pixel.
    screen_state.width = 801;
    screen_state.height = 601;
    float x, z;
    ed_screen_to_world(400, 300, &x, &z);
    EXPECT_EQ(x, 100) << "exactly the centre";
    EXPECT_EQ(z, 60);
}

// The handle unit is a hundredth of the visible span but at least one foot: 2.56 ft at zoom 0,
// while at zoom 3 the span of 32 ft would give 0.32 and is raised to 1. The pick radius is half
// the unit in both cases.
TEST_F(EditorState, HandleAndBrushSizesFollowTheZoom)
{
    const float world = grid->t->world_size;  // 256 ft
    ed_zoom_slider.value = 0;
    EXPECT_FLOAT_EQ(ed_handle_unit(), world * 0.01f);
    EXPECT_FLOAT_EQ(ed_pick_radius(), world * 0.005f);
    ed_zoom_slider.value = 3;
    EXPECT_FLOAT_EQ(ed_handle_unit(), 1) << "never below one foot";
    EXPECT_FLOAT_EQ(ed_pick_radius(), 0.5f);
    ed_radius_slider.value = 64;
    // The slider counts screen pixels, so the radius in feet shrinks as the view zooms in: 64
    // pixels at zoom 3 on 600 rows are 64 * 256 / 4800, about 3.41 ft.
    EXPECT_FLOAT_EQ(ed_brush_radius(), 64 * world / (8 * 600.0f));
}

}  // namespace
