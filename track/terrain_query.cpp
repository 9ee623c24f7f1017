#include "track/terrain_query.h"

#include <cmath>

namespace {

// The triangle under a point: right-angle corner c with its x-neighbour a and
// z-neighbour b (unclamped vertex indexes), and the point's coordinates
// measured from c towards a and b.
struct cell_triangle {
    int ci, cj, ai, aj, bi, bj;
    float u, v;
};

inline int clamp_index(int k, int last)
{
    return k < 0 ? 0 : (k > last ? last : k);
}

inline float vertex_height(const terrain* t, int i, int j)
{
    int last = t->verts_per_side - 1;
    return t->heights[clamp_index(j, last) * t->verts_per_side + clamp_index(i, last)];
}

// Grid coordinate of a world coordinate. Anything beyond one cell outside the
// grid behaves exactly like the border (the clamped vertices make the result
// independent of the position there), so far-off and non-finite points are
// pulled in before floor() turns them into an index.
inline float grid_coord(float c, float inv_cell, float limit)
{
    float f = c * inv_cell;
    if (!(f >= -1.0f))
        return -1.0f;
    if (f > limit)
        return limit;
    return f;
}

void pick_triangle(const terrain* t, float x, float z, cell_triangle* r)
{
    float inv = 1.0f / t->cell_size;
    float limit = float(t->verts_per_side);
    float fx = grid_coord(x, inv, limit);
    float fz = grid_coord(z, inv, limit);
    int i = int(std::floor(fx));
    int j = int(std::floor(fz));
    float u = fx - float(i);
    float v = fz - float(j);
    if ((i + j) & 1) {
        // Diagonal from (i + 1, j) to (i, j + 1).
        if (u + v <= 1.0f)
            *r = {i, j, i + 1, j, i, j + 1, u, v};
        else
            *r = {i + 1, j + 1, i, j + 1, i + 1, j, 1.0f - u, 1.0f - v};
    } else {
        // Diagonal from (i, j) to (i + 1, j + 1).
        if ((1.0f - u) + v <= 1.0f)
            *r = {i + 1, j, i, j, i + 1, j + 1, 1.0f - u, v};
        else
            *r = {i, j + 1, i + 1, j + 1, i, j, u, 1.0f - v};
    }
}

}  // namespace

float terrain_height_at(const terrain* t, float x, float z)
{
    cell_triangle tr;
    pick_triangle(t, x, z, &tr);
    float hc = vertex_height(t, tr.ci, tr.cj);
    float ha = vertex_height(t, tr.ai, tr.aj);
    float hb = vertex_height(t, tr.bi, tr.bj);
    return hc + tr.u * (ha - hc) + tr.v * (hb - hc);
}

void terrain_normal_at(const terrain* t, float x, float z, float out[3])
{
    cell_triangle tr;
    pick_triangle(t, x, z, &tr);
    float hc = vertex_height(t, tr.ci, tr.cj);
    float e1x = float(tr.ai - tr.ci) * t->cell_size;
    float e1y = vertex_height(t, tr.ai, tr.aj) - hc;
    float e2y = vertex_height(t, tr.bi, tr.bj) - hc;
    float e2z = float(tr.bj - tr.cj) * t->cell_size;
    // e1 = (e1x, e1y, 0), e2 = (0, e2y, e2z).
    out[0] = e1y * e2z;
    out[1] = -e1x * e2z;
    out[2] = e1x * e2y;
    if (out[1] < 0.0f) {
        out[0] = -out[0];
        out[1] = -out[1];
        out[2] = -out[2];
    }
}

void terrain_vertex_normal(const terrain* t, int i, int j, float out[3])
{
    static const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    float h0 = vertex_height(t, i, j);
    float p[8][3];
    for (int k = 0; k < 8; k++) {
        p[k][0] = float(ring[k][0]) * t->cell_size;
        p[k][1] = vertex_height(t, i + ring[k][0], j + ring[k][1]) - h0;
        p[k][2] = float(ring[k][1]) * t->cell_size;
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int k = 0; k < 8; k++) {
        const float* a = p[(k + 1) & 7];
        const float* b = p[k];
        float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
        float len = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        for (int m = 0; m < 3; m++)
            sum[m] += c[m] / len;
    }
    float len = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    for (int m = 0; m < 3; m++)
        out[m] = sum[m] / len;
}

int terrain_tile_at(const terrain* t, float x, float z)
{
    int n = 1 << t->levels;
    float s = 0.5f / t->cell_size;
    float top = float(n - 1);
    float tx = x * s;
    float tz = z * s;
    // Written so that a non-finite coordinate lands on column or row 0.
    tx = tx >= 0.0f ? (tx <= top ? tx : top) : 0.0f;
    tz = tz >= 0.0f ? (tz <= top ? tz : top) : 0.0f;
    return t->tilemap[int(tz) * n + int(tx)];
}
