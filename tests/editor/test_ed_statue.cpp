// Statue editing: the press that picks a statue or its turning handle,
// delete (never a starting-gate piece), duplicate, spreading a row, and every
// edit held back on a terrain frozen for a network race.
#include "core/model.h"
#include "core/shape.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "editor/ed_statue.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "tests/track/grid_terrain.h"
#include "tests/track/track_fixture.h"
#include "track/objgrid.h"
#include "track/terrain_query.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Puts a sloping terrain, empty object lists and a known editor state behind the globals the
// statue edits read. Each test fills track_statues, places the mouse, calls an edit directly and
// then checks the list, the status and the terrain's modified flag.
class Statues : public testing::Test {
protected:
    // 128 ft square: the handle unit is 1 ft at zoom 1, the pick radius 0.5 ft.
    grid_terrain ground{6, 1.0f};
    terrain* saved_terrain = nullptr;
    std::string folder;
    // Statues are told apart by their model and texture only by identity.
    model rock{}, post{};

    void SetUp() override
    {
        static char name[] = "stattrack";
        folder = fresh_track_folder(name);
        // A slope, not a level: height follows i alone, so a y that is not worked out again after
        // a move shows up as wrong.
        for (int j = 0; j < ground.v(); j++)
            for (int i = 0; i < ground.v(); i++)
                ground.h(i, j) = 0.25f * float(i);
        saved_terrain = track_terrain;
        track_terrain = ground.t.get();
        track_objects_create();
        ed_state.terr = ground.t.get();
        ed_state.status = "OK";
        ed_state.selected_statue = 0;
        ed_state.drag_part = 0;
        ed_zoom_slider.value = 1;
        screen_state.width = 800;
        screen_state.height = 600;
        // Zero leaves every statue open to editing; the delete test raises it to protect the first
        // two.
        first_editable_statue = 0;
    }
    void TearDown() override
    {
        track_objects_free();
        track_terrain = saved_terrain;
        track_folder = nullptr;
        ed_state.terr = nullptr;
    }

    // Moves the view rather than the mouse: with the mouse in the middle of the screen, the ground
    // point under it is the view centre itself, with no rounding to whole pixels.
    void mouse_at(float x, float z)
    {
        ed_state.view_x = x;
        ed_state.view_z = z;
        screen_state.mouse_x = screen_state.width / 2;
        screen_state.mouse_y = screen_state.height / 2;
    }

    // The pointer goes into the list's own storage, so take it again after an edit that may grow
    // or shrink the list.
    statue* at(int i) { return static_cast<statue*>(truv_array_at(&track_statues, i)); }

    // Passes no file names and then sets model and texture by hand, so nothing is loaded and the
    // statue has no shape. The height above ground goes between x and z in the call.
    int add(float x, float z, model* m, texture_id tex, float heading = 0, float hag = 0)
    {
        int i = track_add_statue(x, hag, z, heading, nullptr, nullptr, nullptr);
        at(i)->model = m;
        at(i)->texture = tex;
        return i;
    }

    // A statue with a collision shape, so that it stands in the statue grid.
    int add_with_shape(float x, float z)
    {
        qv_test_write_file(folder + "peg.shp", "1\n0 1 0 1 0.8 1000 10\n");
        return track_add_statue(x, 0, z, 0, nullptr, nullptr, "@stattrack/peg.shp");
    }

    std::vector<float> xs()
    {
        std::vector<float> out;
        for (int i = 0; i < track_statues.count; i++)
            out.push_back(at(i)->x);
        return out;
    }

    // Every statue with a shape in the grid exactly once per cell it was
    // entered into, and no index past the list.
    bool grid_in_range()
    {
        for (const growable_array& cell : objgrid)
            for (int k = 0; k < cell.count; k++) {
                int i = *static_cast<const int*>(truv_array_at(&cell, k));
                if (i < 0 || i >= track_statues.count || !at(i)->shape)
                    return false;
            }
        return true;
    }
    bool in_grid(int index)
    {
        for (const growable_array& cell : objgrid)
            for (int k = 0; k < cell.count; k++)
                if (*static_cast<const int*>(truv_array_at(&cell, k)) == index)
                    return true;
        return false;
    }
};

// With the 4 ft handle, a head lies at x - 4 sin(heading), z - 4 cos(heading): heading 0 at (10,
// 10) puts it at (10, 6), and 1.5 at (30, 30) puts it at about (26.0, 29.7). The case at 10.5 is
// exactly 0.5 ft off the centre and misses, so the pick radius itself is already outside.
TEST_F(Statues, PressPicksTheCentreThenTheMarkerHead)
{
    add(10, 10, &rock, 1);        // a starting-gate piece: pickable too
    add(30, 30, &rock, 1, 1.5f);  // heading pi/2-ish: its head lies 4 ft toward -x
    struct press_case {
        const char* what;
        float x, z;
        int selected, drag_part;
    };
    const std::vector<press_case> cases = {
        {"on the first statue", 10.3f, 10.2f, 0, 1},
        {"on the second statue", 30, 29.6f, 1, 1},
        {"on the first statue's head", 10, 6.2f, 0, 2},
        {"on the second statue's head", 30 - 4 * std::sin(1.5f), 30 - 4 * std::cos(1.5f) + 0.3f, 1, 2},
        {"just outside the pick radius", 10.5f, 10, -1, 0},
        {"on empty ground", 60, 60, -1, 0},
    };
    for (const press_case& c : cases) {
        // Values no case expects, so a press that misses must still write -1 and 0.
        ed_state.selected_statue = 5;
        ed_state.drag_part = 7;
        mouse_at(c.x, c.z);
        ed_statue_press();
        EXPECT_EQ(ed_state.selected_statue, c.selected) << c.what;
        EXPECT_EQ(ed_state.drag_part, c.drag_part) << c.what;
    }
}

TEST_F(Statues, InterpolateSpreadsTheRowAfterTheSelection)
{
    // Another model and texture ahead of the selection: only statues from the selection on have to
    // match.
    for (int i = 0; i < 5; i++)
        add(50 + float(i), 50, &post, 2);
    // The run goes from (0, 12) to (30, 12) with three gaps, so the two between land at x = 10 and
    // 20, and their z of 40 and -8 becomes 12.
    add(0, 12, &rock, 1, 0.5f, 1);    // 5
    add(3, 40, &rock, 1, 2.0f, 2);    // 6
    add(27, -8, &rock, 1, -7.0f, 3);  // 7
    add(30, 12, &rock, 1, 1.0f, 4);   // 8
    ed_state.selected_statue = 5;
    ed_statue_interpolate();
    EXPECT_EQ(xs(), (std::vector<float>{50, 51, 52, 53, 54, 0, 10, 20, 30}));
    for (int i = 5; i < 9; i++)
        EXPECT_FLOAT_EQ(at(i)->z, 12) << i;
    EXPECT_FLOAT_EQ(at(6)->heading, 2.0f) << "each keeps its heading";
    EXPECT_FLOAT_EQ(at(7)->heading, -7.0f);
    // Each height above ground is kept: statue 6 was added with 2 and statue 7 with 3, on top of
    // the slope's height at the new place.
    EXPECT_FLOAT_EQ(at(6)->y, terrain_height_at(ground.t.get(), 10, 12) + 2) << "re-seated on the ground";
    EXPECT_FLOAT_EQ(at(7)->y, terrain_height_at(ground.t.get(), 20, 12) + 3);
    EXPECT_EQ(ground.t->modified, 1);
    EXPECT_STREQ(ed_state.status, "OK");
}

TEST_F(Statues, InterpolateRefusesABadMatchAndTooShortARun)
{
    struct refuse_case {
        const char* what;
        int count, selected;
        int odd;  // index given another texture, -1 none
        const char* status;
    };
    // A mismatch sets a status message, while a run with nothing between its ends, or a selection
    // outside the list, returns with the status untouched.
    const std::vector<refuse_case> cases = {
        {"another texture in the run", 9, 5, 7, "Bad match for interpolate!"},
        {"another texture on the last", 9, 5, 8, "Bad match for interpolate!"},
        {"one statue after the selection", 5, 3, -1, "OK"},
        {"the last selected", 5, 4, -1, "OK"},
        {"no selection", 5, -1, -1, "OK"},
        {"a selection past the list", 5, 9, -1, "OK"},
    };
    for (const refuse_case& c : cases) {
        track_objects_free();
        track_objects_create();
        ground.t->modified = 0;
        ed_state.status = "OK";
        std::vector<float> before;
        for (int i = 0; i < c.count; i++) {
            // Squares are unevenly spaced, so a spread would show: from 5 to 8 the values 25, 36,
            // 49, 64 would become 25, 38, 51, 64.
            add(float(i * i), 5, &rock, i == c.odd ? 9 : 1);
            before.push_back(float(i * i));
        }
        ed_state.selected_statue = c.selected;
        ed_statue_interpolate();
        EXPECT_EQ(xs(), before) << c.what;
        EXPECT_STREQ(ed_state.status, c.status) << c.what;
        EXPECT_EQ(ground.t->modified, 0) << c.what;
    }
}

TEST_F(Statues, DeleteTakesTheFirstEditableStatueUnderTheMouse)
{
    add(10, 10, &rock, 1);  // starting-gate pieces
    add(12, 10, &rock, 1);
    first_editable_statue = 2;
    add_with_shape(20, 20);     // 2
    add_with_shape(40, 40);     // 3
    add_with_shape(40.2f, 40);  // 4: under the mouse with 3
    add_with_shape(60, 60);     // 5
    objgrid_rebuild();
    ed_state.selected_statue = 4;

    mouse_at(10, 10);
    ed_statue_delete();
    EXPECT_EQ(track_statues.count, 6) << "a starting-gate piece stays";
    EXPECT_EQ(ground.t->modified, 0);

    // The point is 0.1 ft from both statue 3 and statue 4, within the pick radius of each.
    mouse_at(40.1f, 40);
    ed_statue_delete();
    EXPECT_EQ(xs(), (std::vector<float>{10, 12, 20, 40.2f, 60})) << "the lower index of two goes";
    EXPECT_EQ(ground.t->modified, 1);
    // Selection 4 was the statue at 40.2; after the shift down it names the one at 60.
    EXPECT_EQ(ed_state.selected_statue, 4) << "the selection is not moved";
    // Five statues remain, so an index 5 left in the grid from before the deletion would be caught
    // here.
    EXPECT_TRUE(grid_in_range());
    EXPECT_TRUE(in_grid(4)) << "the grid was rebuilt for the moved statues";

    mouse_at(30, 30);
    ed_statue_delete();
    EXPECT_EQ(track_statues.count, 5) << "nothing under the mouse";
}

TEST_F(Statues, DuplicateLoadsAFreshCopyAtTheMouse)
{
    qv_test_write_file(folder + "hut.zm", "ZM1\n16 0.5 0.5 0.5 1 3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n"
                                          "0 0 1 0 1 0 0 1\n0 1 2\n");
    qv_test_write_file(folder + "peg.shp", "1\n0 1 0 1 0.8 1000 10\n");
    add(5, 5, &post, 2);
    int src = track_add_statue(20, 1.5f, 20, 0.75f, "@stattrack/hut.zm", "@stattrack/nosuch.png",
                               "@stattrack/peg.shp");
    // The comparisons below mean nothing if the source itself failed to load, so the test stops
    // here in that case.
    ASSERT_NE(at(src)->model, nullptr);
    ASSERT_NE(at(src)->shape, nullptr);
    objgrid_rebuild();
    ed_state.selected_statue = src;

    mouse_at(70, 90);
    ed_statue_duplicate();
    ASSERT_EQ(track_statues.count, 3);
    // Both pointers are taken after the duplicate, since growing the list may have moved the
    // source.
    const statue* copy = at(2);
    const statue* orig = at(src);
    EXPECT_FLOAT_EQ(copy->x, 70);
    EXPECT_FLOAT_EQ(copy->z, 90);
    EXPECT_FLOAT_EQ(copy->height_above_ground, 1.5f);
    EXPECT_FLOAT_EQ(copy->y, terrain_height_at(ground.t.get(), 70, 90) + 1.5f);
    EXPECT_FLOAT_EQ(copy->heading, 0.75f);
    EXPECT_EQ(copy->model, orig->model) << "the same model, by its name";
    ASSERT_NE(copy->shape, nullptr);
    EXPECT_NE(copy->shape, orig->shape) << "its own shape copy";
    EXPECT_STREQ(shape_get_name(copy->shape), shape_get_name(orig->shape));
    const char* names[3];
    track_statue_names(copy, names);
    EXPECT_STREQ(names[1], "@stattrack/nosuch.png") << "a texture that did not load keeps its name";
    EXPECT_EQ(ed_state.selected_statue, src) << "the selection stays on the original";
    EXPECT_EQ(ground.t->modified, 1);
    EXPECT_TRUE(in_grid(2));

    ed_state.selected_statue = 3;
    ed_statue_duplicate();
    ed_state.selected_statue = -1;
    ed_statue_duplicate();
    EXPECT_EQ(track_statues.count, 3) << "no valid selection: nothing";
}

TEST_F(Statues, EveryStatueEditWaitsOnAFrozenTerrain)
{
    for (int i = 0; i < 4; i++)
        add(float(10 * i), 10, &rock, 1);
    ed_state.selected_statue = 0;
    ground.t->frozen = 1;
    ground.t->modified = 0;

    mouse_at(10, 10);
    ed_statue_delete();
    ed_statue_duplicate();
    ed_statue_interpolate();
    // The row is already even, so a spread would leave these x values alone; the modified flag is
    // what speaks for the interpolation.
    EXPECT_EQ(xs(), (std::vector<float>{0, 10, 20, 30}));
    EXPECT_EQ(ground.t->modified, 0);

    ed_statue_press();
    EXPECT_EQ(ed_state.selected_statue, 1) << "picking only selects, so it still works";

    // The mouse has not moved since the held-back delete; once the terrain thaws, the same call
    // removes statue 1.
    ground.t->frozen = 0;
    ed_statue_delete();
    EXPECT_EQ(xs(), (std::vector<float>{0, 20, 30}));
}

}  // namespace
