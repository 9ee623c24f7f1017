// Wheel searches against the terrain: the thorough one every wheel makes in
// every step, and the dirt spray's first-hit one. Wheels stand, lean and
// sink into the ground of the generated starter track.
#include "bench/bench_start.h"
#include "bike/contact_wheel.h"
#include "core/fs_startup.h"
#include "core/gl_caps.h"
#include "platform/truv_window.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/terrain_query.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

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
    if (!bench_start_data("bench_contact_wheel"))
        return 1;
    // The terrain loader makes the ground textures: it needs a context.
    window* win = truv_gl_window_open("bench", 64, 64, 32, 8, 24, 0, 0);
    if (!win) {
        std::printf("bench_contact_wheel: no OpenGL window\n");
        return 1;
    }
    gl_detect_caps();
    std::unique_ptr<terrain> t(new terrain);
    terrain_reset(t.get());
    if (!terrain_load(t.get(), "@starter", TERRAIN_TEX_SOFT)) {
        std::printf("bench_contact_wheel: the starter track does not load\n");
        truv_gl_window_close(win);
        return 1;
    }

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
    terrain_free(t.get());
    truv_gl_window_close(win);
    return 0;
}
