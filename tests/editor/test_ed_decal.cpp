// Decal editing on an in-memory terrain: where a new decal goes in the
// drawing order, stamping with each orientation, the group that follows the
// current decal (its copies, its scale and turn), selection and deletion.
// After every edit the decal grid equals one rebuilt from the list.
#include "core/game_globals.h"
#include "editor/ed_decal.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "game/game_frame.h"
#include "game/view/ui_frame.h"
#include "ground_picture.h"
#include "tests/track/grid_terrain.h"
#include "track/decal_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Edits decals on an in-memory terrain and checks the list, the current decal, the selection and
// the grid after it. A test builds the list with add_all, sets ed_state and the choices, puts the
// mouse over a world point, then calls an ed_decal function. The selection and the grid buckets
// hold indexes into the list, whose order is the drawing order, so an insertion or deletion must
// shift them all; expect_grid_in_step checks that for the grid. The fixture builds fresh editor
// state for each test, but cases inside a test share it and reset what they need.
enum {
    COPY = ED_ORIENT_COPY,
    RANDOM = ED_ORIENT_RANDOM,
    FLOW = ED_ORIENT_FLOW,
    FLOW2 = ED_ORIENT_FLOW2,
    UPHILL = ED_ORIENT_UPHILL
};
// Short names for the levels keep the case tables below readable.
enum {
    TOP = ED_LEVEL_TOP,
    UNDER_CURRENT = ED_LEVEL_UNDER_CURRENT,
    OVER_CURRENT = ED_LEVEL_OVER_CURRENT,
    BOTTOM = ED_LEVEL_BOTTOM
};

// Two looks of decal: alike decals share texture and image.
const uint8_t IMAGE_A[4] = {1, 2, 3, 4}, IMAGE_B[4] = {5, 6, 7, 8};
enum look { A, B };

// Single precision, like the angles it is compared with.
const float PI = 3.14159265f;

// Levels 7, cells of 2 ft: 512 ft square, decal buckets of 64 ft. At zoom
// 3 the view spans 64 ft, so the handle unit is 1 ft and the pick radius
// 0.5 ft.
class EdDecal : public ::testing::Test {
protected:
    grid_terrain g{7, 2.0f};
    terrain* t = g.t.get();

    void SetUp() override
    {
        g_settings.ground_min_level = 0;
        // The editor state is one global shared by all tests, so each starts from a fresh record.
        // The selection array must be set up after this, because the assignment overwrites it.
        ed_state = ed_state_record{};
        ed_state.terr = t;
        truv_array_init(&ed_state.decal_selection, int(sizeof(int)));
        screen_state.width = 800;
        screen_state.height = 600;
        ed_zoom_slider.value = 3;
        ed_radius_slider.value = 64;
        // A step is Spacing times the decal's size, so the default size of 4 gives 3 ft.
        ed_decal_spacing_slider.value = 0.75;
        ed_orientation_choice.value = COPY;
        ed_level_choice.value = OVER_CURRENT;
        ed_hide_different_choice.value = 0;
        // A fixed seed makes whatever is drawn through std::rand the same on each run.
        std::srand(1);
    }

    void TearDown() override
    {
        // The array is freed before the record is overwritten, as the assignment would drop the
        // only pointer to it.
        truv_array_free(&ed_state.decal_selection);
        ed_state = ed_state_record{};
    }

    // The mouse over world point (x, z): the view centred there.
    static void mouse_at(float x, float z)
    {
        // The centre of the window shows the centre of the view at any zoom, so no scaling enters
        // into where the mouse points.
        ed_state.view_x = x;
        ed_state.view_z = z;
        screen_state.mouse_x = screen_state.width / 2;
        screen_state.mouse_y = screen_state.height / 2;
    }

    static decal make(look l, float x, float z, float angle = 0, float size = 4, float aspect = 1)
    {
        decal d{};
        d.image = l == A ? IMAGE_A : IMAGE_B;
        d.texture = l == A ? 11 : 12;
        d.x = x;
        d.z = z;
        d.size = size;
        d.aspect = aspect;
        d.angle = angle;
        // Sine and cosine are stored beside the angle, so whoever sets the angle must set all
        // three. The direction of a decal is (sin, cos) in x and z: angle 0 points to +z, pi / 2
        // to +x.
        d.sin_angle = std::sin(angle);
        d.cos_angle = std::cos(angle);
        return d;
    }

    void add(const decal& d)
    {
        // The append comes first because the grid stores the decal's index, which exists only once
        // the list holds it.
        truv_array_append(&t->decal_list, &d);
        ground_decal_insert(t, t->decal_list.count - 1);
    }

    void add_all(const std::vector<decal>& list)
    {
        for (const decal& d : list)
            add(d);
    }

    int count() const { return t->decal_list.count; }
    // Gives a reference into the list itself. Fetch it again after a stamp or deletion, since an
    // edit below the index puts another decal there.
    decal& at(int i) { return *static_cast<decal*>(truv_array_at(&t->decal_list, i)); }
    // Compares the image pointer with the two arrays above, not the bytes they hold.
    bool is(int i, look l) { return at(i).image == (l == A ? IMAGE_A : IMAGE_B); }

    // Copies the indexes out in their stored order, so comparisons check the order as well as the
    // members.
    std::vector<int> selection() const
    {
        const int* e = static_cast<const int*>(ed_state.decal_selection.data);
        return std::vector<int>(e, e + ed_state.decal_selection.count);
    }
    void select(std::vector<int> indexes)
    {
        // Empties the selection but keeps its storage for the appends that follow.
        ed_state.decal_selection.count = 0;
        for (int i : indexes)
            truv_array_append(&ed_state.decal_selection, &i);
    }

    std::vector<std::vector<int>> grid() const
    {
        // One entry for each bucket, row after row. Empty buckets are kept too, so two results
        // compare bucket by bucket, including the order of the indexes within each.
        std::vector<std::vector<int>> all;
        for (auto& row : t->decal_grid)
            for (const growable_array& b : row) {
                const int* e = static_cast<const int*>(b.data);
                all.emplace_back(e, e + b.count);
            }
        return all;
    }

    // The grid as the edits left it equals the grid built from the list.
    void expect_grid_in_step(const std::string& what)
    {
        // The copy must be taken before the rebuild, which replaces the buckets. The rebuild also
        // means the next edit in a test starts from a correct grid.
        std::vector<std::vector<int>> kept = grid();
        ground_decal_rebuild(t);
        EXPECT_EQ(kept, grid()) << what;
    }

    static float dist(float ax, float az, float bx, float bz) { return std::hypot(ax - bx, az - bz); }
};

// A run is a stretch of neighbours in the list that look alike. In A, A, B with decal 0 current,
// the run is 0 and 1, so Over Current inserts at 2; with decal 1 current, Under Current goes below
// the whole run, at 0.
TEST_F(EdDecal, LevelChoosesWhereTheNewDecalGoes)
{
    struct level_case {
        const char* what;
        int level, current, index;
    } cases[] = {
        {"over the run of like decals starting at the current", OVER_CURRENT, 0, 2},
        {"over a current that is alone", OVER_CURRENT, 2, 3},
        {"under the run of like decals ending at the current", UNDER_CURRENT, 1, 0},
        {"under a current that is alone", UNDER_CURRENT, 2, 2},
        {"top appends", TOP, 0, 3},
        {"bottom goes first", BOTTOM, 2, 0},
    };
    for (const level_case& c : cases) {
        SCOPED_TRACE(c.what);
        t->decal_list.count = 0;
        // Setting the count to 0 leaves the old indexes in the buckets, so the grid is rebuilt
        // before decals are added again.
        ground_decal_rebuild(t);
        add_all({make(A, 100, 100), make(A, 110, 100), make(B, 120, 100)});
        ed_level_choice.value = c.level;
        ed_state.selected_decal = c.current;
        EXPECT_EQ(ed_decal_level_index(c.current), c.index);

        // A stamp lands there and becomes the current decal, like its source.
        mouse_at(300, 300);
        // Read before the stamp, since an insertion at or below the current decal moves it to
        // another index.
        look source = is(c.current, A) ? A : B;
        ed_decal_stamp(0);
        ASSERT_EQ(count(), 4);
        EXPECT_EQ(ed_state.selected_decal, c.index);
        EXPECT_TRUE(is(c.index, source));
        EXPECT_FLOAT_EQ(at(c.index).x, 300);
        EXPECT_FLOAT_EQ(at(c.index).z, 300);
        expect_grid_in_step(c.what);
    }
}

TEST_F(EdDecal, AStepGoesOneSpacingTowardTheMouse)
{
    add(make(A, 100, 100, 0.3f, 4));
    // The offset (6, 8) has the direction (0.6, 0.8), so a 3 ft step lands on (101.8, 102.4), well
    // short of the mouse.
    mouse_at(106, 108);  // 10 ft away
    ed_decal_stamp(1);
    ASSERT_EQ(count(), 2);
    const decal& d = at(ed_state.selected_decal);
    EXPECT_NEAR(d.x, 100 + 0.6f * 3, 1e-4f) << "Spacing 0.75 x size 4 = 3 ft";
    EXPECT_NEAR(d.z, 100 + 0.8f * 3, 1e-4f);
    EXPECT_FLOAT_EQ(d.angle, 0.3f) << "Copy";
    EXPECT_FLOAT_EQ(d.size, 4);
    expect_grid_in_step("step");

    // Step by step toward the mouse: a row 3 ft apart.
    mouse_at(100 + 0.6f * 30, 100 + 0.8f * 30);
    // Each new decal becomes the current one, so the next step starts from it. The mouse lies on
    // the same line, which makes the row straight: five steps of 3 ft in all end 15 ft from the
    // start.
    for (int k = 0; k < 4; k++)
        ed_decal_stamp(1);
    ASSERT_EQ(count(), 6);
    EXPECT_NEAR(dist(at(ed_state.selected_decal).x, at(ed_state.selected_decal).z, 100, 100), 15, 1e-3f);
}

// A step needs a direction from the current decal to the mouse, and here the distance is zero. No
// orientation may place a decal then, not even those that need no direction for their angle.
TEST_F(EdDecal, AStepWithTheMouseOnTheCurrentDecalPlacesNothing)
{
    add(make(A, 100, 100));
    mouse_at(100, 100);
    for (int orientation : {COPY, RANDOM, FLOW, FLOW2, UPHILL}) {
        ed_orientation_choice.value = orientation;
        ed_decal_stamp(1);
        EXPECT_EQ(count(), 1) << "orientation " << orientation;
        EXPECT_EQ(ed_state.selected_decal, 0);
    }
    // At the mouse itself a stamp still lands, with a defined angle.
    ed_orientation_choice.value = FLOW;
    // Flow also takes its angle from that direction, so this checks that a zero offset doesn't end
    // in a NaN angle.
    ed_decal_stamp(0);
    ASSERT_EQ(count(), 2);
    EXPECT_TRUE(std::isfinite(at(ed_state.selected_decal).angle));
}

TEST_F(EdDecal, EachOrientation)
{
    const float half = 0.5f * 0.75f * 4;  // half a spacing step
    struct orientation_case {
        const char* what;
        // A step of 1 goes one spacing from the source toward the mouse, 0 stamps at the mouse.
        int orientation, step;
        float c_angle;
        float mouse_x, mouse_z;
    } cases[] = {
        {"Copy keeps the source's angle", COPY, 1, 1.0f, 110, 100},
        {"Flow points back along the stroke", FLOW, 1, 0.0f, 110, 104},
        {"Flow at the mouse", FLOW, 0, 0.0f, 90, 95},
        {"Flow2 hangs on the source's front joint", FLOW2, 1, 0.4f, 100, 90},
        {"Flow2 at the mouse", FLOW2, 0, -2.0f, 108, 92},
    };
    for (const orientation_case& c : cases) {
        SCOPED_TRACE(c.what);
        t->decal_list.count = 0;
        ground_decal_rebuild(t);
        add(make(A, 100, 100, c.c_angle));
        ed_state.selected_decal = 0;
        ed_orientation_choice.value = c.orientation;
        mouse_at(c.mouse_x, c.mouse_z);
        ed_decal_stamp(c.step);
        ASSERT_EQ(count(), 2);
        const decal& src = at(0);
        const decal& d = at(ed_state.selected_decal);
        // The stored sine and cosine must belong to the new angle, whichever orientation worked it
        // out.
        EXPECT_NEAR(d.sin_angle, std::sin(d.angle), 1e-6f);
        EXPECT_NEAR(d.cos_angle, std::cos(d.angle), 1e-6f);
        if (c.orientation == COPY) {
            EXPECT_FLOAT_EQ(d.angle, c.c_angle);
        }
        if (c.orientation == FLOW) {
            // Its direction points from the mouse to the source.
            float to_x = src.x - c.mouse_x, to_z = src.z - c.mouse_z, len = std::hypot(to_x, to_z);
            // The product of a unit vector with another vector equals that vector's length only
            // when both point the same way, so this checks the angle without caring about whole
            // turns. For the mouse at (110, 104) the vector is (-10, -4), length 10.77.
            EXPECT_NEAR(d.sin_angle * to_x + d.cos_angle * to_z, len, 1e-3f);
        }
        if (c.orientation == FLOW2) {
            // The front joint lies half a step against the source's direction, because decals
            // point back along the stroke. With angle 0.4 and half = 1.5 the joint is about
            // (99.42, 98.62).
            float jx = src.x - half * src.sin_angle, jz = src.z - half * src.cos_angle;
            // In a step, the new decal's centre is half a step beyond the joint, so consecutive
            // decals touch at their ends like links of a chain, even round a bend.
            if (c.step == 1) {
                // Its back end is the source's front joint, its direction
                // points from the mouse to that joint.
                EXPECT_NEAR(d.x + half * d.sin_angle, jx, 1e-4f);
                EXPECT_NEAR(d.z + half * d.cos_angle, jz, 1e-4f);
            } else {
                // Half a step from the mouse toward the joint.
                EXPECT_NEAR(d.x - half * d.sin_angle, c.mouse_x, 1e-4f);
                EXPECT_NEAR(d.z - half * d.cos_angle, c.mouse_z, 1e-4f);
            }
            float to_x = jx - c.mouse_x, to_z = jz - c.mouse_z;
            EXPECT_NEAR(d.sin_angle * to_x + d.cos_angle * to_z, std::hypot(to_x, to_z), 1e-3f);
        }
        expect_grid_in_step(c.what);
    }
}

TEST_F(EdDecal, RandomAndUphillOnLevelGroundDrawAnglesOverTheWholeCircle)
{
    // Level ground: Uphill has no slope to follow and draws at random too.
    for (int orientation : {RANDOM, UPHILL}) {
        SCOPED_TRACE(orientation);
        t->decal_list.count = 0;
        ground_decal_rebuild(t);
        add(make(A, 100, 100, 0.25f));
        ed_state.selected_decal = 0;
        ed_orientation_choice.value = orientation;
        // Both start outside the range of angles, so the first draw replaces them.
        float lo = 10, hi = -10;
        for (int k = 0; k < 300; k++) {
            // Moves the mouse over a grid 20 ft wide and 15 ft deep, so the stamps don't all fall
            // on one spot.
            mouse_at(100 + k % 20, 100 + k / 20);
            ed_decal_stamp(0);
            float a = at(ed_state.selected_decal).angle;
            ASSERT_GE(a, -PI) << k;
            ASSERT_LE(a, PI) << k;
            lo = std::min(lo, a);
            hi = std::max(hi, a);
        }
        // The draws must come within about 0.34 of both ends of the circle. That leaves out a
        // range of half a turn or one in whole degrees from 0 up, while 300 draws miss neither end
        // in practice.
        EXPECT_LT(lo, -2.8f);
        EXPECT_GT(hi, 2.8f);
    }
    // The generator must stay within 15 bits, 0 to 32767, whatever the range of std::rand on the
    // platform.
    for (int k = 0; k < 100000; k++) {
        int g = ed_rand15();
        ASSERT_GE(g, 0);
        ASSERT_LE(g, 32767);
    }
}

TEST_F(EdDecal, UphillPointsDownTheSlope)
{
    // The ground rises toward +x, and toward -z on a second terrain part.
    struct slope_case {
        const char* what;
        float per_x, per_z;
        float down_x, down_z;  // unit direction down the slope
    } cases[] = {
        {"rising in x", 0.5f, 0, -1, 0},
        {"rising toward low z", 0, -0.25f, 0, 1},
    };
    for (const slope_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Vertices are 2 ft apart, so a slope of 0.5 raises the ground by 1 ft from one column to
        // the next. The slope is the same all over, so the spot of the stamp doesn't matter.
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++)
                g.h(i, j) = 100 + c.per_x * i * 2 + c.per_z * j * 2;
        t->decal_list.count = 0;
        ground_decal_rebuild(t);
        add(make(A, 100, 100));
        ed_state.selected_decal = 0;
        ed_orientation_choice.value = UPHILL;
        mouse_at(120, 130);
        ed_decal_stamp(0);
        const decal& d = at(ed_state.selected_decal);
        // Sine is the x part of the direction and cosine the z part. On ground rising toward +x
        // the decal must point to -x: sine -1, cosine 0.
        EXPECT_NEAR(d.sin_angle, c.down_x, 1e-5f);
        EXPECT_NEAR(d.cos_angle, c.down_z, 1e-5f);
    }
}

TEST_F(EdDecal, BracesScaleTheGroupAboutTheCurrentDecal)
{
    add_all({make(A, 100, 100, 0.5f), make(B, 110, 100, 1.0f, 3), make(A, 100, 90, -1.0f, 5), make(B, 200, 200)});
    ed_state.selected_decal = 0;
    select({1, 2});
    // A copy, passed as both the old and the new state of the current decal, so nothing moves or
    // turns and the scale alone acts.
    const decal current = at(0);
    ed_decal_group_transform(&current, &current, 1.0666667f);  // "}"
    // The offset from the current decal is scaled, not the position: 10 ft * 1.0666667 =
    // 10.666667, added to 100.
    EXPECT_NEAR(at(1).x, 110.666667f, 1e-4f);
    EXPECT_NEAR(at(1).z, 100, 1e-4f);
    EXPECT_NEAR(at(2).x, 100, 1e-4f);
    EXPECT_NEAR(at(2).z, 100 - 10.666667f, 1e-4f);
    EXPECT_FLOAT_EQ(at(1).angle, 1.0f) << "angles stay";
    EXPECT_FLOAT_EQ(at(2).angle, -1.0f);
    EXPECT_FLOAT_EQ(at(1).size, 3) << "sizes stay";
    EXPECT_FLOAT_EQ(at(2).size, 5);
    EXPECT_FLOAT_EQ(at(3).x, 200) << "not selected";
    EXPECT_FLOAT_EQ(at(0).x, 100) << "the current decal stays";
    expect_grid_in_step("}");

    // 0.9375 is 15/16 and the factor above 16/15, so their product is 1 and the group returns to
    // its old offsets.
    ed_decal_group_transform(&current, &current, 0.9375f);  // "{"
    EXPECT_NEAR(at(1).x, 110, 1e-4f) << "one of each restores the layout";
    EXPECT_NEAR(at(2).z, 90, 1e-4f);
    expect_grid_in_step("{");
}

TEST_F(EdDecal, TurningTheCurrentDecalCarriesTheGroupRound)
{
    add_all({make(A, 100, 100, 0), make(B, 110, 100, 0.5f), make(B, 100, 104, 3.0f)});
    ed_state.selected_decal = 0;
    select({1, 2});
    // The function compares two states of the current decal: the offsets are taken from the old
    // one and laid out again, turned, around the new one.
    decal old = at(0), turned = at(0);
    turned.angle = PI / 2;
    turned.sin_angle = 1;
    turned.cos_angle = 0;
    ed_decal_group_transform(&old, &turned, 1);
    // Offsets turn as directions do: (sin a, cos a) goes to (sin(a + 90°), cos(a + 90°)).
    EXPECT_NEAR(at(1).x, 100, 1e-4f);
    // The offset (10, 0) points along angle pi / 2; a quarter turn more gives pi, which is the
    // offset (0, -10).
    EXPECT_NEAR(at(1).z, 90, 1e-4f);
    EXPECT_NEAR(at(1).angle, 0.5f + PI / 2, 1e-5f);
    EXPECT_NEAR(at(2).x, 104, 1e-4f);
    EXPECT_NEAR(at(2).z, 100, 1e-4f);
    // 3.0 + 1.571 = 4.571 lies past pi, so a full turn is taken off, leaving -1.712.
    EXPECT_NEAR(at(2).angle, 3.0f + PI / 2 - 2 * PI, 1e-5f) << "brought back into [-pi, pi)";
    EXPECT_NEAR(at(2).sin_angle, std::sin(3.0f + PI / 2), 1e-5f);
    expect_grid_in_step("turn");
}

TEST_F(EdDecal, StampingLaysTheGroupAgainAroundTheNewDecal)
{
    add_all({make(A, 100, 100, 0), make(B, 104, 100, 0.2f), make(B, 100, 96, 0.4f), make(A, 300, 300)});
    ed_state.selected_decal = 0;
    select({1, 2});
    ed_level_choice.value = TOP;
    ed_orientation_choice.value = FLOW;
    mouse_at(80, 100);  // Flow toward -x: the new decal points to +x, turned by pi/2
    ed_decal_stamp(1);
    ASSERT_EQ(count(), 7) << "the decal and a copy of each selected one";
    // With Top the new decal is appended at index 4 and the copies follow at 5 and 6, so no index
    // from before has to shift.
    int c = ed_state.selected_decal;
    const decal& d = at(c);
    EXPECT_NEAR(d.x, 97, 1e-4f);
    EXPECT_NEAR(d.z, 100, 1e-4f);
    EXPECT_NEAR(d.angle, PI / 2, 1e-6f);
    std::vector<int> sel = selection();
    ASSERT_EQ(sel.size(), 2u);
    EXPECT_EQ(sel, (std::vector<int>{5, 6})) << "the selection holds the copies";
    EXPECT_FLOAT_EQ(at(1).x, 104) << "the originals stay";
    EXPECT_FLOAT_EQ(at(2).z, 96);
    // The copies stand to the new decal as the originals stood to the old.
    float turn = d.angle - 0.0f;
    for (int k = 0; k < 2; k++) {
        const decal& orig = at(1 + k);
        const decal& copy = at(sel[k]);
        EXPECT_TRUE(copy.image == IMAGE_B);
        float lx = orig.x - 100, lz = orig.z - 100;
        // Turns the offset by the same rule as a direction. The first offset (4, 0) becomes (0,
        // -4) after a quarter turn, so that copy lies at (97, 96).
        EXPECT_NEAR(copy.x, d.x + lx * std::cos(turn) + lz * std::sin(turn), 1e-3f) << k;
        EXPECT_NEAR(copy.z, d.z - lx * std::sin(turn) + lz * std::cos(turn), 1e-3f) << k;
        // Cosines are compared because the stored angle may differ from the plain sum by a full
        // turn.
        EXPECT_NEAR(std::cos(copy.angle), std::cos(orig.angle + turn), 1e-5f) << k;
    }
    expect_grid_in_step("stamp with a group");

    // Over Current puts each copy over its own run.
    ed_level_choice.value = OVER_CURRENT;
    mouse_at(100, 60);
    ed_decal_stamp(1);
    // The list is now A, B, B, A, A, B, B with decal 4 current. Three more are added, and the
    // selection must name the new copies even though later insertions move earlier ones.
    ASSERT_EQ(count(), 10);
    sel = selection();
    for (int s : sel)
        EXPECT_TRUE(is(s, B));
    EXPECT_EQ(ed_state.selected_decal, 5) << "after the run 3, 4 of A";
    expect_grid_in_step("stamp over current");
}

TEST_F(EdDecal, PressPicksMovesTurnsOrStamps)
{
    add_all({make(A, 100, 100, 0), make(B, 120, 100, 0), make(A, 140, 100, PI / 2)});
    struct press_case {
        const char* what;
        int current;
        std::vector<int> selected;
        float x, z;
        // The part of the decal being dragged: 1 is its centre, 2 its marker head, and 0 means the
        // press hit neither and stamped.
        int new_current, drag_part, decals;
        bool selection_kept;
    } cases[] = {
        {"on another decal's centre: moves it, the group is dropped", 0, {2}, 120.3f, 100, 1, 1, 3, false},
        {"on the current decal's centre: the group stays", 0, {2}, 100, 100.2f, 0, 1, 3, true},
        // The marker head lies 4u behind the direction: (x - 4 sin, z - 4 cos).
        {"on a marker head: turns it", 0, {1}, 136, 100, 2, 2, 3, false},
        {"on the current one's head", 0, {1}, 100, 96, 0, 2, 3, true},
        {"on empty ground: a stamp at the mouse, over the current's run", 0, {}, 70, 70, 1, 0, 4, true},
    };
    for (const press_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cutting the count restores the starting list only while nothing was inserted below index
        // 3. The stamping case does insert there, so it must stay last in the table.
        t->decal_list.count = 3;
        ground_decal_rebuild(t);
        ed_state.selected_decal = c.current;
        select(c.selected);
        // -1 is none of the expected results, so a 0 afterwards shows that the press wrote it.
        ed_state.drag_part = -1;
        mouse_at(c.x, c.z);
        ed_decal_press();
        EXPECT_EQ(ed_state.selected_decal, c.new_current);
        EXPECT_EQ(ed_state.drag_part, c.drag_part);
        EXPECT_EQ(count(), c.decals);
        if (c.selection_kept && c.decals == 3) {
            EXPECT_EQ(selection(), c.selected);
        }
        if (!c.selection_kept) {
            EXPECT_TRUE(selection().empty());
        }
        expect_grid_in_step(c.what);
    }

    // "Hide different": a press sees only decals like the current one.
    t->decal_list.count = 3;
    // After the stamping case the first three entries are the A at (100, 100), the stamped A at
    // (70, 70) and the B at (120, 100). The press below aims at that B, which differs from the
    // current A.
    ground_decal_rebuild(t);
    ed_hide_different_choice.value = 1;
    ed_state.selected_decal = 0;
    mouse_at(120, 100);
    ed_decal_press();
    EXPECT_EQ(ed_state.drag_part, 0) << "the B decal is hidden: a stamp";
    EXPECT_EQ(count(), 4);
}

// The first argument of ed_decal_select chooses between toggling the decal under the mouse (1) and
// adding those within the radius given second (0). Decals 0, 1 and 2 stand a foot apart so that
// the two can be told from each other.
TEST_F(EdDecal, SelectToggleAndAdd)
{
    add_all({make(A, 100, 100), make(A, 101, 100), make(B, 102, 100), make(A, 130, 100), make(A, 100, 120)});
    ed_state.selected_decal = 0;
    // 0.2 ft from decal 1 and 0.8 ft from decal 2, so only decal 1 is within the 0.5 ft pick
    // radius.
    mouse_at(101.2f, 100);
    ed_decal_select(1, 0);  // "m": within the pick radius
    EXPECT_EQ(selection(), (std::vector<int>{1}));
    ed_decal_select(1, 0);
    EXPECT_TRUE(selection().empty()) << "m on a selected decal removes it";

    ed_decal_select(0, 5);  // "M": within 5 ft, never the current decal
    // Decal 0 is only 1.2 ft away but is the current one, so it is left out.
    EXPECT_EQ(selection(), (std::vector<int>{1, 2}));
    ed_decal_select(0, 5);
    EXPECT_EQ(selection(), (std::vector<int>{1, 2})) << "M never removes";
    mouse_at(100, 116);  // the head of decal 4, 4 ft behind it (it points to +z)
    ed_decal_select(1, 0);
    EXPECT_EQ(selection(), (std::vector<int>{1, 2, 4})) << "by its marker head";

    select({});
    ed_hide_different_choice.value = 1;
    mouse_at(101, 100);
    ed_decal_select(0, 5);
    // The B at 102 is just 1 ft away but unlike the current decal, so it is passed over.
    EXPECT_EQ(selection(), (std::vector<int>{1})) << "only decals like the current one";
}

TEST_F(EdDecal, DeleteRules)
{
    struct delete_case {
        const char* what;
        std::vector<look> looks;
        int current;
        std::vector<int> selected;
        // The mouse's x. Decal k stands at x = 10 * k, so 10 with radius 0 hits decal 1, while
        // radius 11 takes decals 0, 1 and 2 but not the one at 30.
        float x, radius;
        int hide;
        std::vector<look> left;
        // The current index after the deletion. Deleting decal 1 moves the current 3 to 2 and the
        // selection {2, 0} to {1, 0}; -1 means no decal like the deleted current one is left.
        int new_current;
        std::vector<int> new_selection;
    } cases[] = {
        {"another decal: the indexes above it move down", {A, B, A, B}, 3, {2, 0}, 10, 0, 0, {A, A, B}, 2, {1, 0}},
        {"the current decal: the last like one takes over, the group goes",
         {A, B, A, B},
         2,
         {1},
         20,
         0,
         0,
         {A, B, B},
         0,
         {}},
        {"the current with none like it left", {B, A, B}, 1, {0}, 10, 0, 0, {B, B}, -1, {}},
        {"within a radius", {A, A, A, B}, 3, {}, 10, 11, 0, {B}, 0, {}},
        {"within a radius, hiding different ones", {A, B, A, B}, 0, {}, 10, 25, 1, {B, B}, -1, {}},
    };
    for (const delete_case& c : cases) {
        SCOPED_TRACE(c.what);
        t->decal_list.count = 0;
        ground_decal_rebuild(t);
        for (size_t k = 0; k < c.looks.size(); k++)
            add(make(c.looks[k], float(k) * 10, 50));
        ed_state.selected_decal = c.current;
        select(c.selected);
        ed_hide_different_choice.value = c.hide;
        mouse_at(c.x, 50);
        ed_decal_delete(c.radius);
        // Stops the case if the count is wrong, since the loop below reads that many decals from
        // the list.
        ASSERT_EQ(count(), int(c.left.size()));
        for (size_t k = 0; k < c.left.size(); k++)
            EXPECT_TRUE(is(int(k), c.left[k])) << k;
        EXPECT_EQ(ed_state.selected_decal, c.new_current);
        EXPECT_EQ(selection(), c.new_selection);
        expect_grid_in_step(c.what);
    }
    // With no current decal, stamping does nothing.
    mouse_at(200, 200);
    // The last case left two B decals and -1 as the current one, so there is no source to copy and
    // the count must stay at 2.
    ed_decal_stamp(0);
    ed_decal_stamp(1);
    EXPECT_EQ(count(), 2);
}

TEST_F(EdDecal, WithoutADecalArrayNothingHappens)
{
    truv_array_free(&t->decal_list);
    // An empty array with no storage but a proper element size, so each call below has to cope
    // with null data and a count of 0.
    t->decal_list = growable_array{nullptr, 0, 0, int(sizeof(decal))};
    mouse_at(10, 10);
    ed_decal_press();
    ed_decal_stamp(0);
    ed_decal_select(0, 5);
    ed_decal_delete(5);
    EXPECT_EQ(t->decal_list.count, 0);
    EXPECT_EQ(t->decal_list.data, nullptr);
    // Gives the terrain an ordinary empty list again before the fixture goes away.
    truv_array_init(&t->decal_list, int(sizeof(decal)));
}

// A painting session for a person to look at: a Flow2 trail bending round
// a curve, with a pair of side decals carried along as a group.
TEST_F(EdDecal, PictureOfAStampedTrail)
{
    // The middle decal is 8 ft in size, so a step is 6 ft; the two smaller ones run 6 ft to either
    // side of it.
    add_all({make(A, 100, 256, PI / 2, 8), make(B, 100, 250, PI / 2, 3), make(B, 100, 262, PI / 2, 3)});
    ed_state.selected_decal = 0;
    select({1, 2});
    ed_orientation_choice.value = FLOW2;
    ed_level_choice.value = TOP;
    for (int k = 0; k < 40; k++) {
        float a = float(k) / 40 * PI;
        // The mouse runs along a half circle of radius 150 ft around (256, 256), starting at x =
        // 106. It covers more ground than 40 steps of about 6 ft, so the trail lags behind and
        // bends after it.
        mouse_at(256 - 150 * std::cos(a), 256 + 150 * std::sin(a));
        ed_decal_stamp(1);
    }
    // Each stamp adds the decal and copies of its two companions, so 40 stamps add 120 to the
    // first three.
    EXPECT_EQ(count(), 3 + 3 * 40);
    expect_grid_in_step("the trail");
    ground_picture p(t, 512);
    const unsigned char grass[][3] = {{70, 110, 50}};
    p.tiles(t, grass, 1);
    const unsigned char yellow[3] = {250, 220, 60}, white[3] = {255, 255, 255};
    // Draws in list order, bottom first, so overlapping boxes cover each other in the decals'
    // drawing order.
    for (int k = 0; k < count(); k++)
        p.decal_box(at(k), is(k, A) ? yellow : white);
    EXPECT_TRUE(p.save("editor_decal_trail.png"));
}

}  // namespace
