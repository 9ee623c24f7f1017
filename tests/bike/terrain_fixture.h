// A small terrain in memory for the contact tests: 2^levels tiles per side
// over the fixture's own height and tile arrays, every height h0 and every
// tile of type 0.
#pragma once

#include "track/terrain.h"
#include "track/terrain_query.h"

#include <cstdint>
#include <memory>
#include <vector>

struct test_terrain {
    std::unique_ptr<terrain> t{new terrain};
    std::vector<float> heights;
    std::vector<uint8_t> tiles;
    int V;

    explicit test_terrain(int levels = 3, float cell = 2.0f, float h0 = 0.0f)
    {
        int n = 1 << levels;
        V = 2 * n + 1;
        heights.assign(size_t(V) * V, h0);
        tiles.assign(size_t(n) * n, 0);
        terrain_reset(t.get());
        t->levels = levels;
        t->verts_per_side = V;
        t->cell_size = cell;
        t->tile_size = 2 * cell;
        t->world_size = 2 * n * cell;
        t->tile_count = 1;
        t->heights = heights.data();
        t->tilemap = tiles.data();
    }
    void set(int i, int j, float h) { heights[size_t(j) * V + i] = h; }
    void fill(float h) { heights.assign(heights.size(), h); }
};
