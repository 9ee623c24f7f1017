// Costs of changing the height field while racing: one erosion-sized
// deformation (with its relighting and dirty marking), and the per-frame
// slice of the node error pass that absorbs the change afterwards.
#include "track/terrain.h"
#include "track/terrain_deform.h"
#include "track/terrain_error.h"
#include "track/track_lighting.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The size of the generated starter track: levels 8 (513 x 513 vertices),
// cells of 4 ft; the default erosion radius of a ground type is 4 ft.
constexpr int LEVELS = 8;
constexpr float CELL = 4.0f;
constexpr float EROSION_RADIUS = 4.0f;
constexpr int FRAME_BUDGET = 8000;

struct bench_terrain {
    std::unique_ptr<terrain> t{new terrain};
    std::vector<float> heights, error_a, error_b;
    std::vector<uint8_t> shading, shadows;

    bench_terrain()
    {
        terrain_reset(t.get());
        int n = 1 << LEVELS;
        int v = 2 * n + 1;
        heights.resize(size_t(v) * v);
        for (int j = 0; j < v; j++)
            for (int i = 0; i < v; i++)
                heights[size_t(j) * v + i] = 30.0f * std::sin(i * 0.03f) * std::cos(j * 0.02f);
        error_a.assign(terrain_node_count(LEVELS), 0.0f);
        error_b.assign(terrain_node_count(LEVELS), 0.0f);
        shading.assign(size_t(v) * v * 3, 0);
        shadows.assign(size_t(v) * v, 0);
        t->levels = LEVELS;
        t->verts_per_side = v;
        t->cell_size = CELL;
        t->tile_size = 2.0f * CELL;
        t->world_size = float(2 * n) * CELL;
        t->heights = heights.data();
        t->node_error = error_a.data();
        t->node_error_next = error_b.data();
        t->shading = shading.data();
        t->shadows = shadows.data();
        t->lod_tolerance = 0.01f;
        t->height_version = 1;
        t->error_pass_level = LEVELS;
        t->min_height = -30.0f;
        t->max_height = 30.0f;
    }
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    track_lighting_defaults();
    bench_terrain b;
    terrain* t = b.t.get();
    terrain_update_error(t, TERRAIN_ERROR_BUDGET_ALL);

    // Dig and pile pairs along a line across the track, as wheels do.
    const int deforms = 200000;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < deforms; k++) {
        float x = 100.0f + float(k % 1000) * 1.7f;
        float z = 300.0f + float((k / 1000) % 100) * 13.0f;
        terrain_deform(t, x, z, EROSION_RADIUS, (k & 1) ? 0.01f : -0.01f);
    }
    double us = seconds_since(start) * 1e6 / deforms;
    std::printf("terrain_deform at the erosion radius (%.0f ft, %.0f ft cells): %.3f us "
                "(target: up to 4 per rider per 1/128 s step)\n",
                EROSION_RADIUS, CELL, us);

    // One pass after the change, in per-frame slices.
    long calls = 0;
    long total = 0;
    int most = 0;
    start = std::chrono::steady_clock::now();
    for (;;) {
        int done = terrain_update_error(t, FRAME_BUDGET);
        calls++;
        if (done)
            break;
        int spent = FRAME_BUDGET - t->error_pass_budget;
        total += spent;
        if (spent > most)
            most = spent;
    }
    double pass_us = seconds_since(start) * 1e6;
    int row = 2 * (1 << LEVELS);
    std::printf("terrain_update_error work per call at budget %d: mean %.0f units, most %d units "
                "(target: at most %d, the budget plus one row of %d and a triangle start)\n",
                FRAME_BUDGET, calls > 1 ? double(total) / double(calls - 1) : 0.0, most, FRAME_BUDGET + row + 10, row);
    std::printf("terrain_update_error time per call at budget %d: %.1f us over %ld calls "
                "(target: a small part of a frame)\n",
                FRAME_BUDGET, pass_us / double(calls), calls);
    return 0;
}
