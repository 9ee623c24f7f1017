// Tyre and sphere contacts against single triangles: hand-worked cases for
// every branch, the degenerate inputs that must not produce NaN, and a
// seeded sweep checked against independent closed-form geometry.
#include "bike/contact_geom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

const float FRONT_R = 0.8333333f;
const float TUBE_r = 0.3333333f;
const float TOUCH = 1.0f / 1048576.0f;

// Level, wound upward, covering x, z in about -10 .. 20 around the origin.
const float LEVEL[9] = {-10, 0, -10, -10, 0, 20, 20, 0, -10};
// A 2 ft grid cell's triangle: legs along z (edge 0) and x (edge 2).
const float SMALL[9] = {0, 0, 0, 0, 0, 2, 2, 0, 0};
// Tilted 45 degrees: the plane y = x.
const float SLOPE[9] = {0, 0, 0, 0, 0, 1, 1, 1, 0};

const float AXLE_X[3] = {1, 0, 0};
const float SENTINEL = 777.0f;

struct result {
    float depth;
    float point[3];
    float normal[3];
};

result fresh()
{
    return {0, {SENTINEL, SENTINEL, SENTINEL}, {SENTINEL, SENTINEL, SENTINEL}};
}

result torus(const float W[3], const float a[3], float R, float r, const float tri[9], bool fast = false)
{
    result out = fresh();
    out.depth = fast ? contact_torus_triangle_fast(out.point, out.normal, W, a, R, r, tri)
                     : contact_torus_triangle(out.point, out.normal, W, a, R, r, tri);
    return out;
}

// The kernel the terrain search runs, which may skip a boundary search that
// cannot reach a positive depth.
result torus_touch(const float W[3], const float a[3], float R, float r, const float tri[9])
{
    result out = fresh();
    out.depth = contact_torus_triangle_touch(out.point, out.normal, W, a, R, r, tri);
    return out;
}

// The kernel the terrain search runs with the deepest depth so far, which
// may skip a boundary search that cannot reach above it.
result torus_above(const float W[3], const float a[3], float R, float r, const float tri[9], float floor)
{
    result out = fresh();
    out.depth = contact_torus_triangle_above(out.point, out.normal, W, a, R, r, tri, floor);
    return out;
}

result sphere(const float S[3], float rho, const float tri[9])
{
    result out = fresh();
    out.depth = contact_sphere_triangle(out.point, out.normal, S, rho, tri);
    return out;
}

bool untouched(const result& r)
{
    for (int k = 0; k < 3; k++)
        if (r.point[k] != SENTINEL || r.normal[k] != SENTINEL)
            return false;
    return true;
}

void expect_vec(const float got[3], double x, double y, double z, double tol, const char* what)
{
    EXPECT_NEAR(got[0], x, tol) << what << " x";
    EXPECT_NEAR(got[1], y, tol) << what << " y";
    EXPECT_NEAR(got[2], z, tol) << what << " z";
}

struct torus_case {
    const char* what;
    float W[3];
    float a[3];
    float R, r;
    const float* tri;
    double depth;
    double point[3];
    double normal[3];
    bool fast_misses;  // the fast kernel leaves this one to the boundary search
    double tol;
};

}  // namespace

TEST(ContactGeom, TorusAgainstTrianglesByHand)
{
    const double R = FRONT_R, r = TUBE_r;
    // Grazing edge 2 (the x axis) from beside: the ring centre sits 0.9333 ft
    // up and 0.2 ft out in the wheel's plane x = 1, so the edge's nearest
    // point (1, 0, 0) is sqrt(0.9333^2 + 0.2^2) - R from the ring, toward
    // the ring point in that direction.
    const double graze_len = std::sqrt((R + 0.1) * (R + 0.1) + 0.04);
    const double graze = graze_len - R;
    const double graze_n[3] = {0, (R + 0.1) / graze_len * graze, -0.2 / graze_len * graze};
    // The edge-cut case: edge 2 crosses the wheel's plane x = 1 at (1, 0, 0),
    // 0.5 down and 0.5 along from the centre; b = (0, 0.5, 0.5) and
    // e2 x b = (0, 1, -1).
    const double h = std::sqrt(0.5);
    const double cut_q[3] = {1, 0.5 - R * h, -0.5 + R * h};
    // Leaning 30 degrees: the lowest ring point is R (sin, -cos) from W.
    const float lean_a[3] = {0.8660254f, 0.5f, 0.0f};
    const double lean_low_y = 0.1;

    const torus_case cases[] = {
        {"above: lowest point 0.25 ft over the middle",
         {0, FRONT_R + 0.25f, 0},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         LEVEL,
         r - 0.25,
         {0, 0.25 - r, 0},
         {0, 1, 0},
         false,
         2e-5},
        {"above, axle not of unit length",
         {0, FRONT_R + 0.25f, 0},
         {0, 0, -3},
         FRONT_R,
         TUBE_r,
         LEVEL,
         r - 0.25,
         {0, 0.25 - r, 0},
         {0, 1, 0},
         false,
         2e-5},
        {"above, leaning 30 degrees",
         {0, 0.75f * 0.8660254f + 0.1f, 0},
         {lean_a[0], lean_a[1], lean_a[2]},
         0.75f,
         TUBE_r,
         LEVEL,
         r - lean_low_y,
         {0.375, lean_low_y - r, 0},
         {0, 1, 0},
         false,
         2e-5},
        {"through: lowest point 0.1 ft below",
         {0, FRONT_R - 0.1f, 0},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         LEVEL,
         r + 0.1,
         {0, -0.1 - r, 0},
         {0, 1, 0},
         false,
         2e-5},
        {"sunk: top of the ring on the plane",
         {0, -FRONT_R, 0},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         LEVEL,
         2 * R,
         {0, -2 * R, 0},
         {0, 1, 0},
         false,
         2e-5},
        {"sunk deeper still",
         {3, -5, 2},
         {0, 0, 1},
         FRONT_R,
         TUBE_r,
         LEVEL,
         2 * R,
         {3, -5 - R, 2},
         {0, 1, 0},
         false,
         2e-5},
        {"edge-cut: edge 2 pierces the disc beside the triangle",
         {1, 0.5f, -0.5f},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         SMALL,
         r - TOUCH,
         {1, cut_q[1] - r * h, cut_q[2] + r * h},
         {0, h, -h},
         false,
         2e-5},
        {"boundary: grazing an edge from the side",
         {1, FRONT_R + 0.1f, -0.2f},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         SMALL,
         r - graze,
         {1, 0, 0},
         {graze_n[0], graze_n[1], graze_n[2]},
         true,
         2e-4},
        {"boundary: corner just beside the wheel's plane",
         {0, 0.5f, 0},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         nullptr,
         r - 0.02,
         {0.02, 0, 0},
         {-1, 0, 0},
         true,
         2e-5},
        {"boundary: the same corner on the other side",
         {0.04f, 0.5f, 0},
         {1, 0, 0},
         FRONT_R,
         TUBE_r,
         nullptr,
         r - 0.02,
         {0.02, 0, 0},
         {1, 0, 0},
         true,
         2e-5},
    };
    // A small triangle whose corner (0.02, 0, 0) reaches into the disc while
    // its edges stay well clear of the ring.
    const float corner[9] = {0.02f, 0, 0, 0.1f, 0, 0.2f, 0.3f, 0, 0};
    const float corner_left[9] = {0.02f, 0, 0, -0.26f, 0, 0, -0.06f, 0, 0.2f};
    for (const torus_case& c : cases) {
        SCOPED_TRACE(c.what);
        const float* tri = c.tri;
        if (!tri)
            tri = c.W[0] > 0.02f ? corner_left : corner;
        result full = torus(c.W, c.a, c.R, c.r, tri);
        // Newton's four steps settle an edge square to the wheel's plane only
        // to about 1e-4 ft along it; the distance is far closer.
        EXPECT_NEAR(full.depth, c.depth, 2e-5);
        expect_vec(full.point, c.point[0], c.point[1], c.point[2], c.tol, "point");
        expect_vec(full.normal, c.normal[0], c.normal[1], c.normal[2], c.tol, "normal");

        result touch = torus_touch(c.W, c.a, c.R, c.r, tri);
        EXPECT_EQ(0, std::memcmp(&touch, &full, sizeof touch)) << "every case here touches";

        result fast = torus(c.W, c.a, c.R, c.r, tri, true);
        if (c.fast_misses) {
            EXPECT_EQ(fast.depth, 0.0f);
            EXPECT_TRUE(untouched(fast));
        } else {
            EXPECT_EQ(fast.depth, full.depth);
            EXPECT_EQ(0, std::memcmp(&fast, &full, sizeof fast));
        }
    }
}

TEST(ContactGeom, TorusEdgeMeasuresTheNearestBoundaryFeature)
{
    // Called directly, the boundary search also reports features the ring
    // does not reach (the caller turns the distance into a depth).
    const float W[3] = {1, 3, -0.2f};
    const float N[3] = {0, 4, 0};
    float point[3], normal[3];
    float dist = contact_torus_edge(point, normal, W, AXLE_X, FRONT_R, TUBE_r, SMALL, N);
    // Edge 2's point (1, 0, 0) is straight below the ring's lowest point,
    // 3 - R above it (up to the 0.2 ft sideways offset).
    const double len = std::sqrt(9.0 + 0.04);
    EXPECT_NEAR(dist, len - FRONT_R, 1e-5);
    expect_vec(point, 1, 0, 0, 5e-4, "point");
    EXPECT_NEAR(std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]), dist, 1e-5);
    EXPECT_GT(normal[1], 0.0f);

    // Edge 0 lies in the wheel's plane x = 0, 0.3 ft under the centre, and
    // crosses the ring at z = 1 +- sqrt(R^2 - 0.09): a unit normal at right
    // angles to the edge and to the ring there, and the point a tube radius
    // beyond the crossing.
    const float through[3] = {0, 0.3f, 1};
    dist = contact_torus_edge(point, normal, through, AXLE_X, FRONT_R, TUBE_r, SMALL, N);
    EXPECT_LE(dist, TOUCH);
    expect_vec(normal, -1, 0, 0, 1e-5, "normal");
    const double cross_dz = std::sqrt(double(FRONT_R) * FRONT_R - 0.09);
    EXPECT_NEAR(point[0], TUBE_r, 1e-5);
    EXPECT_NEAR(point[1], 0, 1e-5);
    EXPECT_NEAR(std::fabs(point[2] - 1), cross_dz, 1e-5);
}

TEST(ContactGeom, RingNearestPoint)
{
    struct ring_case {
        const char* what;
        float W[3], a[3], R, P[3];
        double out[3];
    };
    const double h = std::sqrt(0.5);
    const ring_case cases[] = {
        {"in the plane", {1, 2, 3}, {0, 0, 1}, 0.5f, {4, 6, 3}, {1 + 0.3, 2 + 0.4, 3}},
        {"off the plane: only the in-plane part counts", {1, 2, 3}, {0, 0, 2}, 0.5f, {4, 6, -7}, {1.3, 2.4, 3}},
        {"inside the ring", {0, 0, 0}, {1, 0, 0}, 2, {5, 0, -0.1f}, {0, 0, -2}},
        {"on the axle: the x direction", {1, 2, 3}, {0, 0, 2}, 0.5f, {1, 2, 8}, {1.5, 2, 3}},
        {"on the axle along x: the y direction", {1, 2, 3}, {3, 0, 0}, 0.5f, {-4, 2, 3}, {1, 2.5, 3}},
        {"on a slanted axle: x's part in the plane", {0, 0, 0}, {1, 1, 0}, 2, {0, 0, 0}, {2 * h, -2 * h, 0}},
        {"next to the axle, below the R * 1e-6 threshold", {0, 0, 0}, {0, 0, 1}, 1, {0, 0.0009f, 0}, {1, 0, 0}},
        {"just past the threshold", {0, 0, 0}, {0, 0, 1}, 1, {0, 0.0011f, 0}, {0, 1, 0}},
    };
    for (const ring_case& c : cases) {
        SCOPED_TRACE(c.what);
        float out[3];
        contact_ring_nearest_point(out, c.W, c.a, c.R, c.P);
        expect_vec(out, c.out[0], c.out[1], c.out[2], 1e-6, "ring point");
    }

    float point[3] = {0, 0, 5};
    const float W[3] = {0, 0, 0}, a[3] = {0, 1, 0}, u[3] = {0, 0, 1};
    contact_ring_point_offset(point, u, W, a, 2, 0.5f);
    expect_vec(point, 0, 0, 1.5, 1e-6, "offset point");
}

TEST(ContactGeom, PlaneHelpers)
{
    const float Q[3] = {1, 2, 3}, m[3] = {0, 0, -4};
    const float P[3] = {5, 5, 10};
    EXPECT_FLOAT_EQ(contact_point_plane_distance(Q, m, P), 7.0f);
    const float zero[3] = {0, 0, 0};
    EXPECT_EQ(contact_point_plane_distance(Q, zero, P), 0.0f) << "a zero normal names no plane";

    float out[3];
    const float d[3] = {0, 1, 2};
    EXPECT_EQ(contact_line_plane(out, P, d, Q, m), 1);
    expect_vec(out, 5, 1.5, 3, 1e-6, "crossing");
    const float along[3] = {1, 1, 0};
    EXPECT_EQ(contact_line_plane(out, P, along, Q, m), 0);
    expect_vec(out, 5, 5, 10, 0, "parallel line keeps its point");
}

TEST(ContactGeom, SphereAgainstTrianglesByHand)
{
    struct sphere_case {
        const char* what;
        float S[3], rho;
        const float* tri;
        double depth;
        double point[3];
        double normal[3];
    };
    const double s2 = std::sqrt(0.5);
    const sphere_case cases[] = {
        {"0.5 ft above the middle", {0, 0.5f, 0}, 1, LEVEL, 0.5, {0, -0.5, 0}, {0, 1, 0}},
        {"centre 0.5 rho under the plane", {0, -1, 0}, 2, LEVEL, 3, {0, -3, 0}, {0, 1, 0}},
        {"centre 1.5 rho under the plane", {0, -1.5f, 0}, 1, LEVEL, 2.5, {0, -2.5, 0}, {0, 1, 0}},
        {"over a slope", {0.2f, 0.8f, 0.3f}, 1, SLOPE, 1 - 0.6 * s2, {0.2 + s2, 0.8 - s2, 0.3}, {-s2, s2, 0}},
        {"beside edge 0, projecting onto it", {-0.3f, 0.4f, 1}, 1, SMALL, 0.5, {0.3, -0.4, 1}, {-0.6, 0.8, 0}},
        {"beyond every edge's segment: nearest corner", {-0.3f, 0, 2.4f}, 1, SMALL, 0.5, {0.3, 0, 1.6}, {-0.6, 0, 0.8}},
        {"centre on a corner", {2, 0, 0}, 0.5f, SMALL, 0.5, {2, -0.5, 0}, {0, 1, 0}},
        {"centre on an edge", {1, 0, 1}, 0.5f, SMALL, 0.5, {1, -0.5, 1}, {0, 1, 0}},
        {"centre on a slope's corner", {1, 1, 0}, 1, SLOPE, 1, {1 + s2, 1 - s2, 0}, {-s2, s2, 0}},
    };
    for (const sphere_case& c : cases) {
        SCOPED_TRACE(c.what);
        result got = sphere(c.S, c.rho, c.tri);
        EXPECT_NEAR(got.depth, c.depth, 1e-5);
        expect_vec(got.point, c.point[0], c.point[1], c.point[2], 1e-5, "point");
        expect_vec(got.normal, c.normal[0], c.normal[1], c.normal[2], 1e-5, "normal");
    }

    // Deep below a slope but not under it seen from above: no contact.
    const float deep[3] = {1.0404f, -0.3738f, 0.3333f};
    result got = sphere(deep, 0.1f, SLOPE);
    EXPECT_EQ(got.depth, 0.0f);
    EXPECT_TRUE(untouched(got));
}

TEST(ContactGeom, DegenerateInputsTouchNothing)
{
    const float up_axle[3] = {0, 2, 0}, zero_axle[3] = {0, 0, 0};
    const float W[3] = {0, 0.5f, 0};
    // An axle along a sloped triangle's normal: the wheel lies flat on it.
    const float slope_axle[3] = {-1, 1, 0};
    const float on_slope[3] = {0.4f, 0.4f, 0.3f};
    const float doubled[9] = {0, 0, 0, 0, 0, 0, 2, 0, 0};
    const float in_line[9] = {0, 0, 0, 1, 0, 1, 2, 0, 2};
    struct flat_case {
        const char* what;
        const float* W;
        const float* a;
        const float* tri;
    };
    const flat_case cases[] = {
        {"wheel lying flat on level ground", W, up_axle, LEVEL},
        {"wheel lying flat on a slope", on_slope, slope_axle, SLOPE},
        {"zero axle", W, zero_axle, LEVEL},
        {"two corners in one place", W, AXLE_X, doubled},
        {"corners on one line", W, AXLE_X, in_line},
    };
    for (const flat_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool fast : {false, true}) {
            result got = torus(c.W, c.a, FRONT_R, TUBE_r, c.tri, fast);
            EXPECT_EQ(got.depth, 0.0f);
            EXPECT_TRUE(untouched(got));
        }
    }
    for (const float* tri : {doubled, in_line}) {
        result got = sphere(W, 1, tri);
        EXPECT_EQ(got.depth, 0.0f);
        EXPECT_TRUE(untouched(got));
    }

    // Every corner and edge midpoint, exactly and nudged by one step of
    // float: never a NaN. Where the arithmetic is exact the centre counts as
    // over the face and is pushed out along the face normal by its radius.
    const float tilted[9] = {0.3f, 0.1f, -0.7f, -0.2f, 0.9f, 1.3f, 1.7f, -0.4f, 0.2f};
    struct tri_case {
        const float* tri;
        bool exact;
        double n[3];
    };
    const double s2 = std::sqrt(0.5);
    const tri_case tris[] = {{SMALL, true, {0, 1, 0}}, {SLOPE, true, {-s2, s2, 0}}, {tilted, false, {0, 0, 0}}};
    for (const tri_case& t : tris) {
        for (int k = 0; k < 6; k++) {
            float S[3];
            for (int c = 0; c < 3; c++) {
                float p = t.tri[3 * (k % 3) + c];
                float q = t.tri[3 * ((k + 1) % 3) + c];
                S[c] = k < 3 ? p : (p + q) * 0.5f;
            }
            for (int nudge = -1; nudge <= 1; nudge++) {
                float P[3] = {S[0], nudge ? std::nextafter(S[1], S[1] + nudge) : S[1], S[2]};
                SCOPED_TRACE(testing::Message() << "feature " << k << " nudge " << nudge);
                result got = sphere(P, 0.5f, t.tri);
                ASSERT_TRUE(std::isfinite(got.depth));
                EXPECT_LE(got.depth, 0.5f + 1e-5f);
                if (got.depth <= 0)
                    continue;
                double nl = std::sqrt(got.normal[0] * got.normal[0] + got.normal[1] * got.normal[1] +
                                      got.normal[2] * got.normal[2]);
                EXPECT_NEAR(nl, 1.0, 1e-5);
                if (t.exact && nudge == 0) {
                    EXPECT_NEAR(got.depth, 0.5, 1e-6);
                    expect_vec(got.normal, t.n[0], t.n[1], t.n[2], 1e-6, "normal");
                }
            }
        }
    }
}

// ---- the sweep ------------------------------------------------------------

namespace {

struct d3 {
    double x, y, z;
};

d3 dv(const float p[3])
{
    return {p[0], p[1], p[2]};
}
d3 operator-(d3 a, d3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
d3 operator+(d3 a, d3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
d3 operator*(d3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
double ddot(d3 a, d3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
d3 dcross(d3 a, d3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dlen(d3 a)
{
    return std::sqrt(ddot(a, a));
}

// Closest point of a triangle to p, by regions of the vertices and edges.
d3 closest_on_triangle(d3 p, d3 a, d3 b, d3 c)
{
    d3 ab = b - a, ac = c - a, ap = p - a;
    double d1 = ddot(ab, ap), d2 = ddot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return a;
    d3 bp = p - b;
    double d3_ = ddot(ab, bp), d4 = ddot(ac, bp);
    if (d3_ >= 0 && d4 <= d3_)
        return b;
    double vc = d1 * d4 - d3_ * d2;
    if (vc <= 0 && d1 >= 0 && d3_ <= 0)
        return a + ab * (d1 / (d1 - d3_));
    d3 cp = p - c;
    double d5 = ddot(ab, cp), d6 = ddot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return c;
    double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return a + ac * (d2 / (d2 - d6));
    double va = d3_ * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3_) >= 0 && (d5 - d6) >= 0)
        return b + (c - b) * ((d4 - d3_) / ((d4 - d3_) + (d5 - d6)));
    double denom = 1.0 / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

// Barycentric coordinates of p's foot on the triangle's plane: the smallest.
double inside_margin(d3 p, d3 a, d3 b, d3 c)
{
    d3 n = dcross(b - a, c - a);
    double n2 = ddot(n, n);
    double u = ddot(dcross(c - b, p - b), n) / n2;
    double v = ddot(dcross(a - c, p - c), n) / n2;
    double w = 1 - u - v;
    return std::fmin(u, std::fmin(v, w));
}

bool finite(const result& r)
{
    if (!std::isfinite(r.depth))
        return false;
    for (int k = 0; k < 3; k++)
        if (!std::isfinite(r.point[k]) || !std::isfinite(r.normal[k]))
            return false;
    return true;
}

// Picks the awkward values a grid and a crashed bike produce: exact
// lattice points, shared corners, axis-aligned and normal-parallel axles.
struct generator {
    std::mt19937 rng{20261219u};

    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }
    float coord()
    {
        float c = uniform(-3, 3);
        return pick(4) == 0 ? std::round(c * 2) / 2 : c;
    }
    void triangle(float tri[9])
    {
        for (int k = 0; k < 9; k++)
            tri[k] = coord();
        switch (pick(6)) {
        case 0:  // level
            tri[1] = tri[4] = tri[7] = tri[1];
            break;
        case 1:  // two corners shared
            std::memcpy(tri + 3 * pick(2) + 3, tri, 3 * sizeof(float));
            break;
        case 2: {  // on a line
            for (int c = 0; c < 3; c++)
                tri[6 + c] = tri[c] + 2 * (tri[3 + c] - tri[c]);
            break;
        }
        default: break;
        }
        // Wind upward as the grid does.
        d3 n = dcross(dv(tri + 3) - dv(tri), dv(tri + 6) - dv(tri));
        if (n.y < 0)
            for (int c = 0; c < 3; c++)
                std::swap(tri[3 + c], tri[6 + c]);
    }
    // A point near the triangle, sometimes exactly on a corner or an edge.
    void near(float out[3], const float tri[9], float spread)
    {
        int k = pick(3), l = (k + 1) % 3;
        float t = pick(3) == 0 ? 0.5f : uniform(0, 1);
        for (int c = 0; c < 3; c++)
            out[c] = tri[3 * k + c] + t * (tri[3 * l + c] - tri[3 * k + c]);
        if (pick(4) != 0)
            for (int c = 0; c < 3; c++)
                out[c] += uniform(-spread, spread);
    }
    void axle(float a[3], const float tri[9])
    {
        switch (pick(8)) {
        case 0: {  // along the triangle's normal
            d3 n = dcross(dv(tri + 3) - dv(tri), dv(tri + 6) - dv(tri));
            a[0] = float(n.x), a[1] = float(n.y), a[2] = float(n.z);
            break;
        }
        case 1: a[0] = a[1] = a[2] = 0; break;
        case 2:
            a[0] = a[1] = a[2] = 0;
            a[pick(3)] = pick(2) ? 1.0f : -2.5f;
            break;
        default:
            for (int c = 0; c < 3; c++)
                a[c] = uniform(-1, 1);
            break;
        }
    }
};

}  // namespace

TEST(ContactGeom, TorusSweepStaysFiniteAndConsistent)
{
    generator gen;
    std::mt19937 floors(38);
    int contacts = 0, exact_checks = 0, skipped = 0, skipped_above = 0;
    for (int iter = 0; iter < 40000; iter++) {
        float tri[9], W[3], a[3];
        gen.triangle(tri);
        gen.near(W, tri, 2.0f);
        gen.axle(a, tri);
        float R = gen.pick(20) == 0 ? 1.01e-6f : gen.uniform(0.1f, 1.5f);
        float r = gen.pick(20) == 0 ? 0.0f : gen.uniform(0.0f, 0.5f);
        SCOPED_TRACE(testing::Message() << "iteration " << iter);

        result full = torus(W, a, R, r, tri);
        result fast = torus(W, a, R, r, tri, true);
        result touch = torus_touch(W, a, R, r, tri);
        ASSERT_TRUE(finite(full));
        ASSERT_TRUE(finite(fast));
        ASSERT_TRUE((fast.depth == 0 && untouched(fast)) || std::memcmp(&fast, &full, sizeof fast) == 0)
            << "the fast kernel either leaves the case to the boundary search or agrees";
        if (std::memcmp(&touch, &full, sizeof touch) != 0) {
            ASSERT_TRUE(touch.depth == 0 && untouched(touch) && full.depth < 0)
                << "the touch kernel skips only a boundary search that finds no touch: " << full.depth;
            skipped++;
        }
        result zero_floor = torus_above(W, a, R, r, tri, 0.0f);
        ASSERT_EQ(0, std::memcmp(&zero_floor, &touch, sizeof touch)) << "a floor of 0 is the touch kernel";
        // Floors apart from the cases' own draws, so that the cases stay
        // as they were: mostly the shallow depths of a tyre on the ground.
        const float floor = std::uniform_int_distribution<int>(0, 3)(floors) == 0
                                ? std::uniform_real_distribution<float>(0.0f, 2.0f * r + 0.1f)(floors)
                                : std::uniform_real_distribution<float>(0.0f, 0.05f)(floors);
        result above = torus_above(W, a, R, r, tri, floor);
        if (std::memcmp(&above, &full, sizeof above) != 0) {
            ASSERT_TRUE(above.depth == 0 && untouched(above) && full.depth <= floor)
                << "the kernel above a floor skips only a boundary search that cannot reach above it: " << full.depth
                << " against " << floor;
            skipped_above++;
        }
        ASSERT_LE(full.depth, r + 2 * R + 1e-4f);

        d3 w = dv(W), ax = dv(a);
        d3 v0 = dv(tri), v1 = dv(tri + 3), v2 = dv(tri + 6);
        d3 n = dcross(v1 - v0, v2 - v0);
        double nl = dlen(n), al = dlen(ax);
        if (al == 0) {
            ASSERT_EQ(full.depth, 0.0f) << "no axle, no contact";
        }
        if (nl < 1e-3 || al == 0)
            continue;
        n = n * (1 / nl);
        ax = ax * (1 / al);
        // The ring's lowest point over the plane sits R |n's in-plane part|
        // below the centre.
        d3 n_in = n - ax * ddot(n, ax);
        double sin_tilt = dlen(n_in);
        if (full.depth > 0) {
            contacts++;
            d3 p = dv(full.point);
            ASSERT_GT(dlen(dv(full.normal)), 0.0);
            // The point lies in the tyre: within r of the wheel's flat disc.
            d3 rel = p - w;
            double axial = ddot(rel, ax);
            double radial = dlen(rel - ax * axial);
            double off = std::fmax(radial - R, 0.0);
            ASSERT_LE(std::sqrt(off * off + axial * axial), r + 1e-4) << "point outside the tyre";
        }
        if (sin_tilt < 1e-3)
            continue;
        double lowest = ddot(w - v0, n) - R * sin_tilt;
        if (lowest > 1e-4) {
            // The whole ring clear of the plane: no case may claim more
            // overlap than the tube reaches past the plane.
            if (full.depth > 0) {
                ASSERT_LE(full.depth, r - lowest + 1e-4);
            }
            d3 low = w - n_in * (R / sin_tilt);
            if (inside_margin(low, v0, v1, v2) > 1e-3) {
                exact_checks++;
                ASSERT_NEAR(full.depth, r - lowest, 1e-4) << "over the face the depth is the plane gap";
            }
        }
    }
    // The sweep must actually reach its cases.
    EXPECT_GT(contacts, 5000);
    EXPECT_GT(exact_checks, 500);
    EXPECT_GT(skipped, 1000);
    EXPECT_GT(skipped_above, skipped) << "a floor above 0 skips more";
}

// Far from the origin a coordinate's last place is worth more than the
// kernels' fixed margin: a wheel beside grid triangles a million feet out
// must still have every boundary search that can reach above the floor.
TEST(ContactGeom, TorusSkipsHoldFarFromTheOrigin)
{
    std::mt19937 rng(1048576u);
    auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    const float cell = 2.0f;
    for (float offset : {0.0f, 4096.0f, 131072.0f, 1048576.0f, 4194304.0f}) {
        int skipped = 0;
        for (int iter = 0; iter < 20000; iter++) {
            // A grid cell's first or second triangle, wound upward, and a
            // wheel of the bike table leaning over it.
            float x = offset + cell * float(int(uniform(0, 50))), z = offset + cell * float(int(uniform(0, 50)));
            float tri[9] = {x, uniform(-1, 1), z, x, uniform(-1, 1), z + cell, x + cell, uniform(-1, 1), z + cell};
            if (rng() & 1u) {
                const float second[9] = {x + cell, uniform(-1, 1), z + cell, x + cell, uniform(-1, 1), z,
                                         x,        uniform(-1, 1), z};
                std::memcpy(tri, second, sizeof tri);
            }
            const float W[3] = {x + uniform(-2, 4), uniform(-1.5f, 2.5f), z + uniform(-2, 4)};
            const float a[3] = {uniform(-1, 1), uniform(-0.3f, 0.3f), uniform(-1, 1)};
            const float R = rng() & 1u ? FRONT_R : 0.75f;
            const float floor = rng() % 4 == 0 ? uniform(0, 0.8f) : uniform(0, 0.05f);
            SCOPED_TRACE(testing::Message() << "offset " << offset << " iteration " << iter);

            result full = torus(W, a, R, TUBE_r, tri);
            result touch = torus_touch(W, a, R, TUBE_r, tri);
            result above = torus_above(W, a, R, TUBE_r, tri, floor);
            if (std::memcmp(&touch, &full, sizeof touch) != 0) {
                ASSERT_TRUE(touch.depth == 0 && untouched(touch) && !(full.depth > 0))
                    << "a skipped boundary search would have touched: " << full.depth;
            }
            if (std::memcmp(&above, &full, sizeof above) != 0) {
                ASSERT_TRUE(above.depth == 0 && untouched(above) && !(full.depth > floor))
                    << "a skipped boundary search would have reached above the floor: " << full.depth << " against "
                    << floor;
                skipped++;
            }
        }
        if (offset < 100000.0f) {
            EXPECT_GT(skipped, 10000) << "near the track the searches are still passed by";
        }
    }
}

TEST(ContactGeom, SphereSweepStaysFiniteAndConsistent)
{
    generator gen;
    int contacts = 0, exact_checks = 0;
    for (int iter = 0; iter < 40000; iter++) {
        float tri[9], S[3];
        gen.triangle(tri);
        gen.near(S, tri, 1.5f);
        float rho = gen.uniform(0.05f, 1.5f);
        SCOPED_TRACE(testing::Message() << "iteration " << iter);

        result got = sphere(S, rho, tri);
        ASSERT_TRUE(finite(got));
        d3 s = dv(S), v0 = dv(tri), v1 = dv(tri + 3), v2 = dv(tri + 6);
        d3 n = dcross(v1 - v0, v2 - v0);
        double nl = dlen(n);
        if (nl < 1e-3)
            continue;
        n = n * (1 / nl);
        double height = ddot(s - v0, n);
        double dist = dlen(s - closest_on_triangle(s, v0, v1, v2));
        if (height >= 0) {
            // Never more overlap than the sphere truly has; exactly that
            // where the centre stands over the face.
            if (got.depth > 0) {
                ASSERT_LE(got.depth, rho - dist + 1e-4);
            }
            if (inside_margin(s, v0, v1, v2) > 1e-3) {
                exact_checks++;
                ASSERT_NEAR(got.depth, rho - dist, 1e-4);
            }
        }
        if (got.depth > 0 && got.depth <= 2 * rho) {
            contacts++;
            d3 normal = dv(got.normal), p = dv(got.point);
            ASSERT_NEAR(dlen(normal), 1.0, 1e-5);
            ASSERT_NEAR(dlen(s - p), rho, 1e-4) << "the point is the sphere's deepest";
            // Backed off by the depth along the normal, the point is on the
            // triangle: depth and point describe one and the same contact.
            d3 surface = p + normal * got.depth;
            ASSERT_LT(dlen(surface - closest_on_triangle(surface, v0, v1, v2)), 1e-4);
        }
    }
    EXPECT_GT(contacts, 5000);
    EXPECT_GT(exact_checks, 2000);
}
