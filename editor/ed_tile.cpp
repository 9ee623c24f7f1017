// Tile-map painting: the tiles whose centres lie in the stroke's capsule take
// the chosen plain ground (or one of its interchangeable variants), and each
// painted tile's eight neighbours are re-chosen from the track's tile list so
// that the corners they share with it show the same ground.
#include "editor/ed_tile.h"

#include "editor/ed_decal.h"
#include "editor/ed_panel.h"
#include "editor/ed_state.h"
#include "track/terrain.h"
#include "track/terrain_deform.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The corner bits of a tile code's mask, and the four corners in that order.
const int CORNER_BITS[4] = {1, 2, 4, 8};

// The ground type shown at each corner of a tile type.
void corner_types(const terrain* t, int type, int out[4])
{
    int code = t->tile_code[type];
    int a = code >> 16, b = (code >> 8) & 255, mask = code & 255;
    for (int k = 0; k < 4; k++)
        out[k] = (mask & CORNER_BITS[k]) ? b : a;
}

bool in_map(const terrain* t, int x, int z)
{
    int n = 1 << t->levels;
    return x >= 0 && z >= 0 && x < n && z < n;
}

void store_tile(terrain* t, int x, int z, int type)
{
    if (!in_map(t, x, z) || t->frozen)
        return;
    t->modified = 1;
    t->tilemap[z * (1 << t->levels) + x] = uint8_t(type);
}

// The type the brush lays: the "Tile" choice, or at random one of the
// types that share its code.
int chosen_type(const terrain* t, int w)
{
    std::vector<int> variants;
    for (int k = 0; k < t->tile_count; k++)
        if (t->tile_code[k] == t->tile_code[w])
            variants.push_back(k);
    if (variants.size() < 2)
        return w;
    return variants[size_t(ed_rand15()) % variants.size()];
}

// Distance from Q to the segment A-B.
float capsule_distance(float qx, float qz, float ax, float az, float bx, float bz)
{
    float dx = bx - ax, dz = bz - az;
    float len2 = dx * dx + dz * dz;
    float t = (qx - ax) * dx + (qz - az) * dz;
    if (t >= len2)
        return std::hypot(qx - bx, qz - bz);
    if (t > 0)
        return std::hypot(qx - ax - dx * t / len2, qz - az - dz * t / len2);
    return std::hypot(qx - ax, qz - az);
}

int clamp_int(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

}  // namespace

void ed_tile_fix_corners(terrain* t, int x, int z, int type, int corner_mask)
{
    int n = 1 << t->levels;
    int cx = clamp_int(x, 0, n - 1), cz = clamp_int(z, 0, n - 1);
    int corners[4];
    corner_types(t, t->tilemap[cz * n + cx], corners);
    bool already = true;
    for (int k = 0; k < 4; k++)
        if ((corner_mask & CORNER_BITS[k]) && corners[k] != type) {
            already = false;
            corners[k] = type;
        }
    if (already)
        return;
    for (int k = 0; k < t->tile_count; k++) {
        int have[4];
        corner_types(t, k, have);
        if (std::equal(have, have + 4, corners)) {
            store_tile(t, x, z, k);
            return;
        }
    }
    // No tile of the list shows that pattern: the neighbour keeps its look.
}

void ed_tile_paint(float x0, float z0, float x1, float z1, float radius)
{
    terrain* t = ed_state.terr;
    if (!t || t->tile_count < 1 || !t->tilemap)
        return;
    float cell = t->cell_size;
    // Held to the last vertex, not the last cell: the strict bounds of the
    // loops below then still reach the tiles of the last row and column.
    int last = t->verts_per_side - 1;
    int i0 = clamp_int(int(std::floor((std::min(x0, x1) - radius) / cell)), 0, last);
    int i1 = clamp_int(int(std::ceil((std::max(x0, x1) + radius) / cell)), 0, last);
    int j0 = clamp_int(int(std::floor((std::min(z0, z1) - radius) / cell)), 0, last);
    int j1 = clamp_int(int(std::ceil((std::max(z0, z1) + radius) / cell)), 0, last);
    terrain_relight(t, i0, j0, i1, j1);

    int w = clamp_int(int(ed_tile_slider.value), 0, t->tile_count - 1);
    // The eight neighbours and the corners each shares with the painted tile.
    struct neighbour {
        int dx, dz, mask;
    };
    const neighbour around[8] = {{-1, -1, 1}, {0, -1, 3}, {1, -1, 2}, {-1, 0, 5},
                                 {1, 0, 10},  {-1, 1, 4}, {0, 1, 12}, {1, 1, 8}};
    for (int j = j0 | 1; j < j1; j += 2)
        for (int i = i0 | 1; i < i1; i += 2) {
            if (capsule_distance(i * cell, j * cell, x0, z0, x1, z1) > radius)
                continue;
            int tx = i / 2, tz = j / 2;
            store_tile(t, tx, tz, chosen_type(t, w));
            for (const neighbour& nb : around)
                ed_tile_fix_corners(t, tx + nb.dx, tz + nb.dz, w, nb.mask);
        }
}
