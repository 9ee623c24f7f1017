#include "bike/contact_geom.h"

#include <cfloat>
#include <cmath>

namespace {

struct v3 {
    float x, y, z;
};

v3 load(const float p[3])
{
    return {p[0], p[1], p[2]};
}

void store(float out[3], v3 v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

v3 operator+(v3 a, v3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

v3 operator-(v3 a, v3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

v3 operator-(v3 a)
{
    return {-a.x, -a.y, -a.z};
}

v3 operator*(v3 a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

float dot(v3 a, v3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

v3 cross(v3 a, v3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float length(v3 a)
{
    return std::sqrt(dot(a, a));
}

// 1/|a|^2 for projections onto the axle. A zero axle has no direction to
// project onto, so nothing is taken off.
float inverse_square(v3 a)
{
    float a2 = dot(a, a);
    return a2 > 0.0f ? 1.0f / a2 : 0.0f;
}

// The part of g in the wheel's plane.
v3 in_plane(v3 g, v3 a, float kappa)
{
    return g - a * (dot(g, a) * kappa);
}

// v scaled to unit length, or `fallback` when v is too short to have a
// direction in single precision (its square would underflow).
v3 unit_or(v3 v, v3 fallback)
{
    float v2 = dot(v, v);
    if (!(v2 >= FLT_MIN))
        return fallback;
    return v * (1.0f / std::sqrt(v2));
}

float clamp01(float t)
{
    // Written so that a NaN from a diverged Newton step lands on 0.
    if (!(t > 0.0f))
        return 0.0f;
    return t > 1.0f ? 1.0f : t;
}

struct triangle {
    v3 v[3];
    v3 e[3];  // edge i runs from v[i] to v[i + 1]
    v3 n;     // (v1 - v0) x (v2 - v0), not normalised
};

triangle make_triangle(const float tri[9])
{
    triangle t;
    for (int i = 0; i < 3; i++)
        t.v[i] = load(tri + 3 * i);
    for (int i = 0; i < 3; i++)
        t.e[i] = t.v[(i + 1) % 3] - t.v[i];
    t.n = cross(t.e[0], t.v[2] - t.v[0]);
    return t;
}

// A triangle whose normal is too short to normalise has (next to) no area:
// two corners coincide or all three lie on one line.
bool degenerate(const triangle& t)
{
    return !(dot(t.n, t.n) >= FLT_MIN);
}

// Outside edge i of the prism over the triangle.
bool outside_edge(const triangle& t, int i, v3 p)
{
    return dot(p - t.v[i], cross(t.e[i], t.n)) > 0.0f;
}

bool inside_prism(const triangle& t, v3 p)
{
    return !outside_edge(t, 0, p) && !outside_edge(t, 1, p) && !outside_edge(t, 2, p);
}

// Over the triangle as seen from above.
bool over_triangle(const triangle& t, v3 p)
{
    for (int i = 0; i < 3; i++) {
        v3 h = {-t.e[i].z, 0.0f, t.e[i].x};
        if (dot(p - t.v[i], h) > 0.0f)
            return false;
    }
    return true;
}

v3 ring_nearest(v3 W, v3 a, float R, v3 P)
{
    float kappa = inverse_square(a);
    float limit = R * 1e-6f;
    v3 g = in_plane(P - W, a, kappa);
    float g2 = dot(g, g);
    if (!(g2 >= limit) || g2 == 0.0f) {
        // On the axle every ring point is equally near: take the first of
        // x, y, x + y, z, ... that has a part in the wheel's plane. Only a
        // ring below its stated minimum size can miss them all; it then
        // takes the longest, and a ring of no size is its centre.
        v3 best = {0.0f, 0.0f, 0.0f};
        float best2 = 0.0f;
        for (int k = 1; k < 8; k++) {
            v3 c = {(k & 1) ? R : 0.0f, (k & 2) ? R : 0.0f, (k & 4) ? R : 0.0f};
            v3 cp = in_plane(c, a, kappa);
            float c2 = dot(cp, cp);
            if (c2 >= limit && c2 > 0.0f) {
                best = cp;
                best2 = c2;
                break;
            }
            if (c2 > best2) {
                best = cp;
                best2 = c2;
            }
        }
        if (!(best2 > 0.0f))
            return W;
        g = best;
        g2 = best2;
    }
    return W + g * (R / std::sqrt(g2));
}

// Distance from point x to the ring.
float ring_distance(v3 W, v3 a, float R, v3 x)
{
    return length(x - ring_nearest(W, a, R, x));
}

int line_plane(v3* out, v3 p0, v3 d, v3 q, v3 m)
{
    float denom = dot(d, m);
    if (denom == 0.0f) {
        *out = p0;
        return 0;
    }
    *out = p0 + d * (dot(q - p0, m) / denom);
    return 1;
}

float plane_distance(v3 q, v3 m, v3 p)
{
    float m2 = dot(m, m);
    if (!(m2 > 0.0f))
        return 0.0f;
    return std::fabs(dot(p - q, m)) / std::sqrt(m2);
}

// The stationary points of the distance from an edge's line to the ring are
// the roots of a quartic in the line parameter; coefficients c[0..4].
struct quartic {
    float c[5];
};

float quartic_value(const quartic& q, float t)
{
    return (((q.c[4] * t + q.c[3]) * t + q.c[2]) * t + q.c[1]) * t + q.c[0];
}

float quartic_slope(const quartic& q, float t)
{
    return ((4.0f * q.c[4] * t + 3.0f * q.c[3]) * t + 2.0f * q.c[2]) * t + q.c[1];
}

// With s(t) = t e - w (w = W - V_i), the distance is stationary where
// (s.e)^2 (|s|^2 - kappa (s.a)^2) = R^2 (s.e - kappa (s.a)(e.a))^2. Both
// brackets are polynomials in t: A = a1 t + a0, B = s.e = b1 t + b0 and
// C = g2 t^2 + g1 t + g0.
quartic edge_quartic(v3 e, v3 w, v3 a, float kappa, float R)
{
    float ee = dot(e, e), ew = dot(e, w), ea = dot(e, a);
    float ww = dot(w, w), wa = dot(w, a);
    float a1 = ee - kappa * ea * ea;
    float a0 = kappa * ea * wa - ew;
    float b1 = ee;
    float b0 = -ew;
    float g2 = a1;
    float g1 = 2.0f * a0;
    float g0 = ww - kappa * wa * wa;
    float R2 = R * R;
    quartic q;
    q.c[4] = -(b1 * b1 * g2);
    q.c[3] = -(b1 * b1 * g1 + 2.0f * b1 * b0 * g2);
    q.c[2] = R2 * a1 * a1 - (b1 * b1 * g0 + 2.0f * b1 * b0 * g1 + b0 * b0 * g2);
    q.c[1] = 2.0f * R2 * a1 * a0 - (2.0f * b1 * b0 * g0 + b0 * b0 * g1);
    q.c[0] = R2 * a0 * a0 - b0 * b0 * g0;
    return q;
}

float newton(const quartic& q, float t)
{
    const float flat = 1.0f / 1073741824.0f;  // 2^-30
    // The value at a step taken is the value at the next step's start.
    float value = quartic_value(q, t);
    for (int moves = 0; moves < 4; moves++) {
        float slope = quartic_slope(q, t);
        if (!(std::fabs(slope) >= flat))
            break;
        float next = t - value / slope;
        float next_value = quartic_value(q, next);
        if (std::fabs(next_value) > std::fabs(value))
            break;
        t = next;
        value = next_value;
    }
    return t;
}

const float TOUCH = 1.0f / 1048576.0f;  // 2^-20
const v3 UP = {0.0f, 1.0f, 0.0f};

// Edges whose bit is set in `beyond` lie further from the ring than the
// caller can use (see boundary_beyond): they, and the corners between two
// of them, are not measured and never win.
float torus_edge(v3* point, v3* normal, v3 W, v3 a, float R, float r, const triangle& t, v3 N, unsigned beyond = 0)
{
    float kappa = inverse_square(a);
    v3 edge_point[3];
    float dist[6];
    for (int i = 0; i < 3; i++) {
        if (beyond >> i & 1u) {
            edge_point[i] = t.v[i];
            dist[i] = INFINITY;
            continue;
        }
        v3 e = t.e[i];
        v3 w = W - t.v[i];
        float ee = dot(e, e);
        float best_t = 0.0f;
        if (ee > 0.0f) {
            quartic q = edge_quartic(e, w, a, kappa, R);
            float t0 = dot(e, w) / ee;
            v3 M = cross(cross(e, a), a);
            float M2 = dot(M, M);
            float spread = 0.001f * R;
            if (M2 >= R * 1e-6f && M2 > 0.0f)
                spread = std::fabs(dot(M * (R / std::sqrt(M2)), e)) / ee;
            float t1 = clamp01(newton(q, t0 - spread));
            float t2 = clamp01(newton(q, t0 + spread));
            float d1 = ring_distance(W, a, R, t.v[i] + e * t1);
            float d2 = ring_distance(W, a, R, t.v[i] + e * t2);
            best_t = d2 < d1 ? t2 : t1;
            dist[i] = d2 < d1 ? d2 : d1;
        }
        edge_point[i] = t.v[i] + e * best_t;
        if (!(ee > 0.0f))
            dist[i] = ring_distance(W, a, R, edge_point[i]);
    }
    for (int k = 0; k < 3; k++) {
        // Corner k ends edges k - 1 and k.
        if ((beyond >> k & 1u) && (beyond >> ((k + 2) % 3) & 1u)) {
            dist[3 + k] = INFINITY;
            continue;
        }
        v3 u = in_plane(t.v[k] - W, a, kappa);
        float u2 = dot(u, u);
        if (u2 > R * R)
            u = u * (R / std::sqrt(u2));
        dist[3 + k] = length(W + u - t.v[k]);
    }
    int win = 0;
    for (int k = 1; k < 6; k++)
        if (dist[k] < dist[win])
            win = k;

    if (win < 3) {
        v3 x = edge_point[win];
        v3 q = ring_nearest(W, a, R, x);
        if (dist[win] > TOUCH) {
            *point = x;
            *normal = q - x;
        } else {
            // The edge touches or pierces the ring: push out across the edge,
            // in the tyre's plane of rolling.
            v3 b = cross(q - W, a);
            if (dot(b, N) < 0.0f)
                b = -b;
            v3 n = cross(t.e[win], b);
            if (dot(n, n) < TOUCH)
                n = N;
            n = unit_or(n, unit_or(N, UP));
            *normal = n;
            *point = q - n * r;
        }
    } else {
        int k = win - 3;
        *point = t.v[k];
        v3 n = dot(t.v[k] - W, a) > 0.0f ? -a : a;
        // A zero axle points nowhere; the face normal at least points out.
        *normal = dot(n, n) > 0.0f ? n : unit_or(N, UP);
    }
    return dist[win];
}

// Far more than the rounding of the kernels' sums over a few feet: a bound
// that clears a shape by this much clears it in any order of operations.
const float CLEAR_MARGIN = 1.0f / 64.0f;
// Far from the origin the rounding of the points the boundary search
// places on edges and on the ring grows with their coordinates: a few
// units of their last place, which this much a foot of the largest
// coordinate clears many times over.
const float CLEAR_PER_FOOT = 1.0f / 524288.0f;  // 2^-19

// The largest of a point's coordinates' sizes.
float largest_size(v3 p)
{
    const float x = std::fabs(p.x), y = std::fabs(p.y), z = std::fabs(p.z);
    const float xy = x > y ? x : y;
    return xy > z ? xy : z;
}

// The edges of the triangle (bit i for edge i) that lie further from the
// ring than `reach`, by the two cheap floors under an edge's distance: how
// far it stays from the wheel's plane (0 when it crosses it) and how far its
// point nearest the centre lies beyond the ring's radius. A corner is
// measured against the disc, which no floor here passes through either, so
// a corner between two such edges lies beyond too. All three set: the
// whole boundary does.
unsigned boundary_beyond(v3 W, v3 a, float R, float reach, const triangle& t)
{
    float span = largest_size(W);
    for (const v3& v : t.v) {
        const float size = largest_size(v);
        span = size > span ? size : span;
    }
    const float limit = reach + CLEAR_MARGIN + span * CLEAR_PER_FOOT;
    const float inv_a = 1.0f / std::sqrt(dot(a, a));
    const float radius = std::fabs(R);
    // Each corner's side of the wheel's plane, for both of its edges.
    float side[3];
    for (int k = 0; k < 3; k++)
        side[k] = dot(t.v[k] - W, a);
    unsigned beyond = 0;
    for (int i = 0; i < 3; i++) {
        v3 v0 = t.v[i], e = t.e[i];
        const float s0 = side[i], s1 = side[(i + 1) % 3];
        float d0 = std::fabs(s0 * inv_a), d1 = std::fabs(s1 * inv_a);
        bool same_side = (s0 > 0.0f) == (s1 > 0.0f);
        float plane = same_side ? (d0 < d1 ? d0 : d1) : 0.0f;
        float along = clamp01(dot(W - v0, e) / dot(e, e));
        float radial = length(v0 + e * along - W) - radius;
        // Written so that a bound that is not a number clears nothing.
        if (d0 >= 0.0f && d1 >= 0.0f && (plane > limit || radial > limit))
            beyond |= 1u << i;
    }
    return beyond;
}

const unsigned ALL_EDGES = 7u;

enum kernel_kind {
    KERNEL_FAST,   // no boundary search
    KERNEL_FULL,   // the boundary search always
    KERNEL_TOUCH,  // the boundary search where it can find a depth above the floor
};

// The common part of the torus kernels. The floor (0 or more) matters to
// KERNEL_TOUCH alone: the boundary search's depth r - dist can exceed it
// only where some edge comes nearer the ring than r - floor.
float torus_triangle(float point_out[3], float normal_out[3], const float Wp[3], const float ap[3], float R, float r,
                     const float tri[9], kernel_kind kind, float floor = 0.0f)
{
    triangle t = make_triangle(tri);
    if (degenerate(t))
        return 0.0f;
    v3 W = load(Wp), a = load(ap), N = t.n;
    v3 D = cross(cross(N, a), a);
    // An axle along the normal (a wheel lying flat on the triangle) has no
    // lowest ring point. The same holds for a zero axle.
    float D2 = dot(D, D);
    if (!(D2 >= FLT_MIN))
        return 0.0f;
    if (dot(D, N) > 0.0f)
        D = -D;
    v3 down = D * (1.0f / std::sqrt(D2));
    v3 low = W + down * R;
    float s_low = dot(low - t.v[0], N);
    float N2 = dot(N, N);
    // The face's unit normal, wanted only where the ring reaches the face.
    auto face_normal = [&] { return N * (1.0f / std::sqrt(N2)); };

    if (s_low > 0.0f) {
        if (inside_prism(t, low)) {
            const v3 n_unit = face_normal();
            v3 foot = low - N * (s_low / N2);
            float gap = length(foot - low);
            store(normal_out, n_unit);
            store(point_out, ring_nearest(W, a, R, foot) - n_unit * r);
            return r - gap;
        }
    } else if (dot((W - down * R) - t.v[0], N) > 0.0f) {
        // The face's plane runs between the ring's lowest and highest point.
        const v3 n_unit = face_normal();
        v3 G;
        line_plane(&G, W, down, t.v[0], N);
        if (inside_prism(t, G)) {
            store(normal_out, n_unit);
            store(point_out, ring_nearest(W, a, R, low) - n_unit * r);
            return r + plane_distance(t.v[0], N, low);
        }
        bool side[3];
        for (int k = 0; k < 3; k++)
            side[k] = dot(t.v[k] - W, a) <= 0.0f;
        for (int l = 0; l < 3; l++) {
            if (!outside_edge(t, l, G) || side[l] == side[(l + 1) % 3])
                continue;
            v3 X;
            line_plane(&X, t.v[l], t.e[l], W, a);
            v3 dx = X - W;
            if (!(dot(dx, dx) < R * R))
                continue;
            v3 b = cross(dx, a);
            if (dot(b, N) < 0.0f)
                b = -b;
            // X on the wheel centre leaves b without a direction.
            v3 n = unit_or(cross(t.e[l], b), n_unit);
            store(normal_out, n);
            store(point_out, ring_nearest(W, a, R, X) - n * r);
            // The real overlap of an edge cutting through the disc is not
            // measured; just under the tube radius keeps the contact firm.
            return r - TOUCH;
        }
    } else if (over_triangle(t, W)) {
        store(normal_out, UP);
        store(point_out, low);
        return 2.0f * R;
    }

    if (kind == KERNEL_FAST)
        return 0.0f;
    // Edges beyond the floor's reach only ever measure depths under it:
    // they are left out of the search. A depth above the floor then comes
    // from an edge or corner measured, the same as the whole search finds;
    // one under it is one the whole search finds under it too.
    const unsigned beyond = kind == KERNEL_TOUCH ? boundary_beyond(W, a, R, r - floor, t) : 0u;
    if (beyond == ALL_EDGES)
        return 0.0f;
    v3 p, n;
    float dist = torus_edge(&p, &n, W, a, R, r, t, N, beyond);
    if (beyond != 0 && !(r - dist > floor)) {
        if (r - dist < floor)
            return 0.0f;
        dist = torus_edge(&p, &n, W, a, R, r, t, N);
    }
    store(point_out, p);
    store(normal_out, n);
    return r - dist;
}

}  // namespace

void contact_ring_nearest_point(float out[3], const float W[3], const float a[3], float R, const float P[3])
{
    store(out, ring_nearest(load(W), load(a), R, load(P)));
}

float contact_point_plane_distance(const float Q[3], const float m[3], const float P[3])
{
    return plane_distance(load(Q), load(m), load(P));
}

int contact_line_plane(float out[3], const float P0[3], const float d[3], const float Q[3], const float m[3])
{
    v3 p;
    int hit = line_plane(&p, load(P0), load(d), load(Q), load(m));
    store(out, p);
    return hit;
}

float contact_torus_triangle(float point[3], float normal[3], const float W[3], const float a[3], float R, float r,
                             const float tri[9])
{
    return torus_triangle(point, normal, W, a, R, r, tri, KERNEL_FULL);
}

float contact_torus_triangle_touch(float point[3], float normal[3], const float W[3], const float a[3], float R,
                                   float r, const float tri[9])
{
    return torus_triangle(point, normal, W, a, R, r, tri, KERNEL_TOUCH);
}

float contact_torus_triangle_above(float point[3], float normal[3], const float W[3], const float a[3], float R,
                                   float r, const float tri[9], float floor)
{
    return torus_triangle(point, normal, W, a, R, r, tri, KERNEL_TOUCH, floor);
}

float contact_torus_triangle_fast(float point[3], float normal[3], const float W[3], const float a[3], float R, float r,
                                  const float tri[9])
{
    return torus_triangle(point, normal, W, a, R, r, tri, KERNEL_FAST);
}

float contact_torus_edge(float point[3], float normal[3], const float W[3], const float a[3], float R, float r,
                         const float tri[9], const float N[3])
{
    v3 p, n;
    float dist = torus_edge(&p, &n, load(W), load(a), R, r, make_triangle(tri), load(N));
    store(point, p);
    store(normal, n);
    return dist;
}

float contact_sphere_triangle(float point[3], float normal[3], const float Sp[3], float rho, const float tri[9])
{
    triangle t = make_triangle(tri);
    if (degenerate(t))
        return 0.0f;
    v3 S = load(Sp);
    v3 n_unit = t.n * (1.0f / length(t.n));

    if (outside_edge(t, 0, S) || outside_edge(t, 1, S) || outside_edge(t, 2, S)) {
        v3 g;
        bool found = false;
        for (int l = 0; l < 3 && !found; l++) {
            v3 rel = S - t.v[l];
            float ee = dot(t.e[l], t.e[l]);
            float tau = dot(rel, t.e[l]) / ee;
            if (tau >= 0.0f && tau <= 1.0f) {
                g = rel - t.e[l] * tau;
                found = true;
            }
        }
        if (!found) {
            int k = 0;
            float best = length(S - t.v[0]);
            for (int i = 1; i < 3; i++) {
                float d = length(S - t.v[i]);
                if (d < best) {
                    best = d;
                    k = i;
                }
            }
            g = S - t.v[k];
        }
        // A centre right on the boundary has no direction away from it: the
        // face normal serves.
        v3 n = unit_or(g, n_unit);
        store(normal, n);
        store(point, S - n * rho);
        return rho - length(g);
    }

    float depth = rho - dot(n_unit, S - t.v[0]);
    if (depth <= 2.0f * rho) {
        store(normal, n_unit);
        store(point, S - n_unit * rho);
        return depth;
    }
    if (!over_triangle(t, S))
        return 0.0f;
    store(normal, UP);
    store(point, S - n_unit * rho);
    return depth;
}

void contact_ring_point_offset(float point[3], const float u[3], const float W[3], const float a[3], float R, float x)
{
    store(point, ring_nearest(load(W), load(a), R, load(point)) - load(u) * x);
}
