// The terrain brushes on a small terrain in memory: the coarse samplers,
// Raise and Lower with their fall-off and the stroke rule, "SubMode",
// Smooth's sliding disc, Smudge, the gradient paints, Snap and a frozen
// terrain.
#include "ed_brush_fixture.h"
#include "editor/ed_brush.h"
#include "editor/ed_gradient.h"
#include "track/terrain_query.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Applies the brushes to a small in-memory terrain and compares the resulting heights with values
// the tests work out by their own plain formulas. A test fills base and current heights with
// set_heights, chooses mode and sliders, places the mouse, then calls ed_brush_step or
// ed_snap_step and reads the result from g. Within a stroke Raise, Lower, Smooth and Snap work
// from the base heights, which ed_commit renews between strokes. Settings, status and the stroke's
// anchor live in globals, so loops over cases put the anchor back to -1; otherwise the next
// application would sweep from the previous mouse position.
class EdBrush : public ed_brush_fixture {
protected:
    // The distance of vertex (i, j) from the segment a-p, in feet (1 ft cells).
    static float seg_dist(int i, int j, float ax, float az, float px, float pz)
    {
        // Projects the vertex onto the line from a to p and measures to the nearest point of the
        // segment; a and p may lie between vertices.
        double sx = px - ax, sz = pz - az, wx = i - ax, wz = j - az;
        double len2 = sx * sx + sz * sz;
        // The clamp keeps the nearest point between the two ends, which gives the capsule its
        // round caps. A segment of zero length takes k = 0, so the result is the plain distance
        // from a and nothing is divided by zero.
        double k = len2 > 0 ? std::clamp((wx * sx + wz * sz) / len2, 0.0, 1.0) : 0.0;
        double dx = wx - sx * k, dz = wz - sz * k;
        return float(std::sqrt(dx * dx + dz * dz));
    }

    // Returns a copy, so a test can hold the heights from before an application and compare them
    // with g.heights after it.
    std::vector<float> heights_now() const { return g.heights; }
};

// --- The samplers -----------------------------------------------------------

TEST_F(EdBrush, FullLevelSamplerIsTheTerrainSurfaceOfTheBaseHeights)
{
    set_heights(ed_test_hills);
    // Change the current heights: the sampler must keep reading the base.
    for (float& h : g.heights)
        h += 100.0f;
    // A second terrain of the same size holds the unshifted hills as its real heights. The
    // ordinary height query on it gives the expected value, so the sampler must agree with the
    // terrain on the cell's diagonal and on clamping past the edges.
    grid_terrain ref{5, 1.0f};
    for (int j = 0; j < ref.v(); j++)
        for (int i = 0; i < ref.v(); i++)
            ref.h(i, j) = ed_test_hills(i, j);
    const struct {
        const char* what;
        float x, z;
    } cases[] = {
        {"a vertex", 10, 20},          {"inside an even cell, below its diagonal", 10.7f, 20.2f},
        {"even cell, above", 10.2f, 20.7f}, {"odd cell, near corner", 11.3f, 20.4f},
        {"odd cell, far corner", 11.8f, 20.9f}, {"on the far edge", 64, 31.5f},
        {"beyond the low edges", -5.5f, -0.25f}, {"beyond the high edges", 80, 70.3f},
    };
    // A sampler that read the current heights would be off by 100 ft here, far beyond the
    // tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR(ed_base_height_at(t, t->levels, c.x, c.z), terrain_height_at(ref.t.get(), c.x, c.z), 1e-4f)
            << c.what;
}

TEST_F(EdBrush, CoarseSamplerSplitsEachBlockAlongItsParitysDiagonal)
{
    set_heights(ed_test_hills);
    // One level below the finest doubles the block size, so only vertices with even coordinates
    // are corners and the others are interpolated.
    int level = t->levels - 1;  // blocks of 2 x 2 cells
    const struct {
        const char* what;
        int x0, z0;  // the block's low corner
        // True when the split runs from the low corner to the high one. The parity is that of the
        // block's indexes, not its vertices: the corner (6, 8) is block (3, 4), whose sum 7 is
        // odd.
        bool main_diagonal;
    } cases[] = {
        {"block (0, 0): even parity", 0, 0, true},
        {"block (1, 0): odd parity", 2, 0, false},
        {"block (1, 1): even parity", 2, 2, true},
        {"block (3, 4): odd parity", 6, 8, false},
    };
    for (const auto& c : cases) {
        int x1 = c.x0 + 2, z1 = c.z0 + 2;
        EXPECT_FLOAT_EQ(ed_base_vertex_at(t, level, c.x0, c.z0), base(c.x0, c.z0)) << c.what;
        EXPECT_FLOAT_EQ(ed_base_vertex_at(t, level, x1, z1), base(x1, z1)) << c.what;
        // The block's middle vertex lies on the diagonal, so its height is the mean of that
        // diagonal's two ends alone. The two possible means differ on hilly ground, which is how
        // this tells one split from the other.
        float mid = c.main_diagonal ? (base(c.x0, c.z0) + base(x1, z1)) / 2 : (base(x1, c.z0) + base(c.x0, z1)) / 2;
        EXPECT_NEAR(ed_base_vertex_at(t, level, c.x0 + 1, c.z0 + 1), mid, 1e-4f) << c.what;
        // Edge midpoints lie on the block's edges, whatever the diagonal.
        EXPECT_NEAR(ed_base_vertex_at(t, level, c.x0 + 1, c.z0), (base(c.x0, c.z0) + base(x1, c.z0)) / 2, 1e-4f)
            << c.what;
        EXPECT_NEAR(ed_base_vertex_at(t, level, c.x0, c.z0 + 1), (base(c.x0, c.z0) + base(c.x0, z1)) / 2, 1e-4f)
            << c.what;
    }
    // A position that is not a number samples the border, not memory.
    float nan = std::nanf("");
    // The result is the corner (0, 0), so a NaN position ends up at the low border on both axes.
    EXPECT_EQ(ed_base_height_at(t, level, nan, nan), base(0, 0));
}

// --- Raise and Lower ----------------------------------------------------------

TEST_F(EdBrush, RaiseLiftsTheDiscByItsFallOff)
{
    set_heights([](int, int) { return 2.0f; });
    const struct {
        const char* what;
        double focus;
    } cases[] = {{"Focus 1: full height strictly within R", 1.0}, {"Focus 0: smooth fall-off to R", 0.0},
                 {"Focus 0.5", 0.5}};
    for (const auto& c : cases) {
        set_heights([](int, int) { return 2.0f; });
        ed_focus_slider.value = c.focus;
        brush_radius(5.0f);
        float px, pz;
        // The mouse goes through the view, so the test takes back the world position it really got
        // and measures distances from there instead of from (30, 30).
        mouse_at(30, 30, &px, &pz);
        ed_brush_step();
        // The radius is read back from the brush, so the expected weights rest on the value it
        // really uses.
        float R = ed_brush_radius();
        float Ri = float(R * c.focus);
        // The square reaches 10 ft from the mouse on each side, twice the radius, so vertices
        // outside the disc are checked for staying at 2 ft as well.
        for (int j = 20; j <= 40; j++) {
            for (int i = 20; i <= 40; i++) {
                float d = std::hypot(i - px, j - pz);
                float w = 0.0f;
                // With Focus 1, Ri equals R, so each vertex inside the disc stops at this branch
                // and the division by R - Ri below is never reached with zero.
                if (d < Ri)
                    w = 1.0f;
                else if (d < R) {
                    // x runs from 0 at the inner radius to 1 at the rim, and the cubic falls from
                    // 1 to 0 with a level slope at both ends. For R = 5 and Focus 0.5, a vertex
                    // 3.75 ft away has x = 0.5, so w = 1 - 0.75 + 0.25 = 0.5 and its height is 2 +
                    // 8 * 0.5 = 6 ft.
                    float x = (d - Ri) / (R - Ri);
                    w = 1 - 3 * x * x + 2 * x * x * x;
                }
                ASSERT_NEAR(g.h(i, j), 2.0f + 8.0f * w, 1e-4f) << c.what << " at " << i << "," << j;
            }
        }
        // Holds for the fall-off cases too because the mouse sits at a vertex, where the weight is
        // 1: 2 + 8 = 10.
        EXPECT_FLOAT_EQ(t->max_height, 10.0f) << c.what;
        EXPECT_EQ(t->modified, 1) << c.what;
        EXPECT_EQ(ed_state.dirty, 1) << c.what;
        EXPECT_STREQ(ed_state.status, "Update needed!") << c.what;
        // The application left its mouse position as the anchor. A negative anchor means there is
        // none, so the next case starts with a plain disc.
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
    }
}

// Each application sets a height from the base plus the weighted lift, so repeating it gives 8 ft
// again and not 16. Only a commit, which makes the current heights the new base, lets the next
// stroke add on top.
TEST_F(EdBrush, HoldingStillAddsNothingAndASecondStrokeAddsAgain)
{
    set_heights([](int, int) { return 0.0f; });
    ed_focus_slider.value = 1;
    brush_radius(4.0f);
    mouse_at(20, 20);
    struct step {
        const char* what;
        bool commit_first;  // a new stroke: release and press
        float centre;       // height at the mouse afterwards
    } steps[] = {
        {"the press's application", true, 8},
        {"held still", false, 8},
        {"held still again", false, 8},
        {"a second stroke", true, 16},
        {"the second stroke held", false, 16},
    };
    for (const auto& s : steps) {
        if (s.commit_first) {
            // Without the commit the base would still be 0 and the fourth step would give 8 ft,
            // not 16. For the first step it changes nothing, as base and current heights are
            // equal.
            ed_commit();
            ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        }
        // The version is taken before each step because it must rise by one even when the step
        // leaves the heights as they were.
        int version = t->height_version;
        ed_brush_step();
        EXPECT_FLOAT_EQ(g.h(20, 20), s.centre) << s.what;
        EXPECT_EQ(t->height_version, version + 1) << s.what << ": every application bumps the version";
    }
}

TEST_F(EdBrush, LowerIsRaiseMirrored)
{
    set_heights([](int, int) { return 0.0f; });
    ed_state.mode = ED_MODE_LOWER;
    ed_focus_slider.value = 1;
    // The full depth is 2^Strength feet, so 1 gives 2 ft, where the cases expecting 8 ft
    // correspond to Strength 3.
    ed_strength_slider.value = 1;
    brush_radius(3.0f);
    mouse_at(40, 10);
    ed_brush_step();
    EXPECT_FLOAT_EQ(g.h(40, 10), -2.0f);
    EXPECT_FLOAT_EQ(t->min_height, -2.0f);
    // This vertex is 4 ft from the mouse and the radius is 3 ft, so it keeps its height.
    EXPECT_FLOAT_EQ(g.h(44, 10), 0.0f);
}

TEST_F(EdBrush, SubModeKeepsAStrokeOnOneSideOfTheBase)
{
    const struct {
        const char* what;
        int mode, submode;
        // From a base of 5 ft, Raise reaches 5 + 8 = 13 and Lower 5 - 8 = -3. A result on the side
        // of the base that the sub-mode forbids is dropped, which leaves 5.
        float expect;  // at the brush centre after one application from 5 ft
    } cases[] = {
        {"Raise, Assign", ED_MODE_RAISE, ED_SUBMODE_ASSIGN, 13},
        {"Raise, Raise Only", ED_MODE_RAISE, ED_SUBMODE_RAISE_ONLY, 13},
        {"Raise, Lower Only: nothing", ED_MODE_RAISE, ED_SUBMODE_LOWER_ONLY, 5},
        {"Lower, Assign", ED_MODE_LOWER, ED_SUBMODE_ASSIGN, -3},
        {"Lower, Raise Only: nothing", ED_MODE_LOWER, ED_SUBMODE_RAISE_ONLY, 5},
        {"Lower, Lower Only", ED_MODE_LOWER, ED_SUBMODE_LOWER_ONLY, -3},
    };
    for (const auto& c : cases) {
        set_heights([](int, int) { return 5.0f; });
        ed_state.mode = c.mode;
        ed_submode_choice.value = c.submode;
        ed_focus_slider.value = 1;
        brush_radius(4.0f);
        mouse_at(32, 32);
        ed_brush_step();
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        EXPECT_FLOAT_EQ(g.h(32, 32), c.expect) << c.what;
        // Looks at the whole terrain and not just the centre: a forbidden pairing must leave each
        // vertex at exactly 5 ft, and an allowed one must change at least one.
        bool untouched = true;
        for (float h : g.heights)
            untouched = untouched && h == 5.0f;
        EXPECT_EQ(untouched, c.expect == 5.0f) << c.what;
    }
}

// With an anchor set, the brush covers the points within R of the segment from the anchor to the
// mouse, so a fast drag leaves no gaps between applications.
TEST_F(EdBrush, LineAnchorMakesTheFirstApplicationACapsule)
{
    set_heights([](int, int) { return 0.0f; });
    ed_focus_slider.value = 1;
    brush_radius(3.0f);
    float ax = 10.0f, az = 12.0f;
    ed_state.line_anchor_x = ax;
    ed_state.line_anchor_z = az;
    float px, pz;
    mouse_at(40, 30, &px, &pz);
    ed_brush_step();
    float R = ed_brush_radius();
    int raised = 0;
    for (int j = 0; j < g.v(); j++)
        for (int i = 0; i < g.v(); i++) {
            float d = seg_dist(i, j, ax, az, px, pz);
            // Rounding decides whether a vertex this close to the rim counts as inside, and the
            // brush and seg_dist may round differently, so it is left unchecked.
            if (std::fabs(d - R) < 1e-3f)
                continue;  // on the rim either way
            ASSERT_EQ(g.h(i, j), d < R ? 8.0f : 0.0f) << i << "," << j;
            raised += d < R;
        }
    // Guards against a loop that passes with hardly anything raised. The segment is about 35 ft
    // long, so with R near 3 the capsule covers about 2 * 3 * 35 + 9 * pi = 238 square feet, with
    // roughly one vertex to each.
    EXPECT_GT(raised, 150);
    // The next application continues from the mouse.
    EXPECT_EQ(ed_state.line_anchor_x, px);
    EXPECT_EQ(ed_state.line_anchor_z, pz);
}

TEST_F(EdBrush, AStrokeOffTheTerrainTouchesOnlyVerticesOnIt)
{
    set_heights([](int, int) { return 0.0f; });
    ed_focus_slider.value = 1;
    brush_radius(5.0f);
    mouse_at(-2, 66);
    ed_brush_step();
    // The corner vertex is sqrt(2^2 + 2^2) = 2.8 ft from the mouse at (-2, 66), inside the 5 ft
    // radius, though the mouse itself is off the ground.
    EXPECT_EQ(g.h(0, 64), 8.0f);
    EXPECT_EQ(g.h(6, 64), 0.0f);
    mouse_at(-200, -200);
    ed_commit();
    // A leftover anchor at (-2, 66) would turn the next application into a capsule that still
    // covers this corner and, after the commit, lifts it to 16 ft.
    ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
    std::vector<float> before = heights_now();
    ed_brush_step();
    EXPECT_EQ(g.heights, before);
}

// --- Smooth ---------------------------------------------------------------------

// The mean of the base heights over Smooth's disc of radius n, clamped
// samples counted, summed from scratch.
float disc_mean(int i, int j, int n)
{
    double sum = 0;
    int count = 0;
    int v = ed_state.terr->verts_per_side;
    // The rows at dz = -n and n are left out, as each would add a lone sample. For n = 1 only the
    // middle row remains.
    for (int dz = -(n - 1); dz <= n - 1; dz++) {
        // The half-width is rounded down to whole cells. For n = 2 the middle row has w = 2 and
        // five samples, the rows beside it have w = int(1.73) = 1 and three each, 11 in all.
        int w = int(std::sqrt(double(n * n - dz * dz)));
        for (int dx = -w; dx <= w; dx++) {
            // A sample past the edge repeats the border vertex and still counts, so the divisor
            // for a given n is the same in the middle and at a corner.
            int x = std::clamp(i + dx, 0, v - 1), z = std::clamp(j + dz, 0, v - 1);
            // Reads the base, so the mean doesn't depend on which neighbours have already been
            // smoothed.
            sum += ed_state.base_heights[size_t(z) * v + x];
            count++;
        }
    }
    return float(sum / count);
}

TEST_F(EdBrush, SmoothSlidingWindowMatchesTheDiscMean)
{
    const struct {
        const char* what;
        double strength;
        // The disc radius in cells: 2^Strength rounded down, but at least 1. Strength 3.5 gives
        // 11.3 and so 11; Strength -5 gives 1/32 and so 1.
        int n;
        float x, z;
    } cases[] = {
        {"S = 1/32: the vertex and its two row neighbours", -5, 1, 30, 30},
        {"S = 2^1.5: n = 2", 1.5, 2, 30, 30},
        {"S = 8 in the middle", 3, 8, 32, 32},
        {"S = 2^3.5 at the low corner", 3.5, 11, 1, 1},
        {"S = 8 at the high edge", 3, 8, 63.5f, 20},
        {"S = 32 over a corner", 5, 32, 64, 0},
    };
    for (const auto& c : cases) {
        set_heights(ed_test_hills);
        ed_state.mode = ED_MODE_SMOOTH;
        ed_strength_slider.value = c.strength;
        // Focus 1 gives full weight throughout the disc, so the new height is the mean itself and
        // not a blend with the old one.
        ed_focus_slider.value = 1;
        brush_radius(6.0f);
        float px, pz;
        mouse_at(c.x, c.z, &px, &pz);
        ed_brush_step();
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        float R = ed_brush_radius();
        int checked = 0;
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++) {
                float d = std::hypot(i - px, j - pz);
                if (d >= R) {
                    ASSERT_EQ(g.h(i, j), base(i, j)) << c.what << " outside at " << i << "," << j;
                    continue;
                }
                // The tolerance leaves room for rounding, since a sliding sum adds and subtracts
                // samples in another order than the fresh sum in disc_mean.
                ASSERT_NEAR(g.h(i, j), disc_mean(i, j, c.n), 2e-4f) << c.what << " at " << i << "," << j;
                checked++;
            }
        // Makes sure the mean was compared somewhere. The tightest case is the corner, where a
        // quarter disc of radius 6 still holds about 33 vertices.
        EXPECT_GT(checked, 20) << c.what;
    }
    // n = 1 is exactly three samples in a row.
    set_heights(ed_test_hills);
    // Mode, Focus and radius carry over from the last case above; only the strength changes.
    ed_strength_slider.value = -5;
    mouse_at(30, 30);
    ed_brush_step();
    EXPECT_NEAR(g.h(30, 30), (base(29, 30) + base(30, 30) + base(31, 30)) / 3, 1e-5f);
}

// --- Smudge -------------------------------------------------------------------

TEST_F(EdBrush, SmudgeWaitsForAFootOfMovementThenDragsTheGroundBehind)
{
    // A ramp of 1 ft per foot along x, so a height tells directly from how far back along x the
    // ground was taken.
    set_heights([](int i, int) { return float(i); });
    ed_state.mode = ED_MODE_SMUDGE;
    ed_strength_slider.value = 2;  // 4 cells of smudge
    ed_focus_slider.value = 1;
    brush_radius(3.0f);
    float px, pz;
    mouse_at(30, 30, &px, &pz);
    // Half a foot off on both axes is 0.71 ft from the mouse, under the 1 ft the brush waits for.
    ed_state.smudge_x = px + 0.5f;
    ed_state.smudge_z = pz + 0.5f;
    int version = t->height_version;
    std::vector<float> before = heights_now();
    ed_brush_step();
    EXPECT_EQ(g.heights, before) << "moved less than a foot";
    EXPECT_EQ(t->height_version, version) << "the whole application is skipped";
    // The anchor is still unset, so a skipped application leaves no trace for the next one to
    // start from.
    EXPECT_LT(ed_state.line_anchor_x, 0.0f);
    EXPECT_STREQ(ed_state.status, "OK");

    // The mouse moves 3 ft to +x: the heights from behind (lower x) come along.
    ed_state.smudge_x = px - 3.0f;
    ed_state.smudge_z = pz;
    ed_brush_step();
    // The trail point moves from 3 ft behind to 1 ft behind, not onto the mouse, so it keeps
    // pointing along the drag.
    EXPECT_NEAR(ed_state.smudge_x, px - 1.0f, 1e-5f) << "the trail point follows a foot behind";
    EXPECT_FLOAT_EQ(ed_state.smudge_z, pz);
    // Samples at 0, 0.5, ... 3.5 ft behind the vertex: a mean 1.75 ft back.
    EXPECT_NEAR(g.h(30, 30), 30.0f - 1.75f, 1e-4f);
    EXPECT_NEAR(g.h(31, 29), 31.0f - 1.75f, 1e-4f);
    EXPECT_EQ(g.h(40, 30), 40.0f);
}

// --- Gradient paint --------------------------------------------------------------

TEST_F(EdBrush, GradientPaintWithoutAGradientFlattensTowardZero)
{
    const struct {
        const char* what;
        int mode;
        double strength;
        // Unlike Raise, holding still goes on here: each application adds 2^Strength to the share
        // of the way covered, up to the whole. At -1 that is 10, 5, 0, where halving the remainder
        // would give 2.5 second. At -2 it is 10, 7.5, 5.
        float after_one, after_two;
    } cases[] = {
        {"Linear Paint, Strength 3: at once", ED_MODE_GRADIENT_LINEAR_PAINT, 3, 0, 0},
        {"Radial Paint, Strength 0: at once", ED_MODE_GRADIENT_RADIAL_PAINT, 0, 0, 0},
        {"Linear Paint, Strength -1: half the way each time", ED_MODE_GRADIENT_LINEAR_PAINT, -1, 5, 0},
        {"Radial Paint, Strength -2: a quarter each time", ED_MODE_GRADIENT_RADIAL_PAINT, -2, 7.5f, 5},
        {"Linear Add: base plus nothing", ED_MODE_GRADIENT_LINEAR_ADD, 3, 10, 10},
        {"Radial Add: base plus nothing", ED_MODE_GRADIENT_RADIAL_ADD, 3, 10, 10},
    };
    for (const auto& c : cases) {
        set_heights([](int, int) { return 10.0f; });
        // -1 stands for no selected gradient, whose height then counts as 0: painting goes to 0
        // and adding changes nothing.
        ed_state.selected_gradient = -1;
        ed_state.mode = c.mode;
        ed_strength_slider.value = c.strength;
        ed_focus_slider.value = 1;
        brush_radius(4.0f);
        mouse_at(20, 40);
        ed_brush_step();
        EXPECT_FLOAT_EQ(g.h(20, 40), c.after_one) << c.what;
        // No commit comes between the two, so this belongs to the same stroke and continues from
        // the share already applied.
        ed_brush_step();
        EXPECT_FLOAT_EQ(g.h(20, 40), c.after_two) << c.what;
        EXPECT_EQ(g.h(30, 40), 10.0f) << c.what;
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
    }
}

// A selected gradient from (sx, sz) to (ex, ez) with a straight profile
// rising from 0 to `rise` over its first 40 ft.
void select_gradient(float sx, float sz, float ex, float ez, float rise)
{
    ed_gradient g{};
    g.start_x = sx;
    g.start_z = sz;
    g.end_x = ex;
    g.end_z = ez;
    // Nothing frees these two arrays here: they go with the record into ed_state.gradients, and
    // the caller clears that list through ed_gradient_free_all.
    truv_array_init(&g.points, sizeof(ed_profile_point));
    truv_array_init(&g.segment_types, 1);
    const ed_profile_point pts[] = {{0, 0}, {40, rise}};
    for (const ed_profile_point& p : pts) {
        truv_array_append(&g.points, &p);
        // One type is appended for each point, so the two arrays keep equal counts although two
        // points have a single segment between them.
        uint8_t type = ED_SEGMENT_LINE;
        truv_array_append(&g.segment_types, &type);
    }
    truv_array_append(&ed_state.gradients, &g);
    // The record was just appended, so it is the last one.
    ed_state.selected_gradient = ed_state.gradients.count - 1;
}

TEST_F(EdBrush, GradientPaintFollowsTheSelectedProfile)
{
    const struct {
        const char* what;
        int mode;
        float ex, ez;  // the gradient's end; it starts at (10, 32)
        // the height wanted at vertex (x, z) from a base of 6 ft
        float (*want)(int x, int z);
    } cases[] = {
        {"Linear Paint along +x", ED_MODE_GRADIENT_LINEAR_PAINT, 50, 32,
         [](int x, int) { return float(x - 10) * 0.5f; }},
        {"Linear Add along +x", ED_MODE_GRADIENT_LINEAR_ADD, 50, 32,
         [](int x, int) { return 6 + float(x - 10) * 0.5f; }},
        {"Radial Paint around the start", ED_MODE_GRADIENT_RADIAL_PAINT, 50, 32,
         [](int x, int z) { return std::hypot(float(x - 10), float(z - 32)) * 0.5f; }},
        {"ends that meet paint nothing", ED_MODE_GRADIENT_LINEAR_PAINT, 10, 32, [](int, int) { return 6.0f; }},
        {"ends that meet add nothing radially", ED_MODE_GRADIENT_RADIAL_ADD, 10, 32, [](int, int) { return 6.0f; }},
    };
    for (const auto& c : cases) {
        set_heights([](int, int) { return 6.0f; });
        ed_gradient_free_all();
        // The list is set up afresh after being freed, so the append in select_gradient has an
        // empty array to work on and each case has just its own gradient.
        truv_array_init(&ed_state.gradients, sizeof(ed_gradient));
        select_gradient(10, 32, c.ex, c.ez, 20);
        ed_state.mode = c.mode;
        // 2^0 = 1, so a single application goes the whole way to the wanted height.
        ed_strength_slider.value = 0;
        ed_focus_slider.value = 1;
        brush_radius(4.0f);
        float px, pz;
        mouse_at(30, 34, &px, &pz);
        ed_brush_step();
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        for (int j = 28; j <= 40; j++)
            for (int i = 24; i <= 36; i++) {
                float d = std::hypot(i - px, j - pz);
                // Vertices at the rim are skipped, since rounding could put them on either side.
                if (std::fabs(d - 4.0f) < 1e-3f)
                    continue;
                float want = d < 4.0f ? c.want(i, j) : 6.0f;
                ASSERT_NEAR(g.h(i, j), want, 1e-4f) << c.what << " at " << i << "," << j;
                ASSERT_TRUE(std::isfinite(g.h(i, j))) << c.what;
            }
    }
}

// --- Snap --------------------------------------------------------------------------

// The height at vertex (i, j) on the plane through three corners.
float plane_through(int i, int j, const int c[3][2], const float h[3])
{
    double ax = c[1][0] - c[0][0], az = c[1][1] - c[0][1], ah = h[1] - h[0];
    double bx = c[2][0] - c[0][0], bz = c[2][1] - c[0][1], bh = h[2] - h[0];
    // Twice the signed area of the triangle. It must not be zero, so the three corners may not lie
    // on one line; the halves of a square block never do.
    double det = ax * bz - az * bx;
    double px = i - c[0][0], pz = j - c[0][1];
    // Solves p = s * a + r * b for the two edges leaving the first corner. With corners (0, 0),
    // (2, 0) and (0, 2), det is 4 and the point (1, 1) gets s = r = 0.5, the mean of the other two
    // heights.
    double s = (px * bz - pz * bx) / det, r = (ax * pz - az * px) / det;
    return float(h[0] + s * ah + r * bh);
}

TEST_F(EdBrush, SnapTurnsTheBlockUnderTheMouseIntoTwoTriangles)
{
    const struct {
        const char* what;
        double strength;
        // The block's side in cells: 2^Strength rounded up to a power of two, and at least one
        // cell. Strength 1.5 gives 2.83 and so 4.
        int d;
        float x, z;
    } cases[] = {
        {"2^Strength below the cell: the cell itself", -5, 1, 20.5f, 30.5f},
        {"2^Strength equal to the cell", 0, 1, 21.5f, 30.5f},
        {"S = 2: blocks of 2", 1, 2, 20.5f, 30.5f},
        {"S = 2^1.5 rounds up to 4", 1.5, 4, 21.3f, 22.6f},
        {"S = 8, an odd block", 3, 8, 13, 3},
        {"S = 32 at the far corner: clamped", 5, 32, 63.7f, 63.7f},
    };
    for (const auto& c : cases) {
        set_heights(ed_test_hills);
        // A stroke in progress: the current heights are off the base.
        for (float& h : g.heights)
            h += 3.0f;
        ed_state.mode = ED_MODE_SNAP;
        ed_strength_slider.value = c.strength;
        float px, pz;
        mouse_at(c.x, c.z, &px, &pz);
        int version = t->height_version;
        ed_snap_step();
        int last = g.v() - 1;
        // The division rounds down to the block's low corner. The mouse near (21.3, 22.6) with d =
        // 4 gives (20, 20), block (5, 5), whose sum 10 is even.
        int xa = std::min((int(std::floor(px)) / c.d) * c.d, last), za = std::min((int(std::floor(pz)) / c.d) * c.d, last);
        int xb = std::min(xa + c.d, last), zb = std::min(za + c.d, last);
        bool even = ((xa / c.d + za / c.d) & 1) == 0;
        for (int j = 0; j < g.v(); j++)
            for (int i = 0; i < g.v(); i++) {
                if (i < xa || i > xb || j < za || j > zb) {
                    // Vertices outside the block keep the 3 ft of the running stroke, so Snap
                    // neither resets them to the base nor touches them otherwise.
                    ASSERT_EQ(g.h(i, j), base(i, j) + 3.0f) << c.what << " outside at " << i << "," << j;
                    continue;
                }
                int x1 = xa + c.d, z1 = za + c.d;
                float fx = float(i - xa), fz = float(j - za);
                int tri[3][2];
                if (even) {
                    // The even split runs from the low corner to the high one, and fz <= fx is the
                    // half beside the corner (x1, za). A vertex on the diagonal belongs to both
                    // halves and gets the same height from either.
                    if (fz <= fx)
                        tri[0][0] = x1, tri[0][1] = za, tri[1][0] = xa, tri[1][1] = za, tri[2][0] = x1, tri[2][1] = z1;
                    else
                        tri[0][0] = xa, tri[0][1] = z1, tri[1][0] = x1, tri[1][1] = z1, tri[2][0] = xa, tri[2][1] = za;
                } else {
                    // The odd split joins (x1, za) and (xa, z1), the line where fx + fz equals d;
                    // smaller sums lie toward the low corner.
                    if (fx + fz <= c.d)
                        tri[0][0] = xa, tri[0][1] = za, tri[1][0] = x1, tri[1][1] = za, tri[2][0] = xa, tri[2][1] = z1;
                    else
                        tri[0][0] = x1, tri[0][1] = z1, tri[1][0] = xa, tri[1][1] = z1, tri[2][0] = x1, tri[2][1] = za;
                }
                float hs[3];
                for (int k = 0; k < 3; k++)
                    hs[k] = base(tri[k][0], tri[k][1]);
                ASSERT_NEAR(g.h(i, j), plane_through(i, j, tri, hs), 1e-4f) << c.what << " at " << i << "," << j;
            }
        EXPECT_EQ(t->height_version, version + 1) << c.what;
        EXPECT_STREQ(ed_state.status, "Update needed!") << c.what;
        EXPECT_EQ(t->modified, 1) << c.what;
    }
}

// --- A frozen terrain ---------------------------------------------------------------

TEST_F(EdBrush, FrozenTerrainKeepsItsHeightsButIsRelitAndCounted)
{
    const struct {
        const char* what;
        int mode;
    } cases[] = {{"Raise", ED_MODE_RAISE}, {"Smooth", ED_MODE_SMOOTH}, {"Snap", ED_MODE_SNAP}};
    for (const auto& c : cases) {
        set_heights(ed_test_hills);
        // Marks the shading with a known value, so a vertex that still holds it afterwards was not
        // relit.
        std::fill(g.shading.begin(), g.shading.end(), ED_UNLIT);
        t->frozen = 1;
        t->modified = 0;
        ed_state.mode = c.mode;
        ed_focus_slider.value = 1;
        brush_radius(4.0f);
        mouse_at(32, 32);
        std::vector<float> before = heights_now();
        float lo = t->min_height, hi = t->max_height;
        int version = t->height_version;
        // Set by hand so that the text after the step must come from the step itself and not from
        // an earlier case.
        ed_state.status = "OK";
        if (c.mode == ED_MODE_SNAP)
            ed_snap_step();
        else
            ed_brush_step();
        ed_state.line_anchor_x = ed_state.line_anchor_z = -1;
        EXPECT_EQ(g.heights, before) << c.what;
        EXPECT_EQ(t->modified, 0) << c.what;
        EXPECT_EQ(t->min_height, lo) << c.what;
        EXPECT_EQ(t->max_height, hi) << c.what;
        // The application counts even on frozen ground, although heights, limits and the modified
        // flag stay as they were.
        EXPECT_EQ(t->height_version, version + 1) << c.what;
        EXPECT_STREQ(ed_state.status, "Update needed!") << c.what;
        EXPECT_EQ(ed_state.dirty, 1) << c.what;
        EXPECT_NE(g.shade(32, 32)[0], ED_UNLIT) << c.what << ": the box is relit";
        EXPECT_EQ(g.shade(50, 50)[0], ED_UNLIT) << c.what << ": nothing beyond it";
        // Lifts the freeze so the next case can set up its terrain on ordinary ground.
        t->frozen = 0;
    }
}

}  // namespace
