// Tyres against small in-memory terrains: the cells searched, the mesh they
// give, the deepest and first-hit searches, the normal correction, and the
// ground type's friction and rolling-resistance curves.
#include "bike/contact_geom.h"
#include "bike/contact_wheel.h"
#include "bike/rider.h"
#include "physics_fixture.h"
#include "terrain_fixture.h"
#include "track/terrain_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace {

// The ring and tube radii add up to about 1.1667 ft, the distance from the wheel centre to the
// lowest point of an upright tyre. Many of the positions and windows below are worked out from
// that sum.
const float R_FRONT = 0.8333333f;
const float R_TUBE = 0.3333333f;
const float AXLE_X[3] = {1, 0, 0};
const float INF = std::numeric_limits<float>::infinity();
// Written into output fields before a call, so that a field still holding it afterwards shows the
// call left it alone. It lies well away from the coordinates, depths and unit normals the cases
// give.
const float SENTINEL = 777.0f;

// Holds one int and seven floats, so on the usual platforms with four-byte ints and floats it has
// no padding. The sweep depends on that when it compares two of these with memcmp; a member of
// another size could bring in padding bytes that differ between equal results.
struct hit {
    int found;
    float point[3];
    float normal[3];
    float depth;
};

// The record starts filled with sentinels, so the caller can tell a miss that wrote nothing from a
// miss that left partial results. The radii default to the front wheel; the sweep passes its own.
hit deepest(const terrain* t, const float W[3], const float a[3], float R = R_FRONT, float r = R_TUBE)
{
    hit h = {0, {SENTINEL, SENTINEL, SENTINEL}, {SENTINEL, SENTINEL, SENTINEL}, SENTINEL};
    h.found = contact_torus_terrain_deepest(t, W, a, R, r, h.point, h.normal, &h.depth);
    return h;
}

hit first(const terrain* t, const float W[3], const float a[3], float R = R_FRONT, float r = R_TUBE)
{
    hit h = {0, {SENTINEL, SENTINEL, SENTINEL}, {SENTINEL, SENTINEL, SENTINEL}, SENTINEL};
    h.found = contact_torus_terrain_first(t, W, a, R, r, h.point, h.normal, &h.depth);
    return h;
}

// The searches as plain loops over every triangle of the window with the
// full (or, centre-out, the fast) kernel: what the searches must find bit
// for bit, whatever ground they pass by as out of reach.
hit plain_search(const terrain* t, const float W[3], const float a[3], float R, float r, bool first_hit)
{
    hit h = {0, {SENTINEL, SENTINEL, SENTINEL}, {SENTINEL, SENTINEL, SENTINEL}, SENTINEL};
    // Every input is checked before the window is asked for, so a NaN or infinite centre, axle or
    // radius counts as a plain miss with the sentinels left in place.
    for (float v : {W[0], W[1], W[2], a[0], a[1], a[2], R, r})
        if (!std::isfinite(v))
            return h;
    // The half-width R + r is the tyre's largest horizontal reach in any pose, so the window does
    // not depend on the axle.
    contact_window w = contact_search_window(t, W[0], W[2], R + r);
    int rows = w.j1 - w.j0 + 1, cols = w.i1 - w.i0 + 1;
    // Visits the n indices from the middle outward, the upper side first. For n = 5 the order is
    // 2, 3, 1, 4, 0; for n = 4 it is 1, 2, 0, 3. The first hit found depends on this order, so it
    // has to match the one the real search uses.
    auto centre_out = [](int n, int k) { return k % 2 == 0 ? (n - 1) / 2 - k / 2 : (n - 1) / 2 + 1 + (k - 1) / 2; };
    float best = 0;
    for (int kr = 0; kr < rows; kr++)
        for (int kc = 0; kc < cols; kc++) {
            // The first-hit variant walks rows and columns centre-out, while the deepest variant
            // goes from the low end up. Rows are the outer loop in both, which settles which
            // triangle is met first when depths tie.
            int j = first_hit ? w.j0 + centre_out(rows, kr) : w.j0 + kr;
            int i = first_hit ? w.i0 + centre_out(cols, kc) : w.i0 + kc;
            float tris[2][9];
            contact_cell_triangles(t, i, j, tris[0], tris[1]);
            for (const float* tri : tris) {
                float p[3], n[3];
                float d = first_hit ? contact_torus_triangle_fast(p, n, W, a, R, r, tri)
                                    : contact_torus_triangle(p, n, W, a, R, r, tri);
                // The strict comparison does three jobs: a depth of 0 is no hit, a NaN depth is
                // ignored, and of several equal depths the first one met is kept.
                if (d > best) {
                    best = d;
                    std::copy(p, p + 3, h.point);
                    std::copy(n, n + 3, h.normal);
                    if (first_hit) {
                        // The correction runs once, on the normal that is returned. Candidates are
                        // compared by depth alone, so correcting earlier would not change which
                        // one wins.
                        contact_normal_correct(h.normal);
                        h.found = 1;
                        h.depth = d;
                        return h;
                    }
                }
            }
        }
    if (best > 0) {
        contact_normal_correct(h.normal);
        h.found = 1;
        h.depth = best;
    } else {
        std::fill(h.point, h.point + 3, SENTINEL);
        std::fill(h.normal, h.normal + 3, SENTINEL);
    }
    return h;
}

// A miss must leave point, normal and depth all as they were; one overwritten component is enough
// to fail.
bool untouched(const hit& h)
{
    for (int k = 0; k < 3; k++)
        if (h.point[k] != SENTINEL || h.normal[k] != SENTINEL)
            return false;
    return h.depth == SENTINEL;
}

void expect_vec(const float got[3], double x, double y, double z, double tol, const char* what)
{
    EXPECT_NEAR(got[0], x, tol) << what << " x";
    EXPECT_NEAR(got[1], y, tol) << what << " y";
    EXPECT_NEAR(got[2], z, tol) << what << " z";
}

}  // namespace

TEST(ContactWheel, SearchWindowCoversTheTyreInWholeCells)
{
    test_terrain g;  // cells of 2 ft
    // A case with i1 < i0 expects an empty window. For such a case only emptiness along either
    // axis is checked, and its j values are not compared.
    struct window_case {
        const char* what;
        float x, z, h;
        int i0, i1, j0, j1;
    };
    // Worked for the wheel's reach: x runs from 5.3 - 1.1667 = 4.13 to 6.47, which in cells of 2
    // ft is 2.07 to 3.23, so columns 2 to 3. An upper end exactly on a grid line, as 3 + 1 = 4,
    // stays in the lower cell. Cells beyond the border keep their own numbers, even negative ones,
    // and are not clamped to the grid.
    const window_case cases[] = {
        {"inside one cell", 3, 3, 0.5f, 1, 1, 1, 1},
        {"reaching a grid line does not take the next cell", 3, 3, 1, 1, 1, 1, 1},
        {"just past it does", 3, 3, 1.01f, 0, 2, 0, 2},
        {"a wheel's reach", 5.3f, 6.7f, R_FRONT + R_TUBE, 2, 3, 2, 3},
        {"beyond the border", -5, 40, 1, -3, -3, 19, 20},
        {"far off", 2.5e6f, 0, 1, 0, -1, -1, 0},
        {"infinitely far", INF, 0, 1, 0, -1, 0, -1},
        {"not a number", std::nanf(""), 0, 1, 0, -1, 0, -1},
        {"a radius that is not a number", 0, 0, std::nanf(""), 0, -1, 0, -1},
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE(c.what);
        contact_window w = contact_search_window(g.t.get(), c.x, c.z, c.h);
        // An empty window has no single form, so the test accepts a reversed range in either axis
        // instead of fixed numbers.
        if (c.i1 < c.i0) {
            EXPECT_TRUE(w.i1 < w.i0 || w.j1 < w.j0) << "no cells";
            continue;
        }
        EXPECT_EQ(w.i0, c.i0);
        EXPECT_EQ(w.i1, c.i1);
        EXPECT_EQ(w.j0, c.j0);
        EXPECT_EQ(w.j1, c.j1);
    }
    // A half-width of 1e7 ft would span ten million cells along each axis. The cap of 256 bounds
    // the work of the searches that loop over the window.
    contact_window wide = contact_search_window(g.t.get(), 0, 0, 1e7f);
    EXPECT_EQ(wide.i1 - wide.i0 + 1, 256) << "a broken radius is cut short";
    EXPECT_EQ(wide.j1 - wide.j0 + 1, 256);
}

TEST(ContactWheel, GroundWhollyBelowAShapeIsPassedBy)
{
    test_terrain g;  // cells of 2 ft, flat at 0
    // Vertex (4, 4) lies at x = z = 8, the far corner of cell (3, 3). That cell's window therefore
    // has a highest point of 1 ft, while cell (1, 1) stays flat at 0.
    g.set(4, 4, 1.0f);
    const contact_window w = contact_search_window(g.t.get(), 3, 3, 0.5f);       // cell (1, 1)
    const contact_window w_bump = contact_search_window(g.t.get(), 7, 7, 0.5f);  // cell (3, 3), a corner at 1 ft
    struct below_case {
        const char* what;
        contact_window w;
        float bottom;
        bool below;
    };
    // The answer may be true only when the whole window is clearly below, since a true lets a
    // search skip the ground. Doubtful cases, such as a gap of 1/128 ft or a NaN bottom, must come
    // out false so that the full test still runs.
    const below_case cases[] = {
        {"half a foot over flat ground", w, 0.5f, true},
        {"within the rounding margin", w, 1.0f / 128, false},
        {"touching", w, 0.0f, false},
        {"a bottom that is not a number", w, std::nanf(""), false},
        {"a raised corner of the window", w_bump, 0.5f, false},
        {"over the raised corner", w_bump, 1.5f, true},
    };
    for (const below_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(contact_window_below(g.t.get(), c.w, c.bottom), c.below);
    }
    const float tri[9] = {0, 0.1f, 0, 0, 0.2f, 2, 2, 0.3f, 0};
    EXPECT_TRUE(contact_triangle_below(tri, 0.5f));
    // The highest corner is at 0.3 ft, so a bottom at just that height is touching and not clear.
    EXPECT_FALSE(contact_triangle_below(tri, 0.3f));
    EXPECT_FALSE(contact_triangle_below(tri, std::nanf("")));
    const float W[3] = {3, 2.5f, 3};
    // With the centre at 2.5 ft this gives 2.5 - 0.8333 - 0.3333 = 1.3333 ft. No axle is passed,
    // so the value has to be a lower bound for every pose of the wheel, reached when it stands
    // upright.
    EXPECT_FLOAT_EQ(contact_torus_bottom(W, R_FRONT, R_TUBE), 2.5f - R_FRONT - R_TUBE);
    // A negative tube radius counts as 0. Subtracting -1 would raise the bottom by a foot, above
    // the ring itself, and ground within reach could then be skipped.
    EXPECT_FLOAT_EQ(contact_torus_bottom(W, R_FRONT, -1), 2.5f - R_FRONT) << "a tube of no size";

    // A box around two squares covers both their windows.
    contact_window a = contact_search_window(g.t.get(), 3, 3, 0.5f), b = contact_search_window(g.t.get(), 9.5f, 5, 1);
    // The squares reach over x 2.5 to 3.5 and z 2.5 to 3.5, and over x 8.5 to 10.5 and z 4 to 6.
    // The box takes the smallest and largest of these, so one window can serve both shapes.
    contact_window box = contact_search_box(g.t.get(), 2.5f, 2.5f, 10.5f, 6);
    for (const contact_window& one : {a, b}) {
        EXPECT_LE(box.i0, one.i0);
        EXPECT_GE(box.i1, one.i1);
        EXPECT_LE(box.j0, one.j0);
        EXPECT_GE(box.j1, one.j1);
    }
}

TEST(ContactWheel, CellTrianglesAreTheQueriedSurface)
{
    // Every triangle the contacts see is wound upward and lies in the
    // surface that terrain_height_at reports, in and around the grid.
    test_terrain g(1);
    // The seed is fixed, so the heights are the same in each run and a failing cell can be found
    // again.
    std::mt19937 rng(7);
    for (float& h : g.heights)
        h = std::uniform_real_distribution<float>(-3, 3)(rng);
    // The grid has V - 1 cells a side, numbered 0 to V - 2. The loops therefore also cover two
    // cells beyond the border on each side, where the ground carries on from the border heights.
    for (int j = -2; j < g.V + 1; j++) {
        for (int i = -2; i < g.V + 1; i++) {
            float tris[2][9];
            contact_cell_triangles(g.t.get(), i, j, tris[0], tris[1]);
            for (int k = 0; k < 2; k++) {
                SCOPED_TRACE(testing::Message() << "cell " << i << " " << j << " triangle " << k);
                const float* v = tris[k];
                double e1x = v[3] - v[0], e1z = v[5] - v[2], e2x = v[6] - v[0], e2z = v[8] - v[2];
                // This is the y component of the cross product of the two edges from the first
                // corner. A positive value means the triangle's normal points up; swapping two
                // corners would flip the sign.
                EXPECT_GT(e1z * e2x - e1x * e2z, 0.0) << "wound upward";
                float cx = (v[0] + v[3] + v[6]) / 3, cz = (v[2] + v[5] + v[8]) / 3;
                float cy = (v[1] + v[4] + v[7]) / 3;
                // The centroid lies strictly inside the triangle, away from the cell's edges and
                // its diagonal. If the two functions split the cell along different diagonals, the
                // heights here would in general disagree.
                EXPECT_NEAR(terrain_height_at(g.t.get(), cx, cz), cy, 1e-4);
            }
        }
    }
    // Cell (0, 0) splits from (0, 0) to (1, 1), cell (1, 0) from (2, 0) to
    // (1, 1).
    float a[9], b[9];
    contact_cell_triangles(g.t.get(), 0, 0, a, b);
    // With five vertices to a row, heights[5] is vertex (0, 1) and heights[6] is vertex (1, 1).
    // The order of the corners is checked as well as the set, and exactly, because the heights
    // must come through unchanged.
    const float even_first[9] = {0, g.heights[0], 0, 0, g.heights[5], 2, 2, g.heights[6], 2};
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(a[k], even_first[k]) << k;
    contact_cell_triangles(g.t.get(), 1, 0, a, b);
    // The odd cell uses the other diagonal. Its second triangle starts at vertex (2, 1), which is
    // heights[1 * 5 + 2] = heights[7] at x = 4, z = 2.
    const float odd_second[9] = {4, g.heights[7], 2, 4, g.heights[2], 0, 2, g.heights[6], 2};
    for (int k = 0; k < 9; k++)
        EXPECT_EQ(b[k], odd_second[k]) << k;
}

TEST(ContactWheel, NormalCorrection)
{
    struct normal_case {
        const char* what;
        float in[3];
        double out[3];
    };
    const double third = 1.0 / std::sqrt(3.0);
    // Only normals with a negative y are reshaped. (0.3, -2, 0.4) loses its y and the rest, of
    // length 0.5, scales to (0.6, 0, 0.8). If the squared horizontal part is under 1/1024 the
    // result is straight up: 0.03 squared is 0.0009, just under, while 1/32 squared is exactly on
    // the limit and is flattened. The last case has y = 0, so its tiny length does not matter.
    const normal_case cases[] = {
        {"up, any length", {0, 5, 0}, {0, 1, 0}},
        {"slanted upward: only normalised", {1, 1, -1}, {third, third, -third}},
        {"downward and sideways: flattened", {0.3f, -2, 0.4f}, {0.6, 0, 0.8}},
        {"downward, horizontal part just at 1/1024", {1.0f / 32, -1, 0}, {1, 0, 0}},
        {"almost straight down: up", {0.03f, -1, 0}, {0, 1, 0}},
        {"exactly down: up", {0, -1, 0}, {0, 1, 0}},
        {"horizontal stays horizontal", {0, 0, -0.001f}, {0, 0, -1}},
    };
    for (const normal_case& c : cases) {
        SCOPED_TRACE(c.what);
        float n[3] = {c.in[0], c.in[1], c.in[2]};
        contact_normal_correct(n);
        expect_vec(n, c.out[0], c.out[1], c.out[2], 1e-6, "normal");
    }
}

TEST(ContactWheel, DeepestSearchOnFlatGround)
{
    const float ground = 1.5f;
    test_terrain g(3, 2.0f, ground);
    struct flat_case {
        const char* what;
        float W[3];
        int found;
        double depth;
        double point[3];
    };
    // 1.5 + 1.1667 = 2.6667 ft. Lowering the centre by some amount from here gives exactly that
    // depth on flat ground, with the contact point at the tyre's lowest point and not on the
    // ground surface.
    const float rest = ground + R_FRONT + R_TUBE;  // the tyre just touching
    // In the case sunk past the tube the centre is at 2.2333 ft, so the ring itself bottoms out at
    // 1.4, which is 0.1 under the ground. The depth must go on growing past the tube radius, to
    // 0.4333, and the normal must still point up although the ring has crossed the surface.
    const flat_case cases[] = {
        {"tube sunk 0.01 ft", {5.3f, rest - 0.01f, 6.7f}, 1, 0.01, {5.3, ground - 0.01, 6.7}},
        {"clear of the ground", {5.3f, rest + 0.01f, 6.7f}, 0, 0, {0, 0, 0}},
        {"sunk past the tube",
         {5.3f, ground + R_FRONT - 0.1f, 6.7f},
         1,
         R_TUBE + 0.1,
         {5.3, ground - 0.1 - R_TUBE, 6.7}},
        {"beyond the border, on the border height", {-7.3f, rest - 0.02f, 40.6f}, 1, 0.02, {-7.3, ground - 0.02, 40.6}},
    };
    for (const flat_case& c : cases) {
        SCOPED_TRACE(c.what);
        hit h = deepest(g.t.get(), c.W, AXLE_X);
        ASSERT_EQ(h.found, c.found);
        if (!c.found) {
            EXPECT_TRUE(untouched(h));
            continue;
        }
        EXPECT_NEAR(h.depth, c.depth, 2e-5);
        expect_vec(h.normal, 0, 1, 0, 1e-6, "normal");
        expect_vec(h.point, c.point[0], c.point[1], c.point[2], 2e-5, "point");
    }
}

TEST(ContactWheel, DeepestSearchFollowsTheBorderSlopeOutward)
{
    // The border column rises along z; beyond x = 0 the ground keeps that
    // profile, so a wheel off the grid leans on a slope in z alone.
    test_terrain g(3);
    // Only column 0 is raised, by 0.5 ft for each 2 ft cell, and the rest of the grid stays at 0.
    // The wheel at x = -6 reaches no further than about -4.83, so it sees only ground carried
    // outward from that column.
    for (int j = 0; j < g.V; j++)
        g.set(0, j, 0.5f * j);
    const float W[3] = {-6, 0, 9};  // over the profile's z = 9: height 2.25
    float R = R_FRONT, r = R_TUBE;
    const float axle[3] = {0, 0, 1};  // rolling along x, square to the slope
    // Slope 0.25 ft per ft in z: unit normal (0, 1, -0.25) / |..|; the ring's
    // lowest point toward the slope sits R along the normal's in-plane part.
    const double nl = std::sqrt(1 + 0.0625);
    double ny = 1 / nl, nz = -0.25 / nl;
    // The height is chosen by treating the torus as if it could lean fully toward the slope, which
    // puts the centre at about 3.401 ft. As the ring is held in the plane z = 9 the real depth is
    // smaller than 0.05.
    float W2[3] = {W[0], float(2.25 + (R + r - 0.05) / ny), W[2]};
    hit h = deepest(g.t.get(), W2, axle);
    ASSERT_EQ(h.found, 1);
    // The wheel's plane is z = 9, so its lowest point is straight below W
    // and its gap to the sloped plane is measured along the normal.
    double low_y = W2[1] - R;
    // Traced: the ring's lowest point is at 2.568, so 0.318 over the ground and 0.318 * 0.970 =
    // 0.308 along the normal. That leaves a depth of 0.333 - 0.308 = 0.025 ft.
    double gap = (low_y - 2.25) * ny;
    EXPECT_NEAR(h.depth, r - gap, 1e-4);
    expect_vec(h.normal, 0, ny, nz, 1e-5, "normal");
}

TEST(ContactWheel, EqualDepthsGoToTheFirstTriangleMet)
{
    // A valley along z at x = 4 whose two sides mirror each other, and the
    // wheel rolling along its floor: both sides' triangles reach exactly the
    // same depth, with normals leaning opposite ways. The first row, then
    // the first column, then the first triangle of a cell supplies it.
    test_terrain g(3);
    for (int j = 0; j < g.V; j++)
        for (int i = 0; i < g.V; i++)
            g.set(i, j, 0.5f * std::fabs(float(i - 2)));
    // The centre is right over the valley floor at x = 4 and the window takes columns 1 and 2, one
    // on each side. Moving x off 4 would break the mirror and with it the tie.
    const float W[3] = {4, 0.8f, 5};
    hit h = deepest(g.t.get(), W, AXLE_X);
    ASSERT_EQ(h.found, 1);

    // Which triangles reach that depth, in search order.
    contact_window w = contact_search_window(g.t.get(), W[0], W[2], R_FRONT + R_TUBE);
    int hits = 0;
    float first_normal[3] = {0, 0, 0};
    for (int j = w.j0; j <= w.j1; j++)
        for (int i = w.i0; i <= w.i1; i++) {
            float tris[2][9];
            contact_cell_triangles(g.t.get(), i, j, tris[0], tris[1]);
            for (const float* tri : tris) {
                float p[3], n[3];
                // Exact equality is intended: the search must return the very float that the full
                // kernel gives for one of these triangles, so no tolerance is needed to find the
                // ones that tie.
                if (contact_torus_triangle(p, n, W, AXLE_X, R_FRONT, R_TUBE, tri) == h.depth) {
                    if (hits++ == 0)
                        for (int k = 0; k < 3; k++)
                            first_normal[k] = n[k];
                }
            }
        }
    // With a single triangle at the greatest depth the order of the search would not be tested at
    // all.
    ASSERT_GE(hits, 2) << "the set-up must tie";
    // The search corrects the normal it returns, while the kernel's is raw, so the same correction
    // is needed before the two can be compared exactly.
    contact_normal_correct(first_normal);
    EXPECT_EQ(h.normal[0], first_normal[0]);
    EXPECT_EQ(h.normal[1], first_normal[1]);
    EXPECT_EQ(h.normal[2], first_normal[2]);
    EXPECT_NE(h.normal[0], 0.0f) << "a side's normal, not the floor's";
}

TEST(ContactWheel, FirstHitStopsAtTheCentreDeepestLooksFurther)
{
    // Half-foot cells: the wheel's window is 5 x 5. The tyre rests 0.01 ft
    // deep on flat ground in the centre cell, and a spike two rows toward
    // the window's low end cuts through the ring further out.
    test_terrain g(4, 0.5f);
    const float W[3] = {5.3f, R_FRONT + R_TUBE - 0.01f, 6.7f};
    // Vertex (10, 12) is at x = 5, z = 6. It raises corners of rows 11 and 12 only, while the tyre
    // rests in row 13, the middle of rows 11 to 15, so the centre cell stays flat and still gives
    // the 0.01 ft contact.
    g.set(10, 12, 3.0f);
    hit d = deepest(g.t.get(), W, AXLE_X);
    hit f = first(g.t.get(), W, AXLE_X);
    ASSERT_EQ(d.found, 1);
    ASSERT_EQ(f.found, 1);
    EXPECT_NEAR(f.depth, 0.01, 2e-5) << "the centre cell is visited first";
    expect_vec(f.normal, 0, 1, 0, 1e-6, "first-hit normal");
    EXPECT_GT(d.depth, 0.2f) << "the spike cuts deeper";

    // Without the spike both searches agree on the resting contact.
    g.set(10, 12, 0.0f);
    d = deepest(g.t.get(), W, AXLE_X);
    f = first(g.t.get(), W, AXLE_X);
    ASSERT_EQ(d.found, 1);
    ASSERT_EQ(f.found, 1);
    // The two searches use different kernels, yet on this plain contact they must agree to the
    // last bit.
    EXPECT_EQ(d.depth, f.depth);
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(d.point[k], f.point[k]);
        EXPECT_EQ(d.normal[k], f.normal[k]);
    }

    // A wheel lying flat on the ground touches nothing in either search.
    const float up[3] = {0, 1, 0};
    EXPECT_EQ(deepest(g.t.get(), W, up).found, 0);
    EXPECT_EQ(first(g.t.get(), W, up).found, 0);
}

TEST(ContactWheel, TileTypeUnderTheContact)
{
    test_terrain g(1);  // 2 x 2 tiles of 4 ft
    g.tiles = {3, 5, 7, 9};
    // The terrain only points at the vector's storage, so this has to follow the assignment, which
    // may move that storage. The vector must then keep its size while the terrain is in use.
    g.t->tilemap = g.tiles.data();
    struct tile_case {
        const char* what;
        float x, z;
        int type;
    };
    // Tiles are stored row by row along z, so (1, 5) is row 1, column 0, entry 2, which is 7.
    // Places off the grid take the nearest border tile, and a NaN coordinate takes index 0 on its
    // own axis: with z = 5 that is again 7.
    const tile_case cases[] = {
        {"first tile", 1, 1, 3},           {"second column", 5, 1, 5},
        {"second row", 1, 5, 7},           {"on the tile border", 4, 4, 9},
        {"off the grid, low", -10, -3, 3}, {"off the grid, high", 100, 2, 5},
        {"infinitely far", INF, INF, 9},   {"not a number", std::nanf(""), 5, 7},
    };
    for (const tile_case& c : cases) {
        SCOPED_TRACE(c.what);
        const float p[3] = {c.x, 0, c.z};
        EXPECT_EQ(contact_tile_type(g.t.get(), p), c.type);
    }
}

TEST(ContactWheel, FrictionCurveIsLinearInSquaredSpeed)
{
    test_terrain g;
    // Type 1: keys 2, 4, 6 (then 0) with values 1.0, 0.8, 0.5. Type 2: all
    // eight keys used. Type 3: an empty curve.
    const float k1[8] = {2, 4, 6, 0, 9, 9, 9, 9}, m1[8] = {1.0f, 0.8f, 0.5f, 0.1f, 7, 7, 7, 7};
    const float k2[8] = {1, 2, 3, 4, 5, 6, 7, 8}, m2[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float k3[8] = {0, 1, 2, 3, 4, 5, 6, 7}, m3[8] = {0.7f, 9, 9, 9, 9, 9, 9, 9};
    for (int k = 0; k < 8; k++) {
        g.t->friction_speed[1][k] = k1[k], g.t->friction_mu[1][k] = m1[k];
        g.t->friction_speed[2][k] = k2[k], g.t->friction_mu[2][k] = m2[k];
        g.t->friction_speed[3][k] = k3[k], g.t->friction_mu[3][k] = m3[k];
    }
    struct friction_case {
        const char* what;
        int type;
        float speed;
        double mu;
    };
    // At a squared speed of 10, between the keys 2 and 4, the fraction is (10 - 4) / (16 - 4) =
    // 0.5 and the value is 0.9. Interpolating in plain speed would give 0.884. A NaN speed has to
    // give the curve's last value and not a NaN.
    const friction_case cases[] = {
        {"standing", 1, 0, 1.0},
        {"below the first key", 1, 1.5f, 1.0},
        {"at the first key: that key's value", 1, 2, 1.0},
        {"between keys, linear in speed squared", 1, std::sqrt(10.0f), 1.0 + (10 - 4) / 12.0 * (0.8 - 1.0)},
        {"at a middle key", 1, 4, 0.8},
        {"between the last two keys", 1, 5, 0.8 + (25 - 16) / 20.0 * (0.5 - 0.8)},
        {"at the last key before the 0", 1, 6, 0.5},
        {"past the 0 key", 1, 50, 0.5},
        {"past the eighth key", 2, 100, 8},
        {"between the seventh and eighth", 2, 7.5f, 7 + (56.25 - 49) / 15.0},
        {"empty curve", 3, 3, 0.7},
        {"speed not a number", 1, std::nanf(""), 0.5},
    };
    for (const friction_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The function takes the squared speed, while the table above lists plain speeds.
        EXPECT_NEAR(contact_friction(g.t.get(), c.type, c.speed * c.speed), c.mu, 1e-6);
    }
}

TEST(ContactWheel, RollingResistanceCurveIsLinearInSpeed)
{
    test_terrain g;
    const float keys[8] = {1, 3, 0, 0, 0, 0, 0, 0};
    // The pair (99, 99) sits behind the 0 key and must never take part, not even for speeds far
    // beyond 3 ft/s.
    const float pairs[8][2] = {{10, 100}, {20, 300}, {99, 99}};
    for (int k = 0; k < 8; k++) {
        g.t->roll_speed[4][k] = keys[k];
        g.t->roll_values[4][k][0] = pairs[k][0];
        g.t->roll_values[4][k][1] = pairs[k][1];
    }
    struct roll_case {
        const char* what;
        float speed;
        double lo, hi;
    };
    // At 2 ft/s, half-way between the keys 1 and 3, both values are half-way too: 15 and 200. A
    // lookup in squared speed, as used for friction, would put the fraction at 3/8 and give 13.75
    // and 175.
    const roll_case cases[] = {
        {"standing", 0, 10, 100},         {"below the first key", 0.5f, 10, 100},
        {"at the first key", 1, 10, 100}, {"half-way, linear in speed", 2, 15, 200},
        {"at the last key", 3, 20, 300},  {"past the 0 key", 40, 20, 300},
    };
    for (const roll_case& c : cases) {
        SCOPED_TRACE(c.what);
        float out[2];
        contact_rolling_resistance(g.t.get(), 4, c.speed, out);
        EXPECT_NEAR(out[0], c.lo, 1e-5);
        EXPECT_NEAR(out[1], c.hi, 1e-5);
    }
}

// Stiffness and damping grow with the cube of m, the sunk share of the tube. Half sunk gives 24000
// * 0.125 + 1000 = 4000 and 2300 * 0.125 + 200 = 487.5, so the ground stays soft for light
// contacts and hardens quickly near m = 1. A tube of radius 0 has no share to compute and counts
// as fully sunk.
TEST(ContactWheel, SofterWhenBarelyTouching)
{
    struct soft_case {
        const char* what;
        float depth, tube;
        double m, k, c;
    };
    const double m1 = 0.01 / R_TUBE;
    const soft_case cases[] = {
        {"sunk 0.01 ft", 0.01f, R_TUBE, m1, 24000 * m1 * m1 * m1 + 1000, 2300 * m1 * m1 * m1 + 200},
        {"sunk half the tube", 0.5f, 1, 0.5, 4000, 487.5},
        {"sunk by the whole tube", R_TUBE, R_TUBE, 1, 25000, 2500},
        {"sunk past the tube: capped", 0.9f, R_TUBE, 1, 25000, 2500},
        {"no tube at all", 0.1f, 0, 1, 25000, 2500},
    };
    for (const soft_case& c : cases) {
        SCOPED_TRACE(c.what);
        float m, k, damp;
        contact_wheel_softness(c.depth, c.tube, &m, &k, &damp);
        EXPECT_NEAR(m, c.m, 1e-6);
        EXPECT_NEAR(k, c.k, 1e-2);
        EXPECT_NEAR(damp, c.c, 1e-3);
        // At full depth the two results must be the exact end values and not merely close, because
        // a later joint test compares the ERP and CFM derived from them exactly.
        if (c.m == 1) {
            EXPECT_EQ(k, 25000.0f);
            EXPECT_EQ(damp, 2500.0f);
        }
    }
    // k dt = 25000 / 128 = 195.3125: CFM = 1 / 197.8125, ERP = 195.3125 / 197.8125.
    float erp, cfm;
    contact_soft_erp_cfm(25000, 2500, 1.0 / 128, &erp, &cfm);
    EXPECT_FLOAT_EQ(cfm, float(1 / (195.3125 + 2500)));
    EXPECT_FLOAT_EQ(erp, float(195.3125 / (195.3125 + 2500)));
    // The general rule is ERP = k dt / (k dt + c) and CFM = 1 / (k dt + c). Here k dt = 1000 / 128
    // = 7.8125, so the sum is 207.8125, the ERP about 0.0376 and the CFM about 0.0048.
    contact_soft_erp_cfm(1000, 200, 1.0 / 128, &erp, &cfm);
    EXPECT_FLOAT_EQ(cfm, float(1 / (7.8125 + 200)));
    EXPECT_FLOAT_EQ(erp, float(7.8125 / (7.8125 + 200)));
}

TEST(ContactWheel, FirstFrictionDirection)
{
    struct fdir_case {
        const char* what;
        float n[3], v[3], axle[3];
        int found;
        double out[3];
    };
    // The direction is the normalised n x v, or n x axle when the contact barely moves along the
    // ground. For the first case (0, 1, 0) x (3, 0, 0) = (0, 0, -3), which gives (0, 0, -1). The
    // order of the factors sets the sign. In the last case both products vanish, so there is no
    // direction to return.
    const fdir_case cases[] = {
        {"sliding sideways: across the slide", {0, 1, 0}, {3, 0, 0}, {1, 0, 0}, 1, {0, 0, -1}},
        {"rolling forward: across the rolling", {0, 1, 0}, {0, 0, -10}, {1, 0, 0}, 1, {-1, 0, 0}},
        {"at rest: along the rolling direction", {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, 1, {0, 0, -1}},
        {"barely moving counts as at rest", {0, 1, 0}, {0.01f, 0, 0.02f}, {0, 0, 2}, 1, {1, 0, 0}},
        {"moving along the normal: the axle decides", {0, 1, 0}, {0, -5, 0}, {1, 0, 0}, 1, {0, 0, -1}},
        {"still, normal along the axle: none", {1, 0, 0}, {0, 0, 0}, {1, 0, 0}, 0, {0, 0, 0}},
    };
    for (const fdir_case& c : cases) {
        SCOPED_TRACE(c.what);
        float out[3] = {SENTINEL, SENTINEL, SENTINEL};
        // A result of 0 must also leave the output as it was, since the caller then has to do
        // without a direction.
        ASSERT_EQ(contact_friction_direction(c.n, c.v, c.axle, out), c.found);
        if (c.found)
            expect_vec(out, c.out[0], c.out[1], c.out[2], 1e-6, "direction");
        else
            expect_vec(out, SENTINEL, SENTINEL, SENTINEL, 0, "untouched");
    }
}

TEST(ContactWheel, RollingResistanceForce)
{
    // Type 2: lo 10 and hi 50 up to 2 ft/s, 20 and 100 from 6 ft/s on.
    test_terrain g;
    const float keys[8] = {2, 6, 0, 0, 0, 0, 0, 0};
    const float pairs[2][2] = {{10, 50}, {20, 100}};
    for (int k = 0; k < 2; k++) {
        g.t->roll_speed[2][k] = keys[k];
        g.t->roll_values[2][k][0] = pairs[k][0];
        g.t->roll_values[2][k][1] = pairs[k][1];
    }
    const float up[3] = {0, 1, 0};
    struct roll_case {
        const char* what;
        float u[3];
        float m;
        double force[3];
    };
    // The size is lo + (hi - lo) * m, scaled by the speed while that is under 1 ft/s, and it
    // points against the motion. Half sunk gives 10 + 40 * 0.5 = 30. At (6, 0, 8) the speed is 10,
    // past the last key, so 20 is spread over the direction (0.6, 0, 0.8).
    const roll_case cases[] = {
        {"1 ft/s, just touching", {0, 0, -1}, 0, {0, 0, 10}},
        {"0.5 ft/s: half of it", {0, 0, -0.5f}, 0, {0, 0, 5}},
        {"sunk by the tube", {0, 0, -1}, 1, {0, 0, 50}},
        {"half sunk", {-1, 0, 0}, 0.5f, {30, 0, 0}},
        {"the part along the normal does not count", {0, -40, -1}, 0, {0, 0, 10}},
        {"fast: the curve's far end, of unit direction", {6, 0, 8}, 0, {-12, 0, -16}},
        {"at rest", {0, 0, 0}, 1, {0, 0, 0}},
    };
    for (const roll_case& c : cases) {
        SCOPED_TRACE(c.what);
        float f[3];
        contact_rolling_force(g.t.get(), 2, c.u, up, c.m, f);
        expect_vec(f, c.force[0], c.force[1], c.force[2], 1e-4, "force");
    }
    // On a slope only the motion along the ground is resisted.
    const float n[3] = {0.6f, 0.8f, 0};
    const float u[3] = {0, 5, 0};  // 3 ft/s down the slope once the normal part is gone
    float f[3];
    // The normal part of u is 5 * 0.8 = 4, and taking 4n away leaves (-2.4, 1.8, 0), of length 3.
    // The force is 12.5 against that direction, which is (10, -7.5, 0).
    contact_rolling_force(g.t.get(), 2, u, n, 0, f);
    const double lo = 10 + (3 - 2) / 4.0 * 10;  // 12.5 at 3 ft/s
    expect_vec(f, lo * 0.8, -lo * 0.6, 0, 1e-4, "force along the slope");
}

TEST(ContactWheel, SweepOverRoughTerrainStaysFinite)
{
    // Rough ground with cliffs, wheels in any pose (also off the grid, flat
    // on the ground, without an axle, at non-finite places): never a NaN,
    // normals of unit length that never point down, the cheap search never
    // finds more than the thorough one, and both find what the plain loops
    // over every triangle find.
    test_terrain g(2, 1.0f);
    // The seed is fixed so that a failure can be repeated from the round and iteration in its
    // trace. The standard leaves the distributions' exact output to the library, so another
    // standard library may give another sweep.
    std::mt19937 rng(20261219u);
    auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    int hits = 0;
    for (int round = 0; round < 20; round++) {
        // About one vertex in five may be up to 4 ft high or low, and the others stay within half
        // a foot. That makes steep cliffs next to nearly flat ground.
        for (float& h : g.heights)
            h = pick(5) == 0 ? uni(-4, 4) : uni(-0.5f, 0.5f);
        for (int iter = 0; iter < 500; iter++) {
            float W[3] = {uni(-3, 12), uni(-2, 3), uni(-3, 12)};
            float a[3] = {uni(-1, 1), uni(-1, 1), uni(-1, 1)};
            // Five of the twelve values choose a special pose and the other seven leave the random
            // one, so more than half of the wheels stay ordinary.
            switch (pick(12)) {
            case 0: a[0] = a[2] = 0; break;         // lying flat
            case 1: a[0] = a[1] = a[2] = 0; break;  // no axle
            case 2: W[pick(3)] = std::nanf(""); break;
            // The value -1e30 is finite and so gets past a check for finite input, but it lies far
            // beyond any cell number an int can hold.
            case 3: W[pick(3)] = pick(2) ? INF : -1e30f; break;
            // Whole coordinates fall on the lines of the 1 ft grid, where a wheel lies evenly over
            // several cells and ties or lost edges are most likely.
            case 4: W[0] = std::round(W[0]), W[2] = std::round(W[2]); break;  // on grid lines
            default: break;
            }
            float R = uni(0.3f, 1.2f), r = uni(0.05f, 0.5f);
            SCOPED_TRACE(testing::Message() << "round " << round << " iteration " << iter << " W " << W[0] << " "
                                            << W[1] << " " << W[2] << " a " << a[0] << " " << a[1] << " " << a[2]);
            hit d = deepest(g.t.get(), W, a, R, r);
            hit f = first(g.t.get(), W, a, R, r);
            hit plain_d = plain_search(g.t.get(), W, a, R, r, false),
                plain_f = plain_search(g.t.get(), W, a, R, r, true);
            // Comparing bytes covers the found flag, all the floats and the sentinels of a miss at
            // once. It is stricter than ==: a 0.0 against a -0.0 would also fail.
            ASSERT_EQ(std::memcmp(&d, &plain_d, sizeof d), 0) << "deepest";
            ASSERT_EQ(std::memcmp(&f, &plain_f, sizeof f), 0) << "first hit";
            if (f.found) {
                ASSERT_TRUE(d.found) << "a first hit is also a hit for the deepest search";
            }
            for (const hit* h : {&d, &f}) {
                if (!h->found) {
                    ASSERT_TRUE(untouched(*h));
                    continue;
                }
                ASSERT_TRUE(std::isfinite(h->depth));
                ASSERT_GT(h->depth, 0.0f);
                // Twice the ring radius plus the tube radius is the bound on how far the wheel may
                // be sunk; the small extra allows for float rounding.
                ASSERT_LE(h->depth, r + 2 * R + 1e-4f);
                double len = 0;
                for (int k = 0; k < 3; k++) {
                    ASSERT_TRUE(std::isfinite(h->point[k]));
                    ASSERT_TRUE(std::isfinite(h->normal[k]));
                    len += double(h->normal[k]) * h->normal[k];
                }
                ASSERT_NEAR(len, 1.0, 1e-5);
                ASSERT_GE(h->normal[1], 0.0f);
            }
            if (f.found) {
                hits++;
                ASSERT_GE(d.depth, f.depth);
            }
        }
    }
    // Most checks above apply only to hits. Without this floor a search that never found anything
    // could pass the whole sweep, as the plain search may miss along with it.
    EXPECT_GT(hits, 1000) << "the sweep must reach its contacts";
}

// ---- a wheel body in the physics world -------------------------------------

namespace {

// One wheel body over flat ground at 1.5 ft of tile type 0: no friction
// curve (mu 1.1 at any speed) and a rolling-resistance curve of (5, 50) up
// to 2 ft/s and (10, 90) from 6 ft/s on.
struct wheel_rig {
    test_terrain g{3, 2.0f, 1.5f};
    wheel_contact wc{};
    const float rest = 1.5f + R_FRONT + R_TUBE;

    wheel_rig()
    {
        // This sets only the value that goes with the first key. With that key at 0 the curve is
        // empty, and the lookup gives 1.1 at any speed.
        g.t->friction_mu[0][0] = 1.1f;
        const float keys[8] = {2, 6, 0, 0, 0, 0, 0, 0};
        g.t->roll_speed[0][0] = keys[0];
        g.t->roll_speed[0][1] = keys[1];
        g.t->roll_values[0][0][0] = 5, g.t->roll_values[0][0][1] = 50;
        g.t->roll_values[0][1][0] = 10, g.t->roll_values[0][1][1] = 90;
        wc.body = dBodyCreate(physics_world);
        dMass m;
        dMassSetSphereTotal(&m, 20, 1);
        dBodySetMass(wc.body, &m);
        wc.axle[0] = 1;
        wc.ring_radius = R_FRONT;
        wc.tube_radius = R_TUBE;
        // Sentinels rather than zeros, because a zero velocity or depth is a result some tests
        // expect and would not show whether the field had been written.
        for (int k = 0; k < 3; k++)
            wc.point[k] = wc.point_velocity[k] = wc.normal[k] = SENTINEL;
        wc.depth = SENTINEL;
        // Each rig starts at rest, sunk 0.01 ft, so that m = 0.01 / 0.3333 = 0.03 unless a test
        // moves the wheel.
        place(5.3f, rest - 0.01f, 6.7f);
    }
    ~wheel_rig()
    {
        // The joint group outlives the rig, and a contact joint holds a pointer to the feedback
        // record inside wc. The joints must go before the body and the record do, or a later world
        // step would write through a dangling pointer.
        dJointGroupEmpty(contact_joint_group);
        dBodyDestroy(wc.body);
    }
    void place(float x, float y, float z) { dBodySetPosition(wc.body, x, y, z); }
    void moving(float vx, float vy, float vz) { dBodySetLinearVel(wc.body, vx, vy, vz); }
    // Works out the joint's parameters again from what the last contact left in wc, so that tests
    // can look at them. Call it after contact_wheel_terrain, or after filling wc by hand, and with
    // the same grip if the friction is to match.
    dContact params(float grip = 1)
    {
        dVector3 a;
        // Only the body's rotation is applied, as the axle is a direction and not a place.
        dBodyVectorToWorld(wc.body, wc.axle[0], wc.axle[1], wc.axle[2], a);
        const float axle[3] = {float(a[0]), float(a[1]), float(a[2])};
        dContact c;
        float m;
        contact_wheel_joint_params(g.t.get(), &wc, axle, grip, 1.0 / 128, &c, &m);
        return c;
    }
    // ODE clears the force accumulator at the end of a world step, so this shows the rolling
    // resistance only between the contact call and the next step.
    const dReal* force() { return dBodyGetForce(wc.body); }
};

void expect_softness(const dContact& c, double depth, const char* what)
{
    double m = std::fmin(depth / R_TUBE, 1.0);
    double k = 24000 * m * m * m + 1000, damp = 2300 * m * m * m + 200;
    double kdt = k / 128;
    // The tolerance is one part in ten thousand of the expected CFM. A fixed one would have to be
    // tiny, as the value itself is well below 0.01.
    EXPECT_NEAR(c.surface.soft_cfm, 1 / (kdt + damp), 1e-4 / (kdt + damp)) << what;
    EXPECT_NEAR(c.surface.soft_erp, kdt / (kdt + damp), 1e-4) << what;
}

}  // namespace

TEST(ContactWheelJoint, TyreSunkOnFlatGroundGetsOneSoftJoint)
{
    wheel_rig rig;
    ASSERT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 1), 1);
    EXPECT_NEAR(rig.wc.depth, 0.01, 2e-5);
    expect_vec(rig.wc.normal, 0, 1, 0, 1e-6, "normal");
    expect_vec(rig.wc.point, 5.3, 1.5 - 0.01, 6.7, 2e-5, "the tyre's lowest point");
    expect_vec(rig.wc.point_velocity, 0, 0, 0, 0, "point velocity");

    ASSERT_EQ(dBodyGetNumJoints(rig.wc.body), 1);
    dJointID j = dBodyGetJoint(rig.wc.body, 0);
    EXPECT_EQ(dJointGetType(j), dJointTypeContact);
    EXPECT_EQ(dJointGetBody(j, 0), rig.wc.body);
    EXPECT_EQ(dJointGetBody(j, 1), nullptr) << "against the static world";
    EXPECT_EQ(dJointGetFeedback(j), &rig.wc.feedback);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(rig.force()[k], 0.0) << "no rolling resistance at rest";

    // At rest the first friction direction runs along the rolling direction.
    dContact c = rig.params();
    // The FDir1 bit tells ODE to use fdir1. Without it ODE picks its own friction directions and
    // ignores the vector.
    EXPECT_EQ(c.surface.mode, 0x3018 | dContactFDir1);
    EXPECT_NEAR(c.surface.mu, 1.1, 1e-6);
    expect_softness(c, rig.wc.depth, "m = 0.01 / r");
    EXPECT_NEAR(c.fdir1[0], 0, 1e-6);
    EXPECT_NEAR(c.fdir1[2], -1, 1e-6);
    EXPECT_EQ(c.geom.depth, dReal(rig.wc.depth));
    EXPECT_EQ(c.geom.normal[1], 1.0);

    // The world step pushes the wheel up through the feedback record.
    dWorldStep(physics_world, 1.0 / 128);
    // ODE fills the feedback record during the step, so it holds nothing of this contact until
    // dWorldStep has run. The record f1 is the force on the joint's first body, here the wheel.
    EXPECT_GT(rig.wc.feedback.f1[1], 0.0);
}

TEST(ContactWheelJoint, ClearOfTheGroundOnlyClearsTheDepth)
{
    wheel_rig rig;
    rig.place(5.3f, rig.rest + 0.01f, 6.7f);
    // The wheel is moving on purpose: if rolling resistance were applied without a contact, the
    // force check below would see it.
    rig.moving(0, 0, -5);
    EXPECT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 1), 0);
    // A depth of 0 is what marks the wheel as clear. The point, normal and velocity keep their old
    // values, so they may be read only when the depth is positive.
    EXPECT_EQ(rig.wc.depth, 0.0f);
    expect_vec(rig.wc.point, SENTINEL, SENTINEL, SENTINEL, 0, "point kept");
    expect_vec(rig.wc.normal, SENTINEL, SENTINEL, SENTINEL, 0, "normal kept");
    expect_vec(rig.wc.point_velocity, SENTINEL, SENTINEL, SENTINEL, 0, "velocity kept");
    EXPECT_EQ(dBodyGetNumJoints(rig.wc.body), 0);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(rig.force()[k], 0.0) << "no force";
}

TEST(ContactWheelJoint, SunkPastTheTubeIsAtFullStiffness)
{
    wheel_rig rig;
    rig.place(5.3f, 1.5f + R_FRONT - 0.1f, 6.7f);
    ASSERT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 1), 1);
    EXPECT_NEAR(rig.wc.depth, R_TUBE + 0.1, 2e-5);
    dContact c = rig.params();
    // k = 25000 and c = 2500 exactly, rounded to floats.
    EXPECT_EQ(c.surface.soft_cfm, dReal(float(1 / (25000.0 / 128 + 2500))));
    EXPECT_EQ(c.surface.soft_erp, dReal(float(25000.0 / 128 / (25000.0 / 128 + 2500))));
}

TEST(ContactWheelJoint, SlidingContactUsesItsSpeedForFriction)
{
    wheel_rig rig;
    // Friction 1.0 up to 2 ft/s, 0.6 from 4 ft/s, linear in squared speed.
    rig.g.t->friction_speed[0][0] = 2, rig.g.t->friction_speed[0][1] = 4;
    rig.g.t->friction_mu[0][0] = 1.0f, rig.g.t->friction_mu[0][1] = 0.6f;
    rig.moving(3, 0, 0);
    ASSERT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 0.625f), 1);
    expect_vec(rig.wc.point_velocity, 3, 0, 0, 1e-6, "point velocity");
    dContact c = rig.params(0.625f);
    // Squared speed 9 lies between the squared keys 4 and 16, so the fraction is 5/12 and the
    // curve gives 0.8333. The grip of 0.625 then scales it to about 0.521.
    EXPECT_NEAR(c.surface.mu, (1.0 - 0.4 * 5 / 12) * 0.625, 1e-6);
    // Sliding: the first direction lies across the slide.
    EXPECT_EQ(c.surface.mode, 0x3018 | dContactFDir1);
    EXPECT_NEAR(c.fdir1[0], 0, 1e-6);
    EXPECT_NEAR(c.fdir1[2], -1, 1e-6);
    // Sideways motion is resisted like any along the ground: 3 ft/s on the
    // curve, m = 0.01 / r.
    double m = 0.01 / R_TUBE;
    // A speed of 3 is a quarter of the way from 2 to 6, giving lo = 6.25 and hi = 60. With m =
    // 0.03 the force is about 7.86. The grip does not enter here; it scales the friction alone.
    double lo = 5 + 0.25 * 5, hi = 50 + 0.25 * 40;
    EXPECT_NEAR(rig.force()[0], -(lo + (hi - lo) * m), 1e-2);
}

TEST(ContactWheelJoint, RollingWheelIsHeldAlongItsRollingDirection)
{
    wheel_rig rig;
    // Rolling at 10 ft/s along -z without slip: the contact point stands.
    float h = R_FRONT + R_TUBE;
    rig.moving(0, 0, -10);
    // The spin cancels the motion at the tyre's lowest point: an angular velocity of -10 / h about
    // x, applied h below the centre, moves that point at +10 along z.
    dBodySetAngularVel(rig.wc.body, -10 / h, 0, 0);
    ASSERT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 1), 1);
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(rig.wc.point_velocity[k], 0, 1e-4);
    dContact c = rig.params();
    EXPECT_NEAR(c.surface.mu, 1.1, 1e-6);
    EXPECT_NEAR(c.fdir1[2], -1, 1e-6);
    // 10 ft/s is past the last key: (10, 90), pushed back along +z.
    double m = 0.01 / R_TUBE;
    // The force is 10 + 80 * 0.03 = 12.4 although the contact point stands still, so the
    // resistance must follow the motion of the body and not that of the contact point.
    EXPECT_NEAR(rig.force()[2], 10 + 80 * m, 1e-2);
    EXPECT_NEAR(rig.force()[0], 0, 1e-6);
}

TEST(ContactWheelJoint, RollingResistanceFadesBelowOneFootASecond)
{
    double at[2];
    const float speeds[2] = {1.0f, 0.5f};
    for (int k = 0; k < 2; k++) {
        // A fresh rig for each speed keeps the first pass's accumulated force and joint out of the
        // second.
        wheel_rig rig;
        rig.moving(0, 0, -speeds[k]);
        ASSERT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 1), 1);
        at[k] = rig.force()[2];
    }
    EXPECT_GT(at[0], 0.0);
    // Both speeds lie below the first key at 2 ft/s, so the curve gives (5, 50) for each and only
    // the fade differs: about 6.35 at 1 ft/s and half of that at 0.5.
    EXPECT_NEAR(at[1], at[0] / 2, 1e-6);
}

TEST(ContactWheelJoint, TurnedWheelTakesItsAxleFromTheBody)
{
    wheel_rig rig;
    dMatrix3 turn;
    dRFromAxisAndAngle(turn, 0, 1, 0, M_PI / 2);  // the axle now points along -z
    dBodySetRotation(rig.wc.body, turn);
    const float W[3] = {5.3f, rig.rest - 0.01f, 6.7f};
    const float a[3] = {0, 0, -1};
    // Each search is run once through the wheel's body and once with the turned axle given
    // outright. Agreement shows that the axle is rotated into the world. A small tolerance is
    // needed because the cosine of M_PI / 2 is not exactly 0.
    for (bool deep : {true, false}) {
        float p1[3], n1[3], d1, p2[3], n2[3], d2;
        int f1 = deep ? contact_wheel_terrain_deepest(rig.g.t.get(), &rig.wc, p1, n1, &d1)
                      : contact_wheel_terrain_first(rig.g.t.get(), &rig.wc, p1, n1, &d1);
        int f2 = deep ? contact_torus_terrain_deepest(rig.g.t.get(), W, a, R_FRONT, R_TUBE, p2, n2, &d2)
                      : contact_torus_terrain_first(rig.g.t.get(), W, a, R_FRONT, R_TUBE, p2, n2, &d2);
        ASSERT_EQ(f1, 1);
        ASSERT_EQ(f2, 1);
        EXPECT_NEAR(d1, d2, 1e-6);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(p1[k], p2[k], 1e-6);
            EXPECT_NEAR(n1[k], n2[k], 1e-6);
        }
    }
    ASSERT_EQ(contact_wheel_terrain(rig.g.t.get(), &rig.wc, 1), 1);
    dContact c = rig.params();
    // At rest: n x axle = (0, 1, 0) x (0, 0, -1).
    EXPECT_NEAR(c.fdir1[0], -1, 1e-6);
    EXPECT_NEAR(c.fdir1[2], 0, 1e-6);
}

TEST(ContactWheelJoint, NoFirstDirectionWhenStillAndNormalAlongTheAxle)
{
    wheel_rig rig;
    // The contact is written by hand and no search is run, as flat ground would never give a
    // normal along the axle.
    rig.wc.point[0] = 1, rig.wc.point[1] = 1.5f, rig.wc.point[2] = 1;
    for (int k = 0; k < 3; k++)
        rig.wc.point_velocity[k] = 0;
    rig.wc.normal[0] = 1, rig.wc.normal[1] = 0, rig.wc.normal[2] = 0;
    rig.wc.depth = 0.05f;
    dContact c = rig.params();
    // The flag must be missing here: no direction was found, and with the bit set ODE would use an
    // fdir1 that holds nothing meaningful.
    EXPECT_EQ(c.surface.mode, 0x3018);
    expect_softness(c, 0.05, "m = 0.05 / r");
}
