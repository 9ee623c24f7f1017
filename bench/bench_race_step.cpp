// Whole race ticks through race_step: fields of 8, 40 and 160 robots lined
// up by race_start on the generated starter track, timed from the gate
// drop on. Per field: ticks per second, the 50th and 99th percentile tick,
// the time of each piece of the step (rider pairs, dirt spray, world step,
// robots, rider steps, gate updates, particles), allocations in a steady
// tick, the world step's share of the tick and our own pieces per rider.
#include "bench/bench_start.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/robot_drive.h"
#include "core/font.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "game/race/race.h"
#include "game/race/race_roster.h"
#include "game/race/race_test.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "platform/truv_window.h"
#include "track/track_loader.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

// Every allocation of the process, ours and the physics library's.
static std::atomic<long> g_allocations{0};
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void* malloc(size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

using clock_type = std::chrono::steady_clock;

constexpr double TARGET_P99_MS = 1000.0 / 128.0;
// The largest field may take half a tick more at its slowest.
constexpr double TARGET_P99_160_MS = 1.5 * 1000.0 / 128.0;
// The physics library's world step is the one cost of the tick that is not
// ours: at this share our own pieces together take at most about half as
// long as it (0.35 of the tick against 0.65).
constexpr double TARGET_WORLD_SHARE = 0.65;
constexpr double TARGET_PAIRS_160_MS = 0.2;

clock_type::time_point g_mark;
double g_phase_ms[RACE_PHASES];

void phase_done(int phase)
{
    clock_type::time_point now = clock_type::now();
    g_phase_ms[phase] += std::chrono::duration<double, std::milli>(now - g_mark).count();
    g_mark = now;
}

void add_robot_on_grid(int s)
{
    const robot_roster_row& row = robot_roster[s % ROBOT_ROSTER_ROWS];
    rider* r = rider_create(bike_alias(row.bike), s, row.plate, nullptr, nullptr, nullptr, nullptr);
    race_place_on_grid(r, s);
    robot_set_personality(r, row.personality);
    g_race.rider_table[s] = {r, RIDER_ROBOT};
}

// The field's start, raced on from where the timing stopped: the seconds
// from the first robot's passing of the first timing gate to the last
// one's (within two minutes of the drop), and the riders crashed by then.
void start_figures(int n)
{
    const int32_t limit = g_race.start_tick + 120 * 128;
    auto passed = [](const rider* r) { return rider_get_gate_tick(r, 0) >= 0; };
    for (;;) {
        bool all = true;
        for (const rider_slot& s : g_race.rider_table)
            all = all && (!s.r || passed(s.r));
        if (all || g_race.tick >= limit)
            break;
        race_step();
    }
    int32_t first = -1, last = -1;
    int riders = 0, through = 0, crashed = 0, crashes = 0;
    for (const rider_slot& s : g_race.rider_table) {
        if (!s.r)
            continue;
        riders++;
        crashed += s.r->crash_count > 0;
        crashes += s.r->crash_count;
        int32_t t = rider_get_gate_tick(s.r, 0);
        if (t < 0)
            continue;
        through++;
        first = first < 0 ? t : std::min(first, t);
        last = std::max(last, t);
    }
    const char* target = n <= 8 ? "<= 10 s" : n <= 40 ? "<= 20 s" : "none named";
    std::printf("race_step_%d_first_gate_spread: %.1f s (target: %s; %d of %d riders through)\n", n,
                first < 0 ? 0.0 : double(last - first) / 128.0, target, through, riders);
    std::printf("race_step_%d_crashed: %d riders (target: none named; %d crashes by %.0f s after the drop)\n", n,
                crashed, crashes, double(g_race.tick - g_race.start_tick) / 128.0);
}

// The world step's share of the whole tick, the rider pairs (and how many
// reach the pair test), and our pieces that grow with the field per rider.
void print_our_share(int n, int riders, int ticks, double mean_ms, long pairs_tested)
{
    const double* p = g_phase_ms;
    const double world = p[RACE_PHASE_WORLD] / ticks;
    if (n == 40 || n == 160)
        std::printf("race_step_%d_world_share: %.2f of the tick, %.3f of %.3f ms (target: >= %.2f)\n", n,
                    world / mean_ms, world, mean_ms, TARGET_WORLD_SHARE);
    else
        std::printf("race_step_%d_world_share: %.2f of the tick (target: none named for this field)\n", n,
                    world / mean_ms);
    if (n == 160)
        std::printf("race_step_%d_pairs: %.3f ms/tick (target: <= %.1f ms)\n", n, p[RACE_PHASE_PAIRS] / ticks,
                    TARGET_PAIRS_160_MS);
    std::printf("race_step_%d_pairs_tested: %.1f pairs/tick after the broad phase (target: none named)\n", n,
                double(pairs_tested) / ticks);
    const double us = 1000.0 / (double(ticks) * riders);
    std::printf("race_step_%d_per_rider: contacts %.2f, pairs %.2f, robots %.2f, rider steps %.2f us/tick "
                "(target: none named)\n",
                n, p[RACE_PHASE_CONTACTS] * us, p[RACE_PHASE_PAIRS] * us, p[RACE_PHASE_ROBOTS] * us,
                p[RACE_PHASE_RIDERS] * us);
}

void run_field(int n)
{
    std::vector<int32_t> lineup(LINEUP_SLOTS, LINEUP_EMPTY);
    std::fill(lineup.begin(), lineup.begin() + std::min(n, ROBOT_ROSTER_ROWS), int32_t(LINEUP_ROBOT));
    if (!race_start(lineup.data(), 0, 0, 0, 1000, 1)) {
        std::printf("bench_race_step: the starter track does not load\n");
        return;
    }
    // The roster holds 80 robots: a bigger field gets the same robots again
    // on the grid rows behind them.
    for (int s = ROBOT_ROSTER_ROWS; s < n; s++)
        add_robot_on_grid(s);
    int riders = 0;
    for (const rider_slot& s : g_race.rider_table)
        riders += s.r != nullptr;
    // Up to the gate drop and a little after it: the field on the move.
    while (g_race.tick < g_race.start_tick + 128)
        race_step();
    const int ticks = n >= 160 ? 1024 : n >= 40 ? 2048 : 4096;
    std::vector<double> tick_ms;
    tick_ms.reserve(size_t(ticks));
    std::fill(g_phase_ms, g_phase_ms + RACE_PHASES, 0.0);
    race_phase_done = phase_done;
    long allocations = 0, pairs_tested = 0;
    for (int t = 0; t < ticks; t++) {
        long a0 = g_allocations.load();
        clock_type::time_point start = clock_type::now();
        g_mark = start;
        race_step();
        tick_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count());
        allocations += g_allocations.load() - a0;
        pairs_tested += race_pairs_tested();
    }
    race_phase_done = nullptr;
    double total = 0;
    for (double v : tick_ms)
        total += v;
    std::sort(tick_ms.begin(), tick_ms.end());
    double p50 = tick_ms[tick_ms.size() / 2];
    double p99 = tick_ms[std::min(tick_ms.size() - 1, size_t(double(tick_ms.size()) * 0.99))];
    double mean = total / ticks;
    const char* target = n == 160 ? "(target: >= 128 ticks/s, real time)" : "(target: none named for this field)";
    std::printf("race_step_%d: %.0f ticks/s with %d riders %s\n", n, 1000.0 / mean, riders, target);
    std::printf("race_step_%d_p50: %.3f ms (target: none named)\n", n, p50);
    if (n == 160)
        std::printf("race_step_%d_p99: %.3f ms (target: < %.1f ms, one and a half ticks)\n", n, p99, TARGET_P99_160_MS);
    else
        std::printf("race_step_%d_p99: %.3f ms (target: < %.1f ms, one tick of real time)\n", n, p99, TARGET_P99_MS);
    const double* p = g_phase_ms;
    std::printf("race_step_%d_phases: contacts %.3f, pairs %.3f, spray %.3f, world step %.3f, erosion %.3f, "
                "robots %.3f, rider steps %.3f, gates %.3f, particles %.3f, rest %.3f ms/tick (target: none "
                "named)\n",
                n, p[RACE_PHASE_CONTACTS] / ticks, p[RACE_PHASE_PAIRS] / ticks, p[RACE_PHASE_SPRAY] / ticks,
                p[RACE_PHASE_WORLD] / ticks, p[RACE_PHASE_EROSION] / ticks, p[RACE_PHASE_ROBOTS] / ticks,
                p[RACE_PHASE_RIDERS] / ticks, p[RACE_PHASE_GATES] / ticks, p[RACE_PHASE_PARTICLES] / ticks,
                (p[RACE_PHASE_REMOTE] + p[RACE_PHASE_REST]) / ticks);
    std::printf("race_step_%d_allocations: %.2f per tick (target: 0 of ours; the physics library's own)\n", n,
                double(allocations) / ticks);
    print_our_share(n, riders, ticks, mean, pairs_tested);
    start_figures(n);
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_race_step"))
        return 1;
    window* win = truv_gl_window_open("bench", 64, 64, 32, 8, 24, 0, 0);
    if (!win) {
        std::printf("bench_race_step: no OpenGL window\n");
        return 1;
    }
    game_window = nullptr;
    gl_detect_caps();
    font_load_all();
    physics_world_create();
    g_settings.step_length = 1.0 / 128;
    game_list_tracks();
    ui_choice_set_by_name(&cfg_track, "Starter Loop");
    race_fill_bike_hooks();
    for (int n : {8, 40, 160})
        run_field(n);
    race_start(std::vector<int32_t>(LINEUP_SLOTS, LINEUP_EMPTY).data(), 0, 0, 0, 1, 1);
    track_free();
    truv_gl_window_close(win);
    return 0;
}
