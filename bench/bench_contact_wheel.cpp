// Wheel searches against the terrain: the thorough one every wheel makes in
// every step, and the dirt spray's first-hit one. Wheels stand, lean and
// sink into rolling ground the size of the generated starter track.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bike/contact_wheel.h"
#include "track/terrain.h"
#include "track/terrain_query.h"

namespace {

// The starter track's size: levels 8 (513 x 513 vertices), cells of 4 ft.
constexpr int LEVELS = 8;
constexpr float CELL = 4.0f;
constexpr float RING = 0.8333333f;
constexpr float TUBE = 0.3333333f;
// 160 riders, two wheels each, 128 steps a second.
constexpr double NEEDED = 160.0 * 2.0 * 128.0;

struct pose {
    float W[3];
    float a[3];
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    std::unique_ptr<terrain> t(new terrain);
    terrain_reset(t.get());
    int n = 1 << LEVELS;
    int v = 2 * n + 1;
    std::vector<float> heights(size_t(v) * v);
    std::vector<uint8_t> tiles(size_t(n) * n, 0);
    for (int j = 0; j < v; j++)
        for (int i = 0; i < v; i++)
            heights[size_t(j) * v + i] =
                30.0f * std::sin(i * 0.03f) * std::cos(j * 0.02f) + 0.3f * std::sin(i * 1.7f + j);
    t->levels = LEVELS;
    t->verts_per_side = v;
    t->cell_size = CELL;
    t->tile_size = 2.0f * CELL;
    t->world_size = float(2 * n) * CELL;
    t->heights = heights.data();
    t->tilemap = tiles.data();
    t->tile_count = 1;

    // Wheels anywhere on the track, yawed and leaning up to 45 degrees,
    // from just clear of the ground to sunk by their tube.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<pose> poses(4096);
    for (pose& p : poses) {
        float x = 20.0f + unit(rng) * (t->world_size - 40.0f);
        float z = 20.0f + unit(rng) * (t->world_size - 40.0f);
        float yaw = unit(rng) * 6.2831853f, lean = (unit(rng) - 0.5f) * 1.5707963f;
        p.a[0] = std::cos(yaw) * std::cos(lean);
        p.a[1] = std::sin(lean);
        p.a[2] = std::sin(yaw) * std::cos(lean);
        p.W[0] = x;
        p.W[1] = terrain_height_at(t.get(), x, z) + RING + TUBE - unit(rng) * 0.4f;
        p.W[2] = z;
    }

    const int searches = 400000;
    int found = 0;
    float point[3], normal[3], depth;
    auto start = std::chrono::steady_clock::now();
    for (int k = 0; k < searches; k++) {
        const pose& p = poses[size_t(k) % poses.size()];
        found += contact_torus_terrain_deepest(t.get(), p.W, p.a, RING, TUBE, point, normal, &depth);
    }
    double deepest = searches / seconds_since(start);

    int found_first = 0;
    start = std::chrono::steady_clock::now();
    for (int k = 0; k < searches; k++) {
        const pose& p = poses[size_t(k) % poses.size()];
        found_first += contact_torus_terrain_first(t.get(), p.W, p.a, RING, TUBE, point, normal, &depth);
    }
    double first = searches / seconds_since(start);

    std::printf("contact_wheel_deepest: %.0f searches/s (target: >= %.0f searches/s, 160 riders x 2 wheels x 128 "
                "steps; %d of %d touched)\n",
                deepest, NEEDED, found, searches);
    std::printf("contact_wheel_first: %.0f searches/s (target: faster than the deepest search; %d of %d touched)\n",
                first, found_first, searches);
    return 0;
}
