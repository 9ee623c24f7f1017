#include "track/terrain_error.h"

#include <cmath>
#include <cstdint>

namespace {

// Units charged when a triangle's scan starts or resumes.
constexpr int64_t TRIANGLE_START_COST = 10;

// One right triangle of a node: its right-angle corner and the steps from it
// along the two legs.
struct triangle {
    int cx, cz;  // right-angle corner
    int sx, sz;  // +1 or -1: towards the other corners
};

inline float height(const terrain* t, int i, int j)
{
    return t->heights[j * t->verts_per_side + i];
}

// The node's two triangles, split along the diagonal its parity chooses.
void node_triangles(int x, int z, int x0, int z0, int x1, int z1, triangle out[2])
{
    if (((x ^ z) & 1) == 0) {
        // Diagonal from (x1, z0) to (x0, z1).
        out[0] = {x0, z0, 1, 1};
        out[1] = {x1, z1, -1, -1};
    } else {
        // Diagonal from (x0, z0) to (x1, z1).
        out[0] = {x0, z1, 1, -1};
        out[1] = {x1, z0, -1, 1};
    }
}

// Largest deviation of row m of the triangle from the plane through its
// corners.
float row_deviation(const terrain* t, const triangle& tri, int size, int m, float inv_size)
{
    float hc = height(t, tri.cx, tri.cz);
    float gx = (height(t, tri.cx + tri.sx * size, tri.cz) - hc) * inv_size;
    float gz = (height(t, tri.cx, tri.cz + tri.sz * size) - hc) * inv_size;
    int j = tri.cz + tri.sz * m;
    float row_base = hc + float(m) * gz;
    float worst = 0.0f;
    for (int a = 0; a <= size - m; a++) {
        float plane = row_base + float(a) * gx;
        float dev = std::fabs(height(t, tri.cx + tri.sx * a, j) - plane);
        if (dev > worst)
            worst = dev;
    }
    return worst;
}

inline float next_value(const terrain* t, int depth, int x, int z)
{
    int side = 1 << depth;
    if (x < 0 || z < 0 || x >= side || z >= side)
        return 0.0f;
    return t->node_error_next[terrain_node_index(depth, x, z)];
}

float node_value(const terrain* t, int depth, int x, int z, float deviation)
{
    float half_diagonal = float(0.7071067811865476 * double(t->world_size)) * std::ldexp(1.0f, -depth);
    float own = deviation / t->lod_tolerance + half_diagonal;
    own *= own;
    if (depth == t->levels)
        return own;
    int c = depth + 1;
    int cx = 2 * x, cz = 2 * z;
    // The eight finer nodes that touch the children's outer edges.
    static const int around[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    float m8 = 0.0f;
    for (const auto& o : around) {
        float v = next_value(t, c, cx + o[0], cz + o[1]);
        if (v > m8)
            m8 = v;
    }
    // A little more than the distance between the node's centre and the centre
    // of such a neighbour, in child sizes: sqrt(10) / 2 * (1 + 1/1024).
    const float c10 = float(std::sqrt(10.0));
    float reach = float(std::sqrt(m8)) + std::ldexp(1.0f, -c) * t->world_size * c10 * 0.50048828125f;
    float value = reach * reach;
    if (own > value)
        value = own;
    for (int k = 0; k < 4; k++) {
        float v = next_value(t, c, cx + (k & 1), cz + (k >> 1));
        if (v > value)
            value = v;
    }
    return value;
}

}  // namespace

int terrain_update_error(terrain* t, int budget)
{
    if (t->error_pass_version >= 0) {
        if (t->error_pass_version == t->height_version)
            return 1;
        t->error_pass_version = -t->height_version;
    }
    t->error_pass_budget = budget;
    // Kept wide: a full pass of a large terrain charges more than an int holds
    // below the unlimited budget.
    int64_t left = budget;
    int n = 1 << t->levels;
    for (int depth = t->error_pass_level; depth >= 0; depth--) {
        int side = 1 << depth;
        int half = n >> depth;
        int size = 2 * half;
        float inv_size = float(1.0 / double(size));
        for (int z = t->error_pass_z; z < side; z++) {
            for (int x = t->error_pass_x; x < side; x++) {
                int x0 = 2 * x * half, z0 = 2 * z * half;
                triangle tris[2];
                node_triangles(x, z, x0, z0, x0 + size, z0 + size, tris);
                for (int phase = t->error_pass_phase; phase < 2; phase++) {
                    left -= TRIANGLE_START_COST;
                    for (int m = t->error_pass_row; m <= size; m++) {
                        float dev = row_deviation(t, tris[phase], size, m, inv_size);
                        if (dev > t->error_pass_max)
                            t->error_pass_max = dev;
                        left -= size - m - 1;
                        if (left < 0) {
                            t->error_pass_level = depth;
                            t->error_pass_x = x;
                            t->error_pass_z = z;
                            t->error_pass_phase = phase;
                            t->error_pass_row = m + 1;
                            t->error_pass_budget = int(left < INT32_MIN ? INT32_MIN : left);
                            return 0;
                        }
                    }
                    t->error_pass_row = 0;
                }
                t->node_error_next[terrain_node_index(depth, x, z)] = node_value(t, depth, x, z, t->error_pass_max);
                t->error_pass_max = 0.0f;
                t->error_pass_phase = 0;
            }
            t->error_pass_x = 0;
        }
        t->error_pass_z = 0;
    }
    t->error_pass_version = -t->error_pass_version;
    t->error_pass_level = t->levels;
    t->error_pass_x = 0;
    t->error_pass_z = 0;
    float* done = t->node_error_next;
    t->node_error_next = t->node_error;
    t->node_error = done;
    return 1;
}
