// The rider-against-rider test of one tick, every pair once, for a field of
// 40 and of 160 generated riders standing apart on a grid (the common
// case: nobody within reach of anybody): each pair on its own, as online
// races meet riders, and each rider prepared once a tick, as the race
// step's pass meets them before its broad phase.
#include "bench/bench_start.h"
#include "bike/contact_pair.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/fs_startup.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "platform/truv_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Issue target: 160 riders at 192 ticks a second leave 5.2 ms a tick for
// everything; the pair test should take no more than a tenth of it.
constexpr double TICK_BUDGET_MS = 1000.0 / 192.0;
constexpr double PAIR_SHARE = 0.1;
constexpr float SPACING = 15.0f;  // ft between neighbours, well out of reach

double pair_test_ms(std::vector<rider*>& field, int ticks)
{
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; t++) {
        g_race.tick++;
        for (size_t i = 0; i < field.size(); i++)
            for (size_t j = i + 1; j < field.size(); j++)
                contact_rider_rider(field[i], field[j], 0);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s * 1000.0 / ticks;
}

double prepared_pairs_ms(std::vector<rider*>& field, int ticks)
{
    std::vector<contact_pair_rider> prepared(field.size());
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < ticks; t++) {
        g_race.tick++;
        for (size_t i = 0; i < field.size(); i++)
            contact_pair_prepare(field[i], &prepared[i]);
        for (size_t i = 0; i < field.size(); i++)
            for (size_t j = i + 1; j < field.size(); j++)
                contact_pair_meet(&prepared[i], &prepared[j], 0);
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return s * 1000.0 / ticks;
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_contact_pair"))
        return 1;
    // Riders are dressed with textures and plates: they need a context.
    window* win = truv_gl_window_open("bench", 64, 64, 32, 8, 24, 0, 0);
    if (!win) {
        std::printf("bench_contact_pair: no OpenGL window\n");
        return 1;
    }
    gl_detect_caps();
    font_load_all();
    physics_world_create();
    g_settings.step_length = 1.0 / 128;

    std::vector<rider*> all;
    for (int i = 0; i < RIDER_SLOTS; i++) {
        rider* r = rider_create("crf450(2013)", i, "1", nullptr, nullptr, nullptr, nullptr);
        rider_translate(r, float(i % 16) * SPACING, 3.0f, float(i / 16) * SPACING);
        all.push_back(r);
    }

    for (int n : {40, 160}) {
        std::vector<rider*> field(all.begin(), all.begin() + n);
        pair_test_ms(field, 8);  // warm
        int ticks = n == 40 ? 2000 : 200;
        double ms = pair_test_ms(field, ticks);
        int pairs = n * (n - 1) / 2;
        std::printf("contact_pair_%d: %.4f ms/tick (target: <= %.2f ms/tick, a tenth of a tick at 192 ticks/s; "
                    "%d pairs, %.0f ns a pair)\n",
                    n, ms, TICK_BUDGET_MS * PAIR_SHARE, pairs, ms * 1e6 / pairs);
        prepared_pairs_ms(field, 8);
        double prepared = prepared_pairs_ms(field, ticks);
        std::printf("contact_pair_%d_prepared: %.4f ms/tick (target: <= %.2f ms/tick; each rider prepared once, "
                    "%.0f ns a pair)\n",
                    n, prepared, TICK_BUDGET_MS * PAIR_SHARE, prepared * 1e6 / pairs);
    }

    for (rider* r : all)
        rider_free(r);
    dJointGroupEmpty(contact_joint_group);
    physics_world_destroy();
    truv_gl_window_close(win);
    return 0;
}
