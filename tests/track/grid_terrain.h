// A terrain built in memory for the tests of deformation, relighting, the
// error pass, dirty marking and the decal grid: the owned arrays a load would
// allocate, without files, textures or a GL context.
#pragma once

#include "platform/truv_array.h"
#include "track/terrain.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

// The vectors own the storage and t holds plain pointers into them. Resizing a vector later may
// leave its pointer dangling unless it is set again, as with_terrain_shaders does for normals.
struct grid_terrain {
    std::unique_ptr<terrain> t{new terrain};
    std::vector<float> heights;
    std::vector<float> error_a, error_b;
    std::vector<uint8_t> shading, shadows, normals, tilemap, node_open, lowdetail_dirty;
    std::vector<int> block_dirty;

    // levels L, cell size in feet, ground texture mode (0 = none yet).
    explicit grid_terrain(int levels = 7, float cell = 1.0f, int tex_mode = TERRAIN_TEX_SOFT)
    {
        // Runs before the fields are filled in, so the values below stand over whatever the reset
        // leaves.
        terrain_reset(t.get());
        int n = 1 << levels;
        // Two cells per tile along a side, plus the closing vertex: 7 levels give n = 128 and v =
        // 257, and with 1 foot cells a world 256 feet wide.
        int v = 2 * n + 1;
        int nodes = terrain_node_count(levels);
        heights.assign(size_t(v) * v, 0.0f);
        error_a.assign(nodes, 0.0f);
        error_b.assign(nodes, 0.0f);
        shading.assign(size_t(v) * v * 3, 0);
        shadows.assign(size_t(v) * v, 0);
        tilemap.assign(size_t(n) * n, 0);
        // One bit per node, rounded up to whole bytes.
        node_open.assign((nodes + 7) / 8, 0);
        // One entry per 64 by 64 tiles: 6 levels give 1, 7 give 4. With fewer levels there are
        // none, and t->block_dirty is null.
        int blocks = levels >= 6 ? (n / 64) * (n / 64) : 0;
        block_dirty.assign(blocks, 0);
        t->levels = levels;
        t->verts_per_side = v;
        t->cell_size = cell;
        t->tile_size = 2.0f * cell;
        t->world_size = float(2 * n) * cell;
        t->heights = heights.data();
        t->node_error = error_a.data();
        t->node_error_next = error_b.data();
        t->shading = shading.data();
        t->shadows = shadows.data();
        t->tilemap = tilemap.data();
        t->node_open = node_open.data();
        t->block_dirty = blocks ? block_dirty.data() : nullptr;
        t->tile_count = 1;
        t->lod_tolerance = 0.5f;
        t->height_version = 1;
        t->error_pass_level = levels;
        t->tex_mode = tex_mode;
        t->frame_stamp = 7;
        t->viewer_cell[0] = 0;
        t->viewer_cell[1] = 0;
        if (tex_mode == TERRAIN_TEX_COPY || tex_mode == TERRAIN_TEX_FBO) {
            // A third of 2n / 128, rounded up: 7 levels give (2 + 2) / 3 = 1, 9 levels give (8 +
            // 2) / 3 = 3. The dirty bits then cover c * c squares, so 9 of them take 2 bytes.
            int c = (2 * n / 128 + 2) / 3;
            t->lowdetail_count = c;
            lowdetail_dirty.assign((c * c + 7) / 8, 0);
            t->lowdetail_dirty = lowdetail_dirty.data();
        }
        for (auto& row : t->decal_grid)
            for (growable_array& bucket : row)
                truv_array_init(&bucket, 4);
        truv_array_init(&t->decal_merge[0], 4);
        truv_array_init(&t->decal_merge[1], 4);
        truv_array_init(&t->decal_list, int(sizeof(decal)));
    }

    ~grid_terrain()
    {
        // The growable arrays are not backed by the vectors, so each one initialised in the
        // constructor is freed here.
        for (auto& row : t->decal_grid)
            for (growable_array& bucket : row)
                truv_array_free(&bucket);
        truv_array_free(&t->decal_merge[0]);
        truv_array_free(&t->decal_merge[1]);
        truv_array_free(&t->decal_list);
    }

    grid_terrain(const grid_terrain&) = delete;
    grid_terrain& operator=(const grid_terrain&) = delete;

    int v() const { return t->verts_per_side; }
    // Rows run along i: with 7 levels h(3, 2) is element 2 * 257 + 3 = 517. A write shows through
    // t->heights at once but leaves height_version, the errors and the dirty marks untouched.
    float& h(int i, int j) { return heights[size_t(j) * v() + i]; }
    const uint8_t* shade(int i, int j) const { return &shading[(size_t(j) * v() + i) * 3]; }

    // Turns the normal map on, as a load with terrain shaders would.
    void with_terrain_shaders()
    {
        // Sized before its pointer is taken, because assign may move the storage.
        normals.assign(size_t(v()) * v() * 3, 0);
        t->normal_map = normals.data();
        t->terrain_shaders = 1;
    }
};
