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

// The islands the world step solves, looked at just before it: bodies
// joined by joints, each island solved on its own as one dense system whose
// cost grows with the cube of its constraint rows. Rows as the solver counts
// them, but for a contact: 3 (1 for the frictionless springs between the
// parts of one rider).
struct island_figures {
    long ticks = 0, islands = 0, bodies = 0, rows = 0;
    long largest_bodies = 0, largest_riders = 0, largest_rows = 0;
    double cubes = 0, largest_cubes = 0;
    double probe_ms = 0;  // taken out of the tick's time
};
island_figures g_islands;
bool g_probe_islands = false;

const int MAX_BODIES = RIDER_SLOTS * RIDER_BODIES;
struct body_index {
    dBodyID body;
    int index;
};
body_index g_body_index[MAX_BODIES];
int g_body_rider[MAX_BODIES];
int g_parent[MAX_BODIES], g_island_bodies[MAX_BODIES], g_island_rows[MAX_BODIES], g_island_riders[MAX_BODIES];

int find_body(const body_index* table, int n, dBodyID b)
{
    const body_index* e =
        std::lower_bound(table, table + n, b, [](const body_index& x, dBodyID y) { return x.body < y; });
    return e != table + n && e->body == b ? e->index : -1;
}

int island_root(int i)
{
    while (g_parent[i] != i)
        i = g_parent[i] = g_parent[g_parent[i]];
    return i;
}

bool at_limit(dReal value, dReal lo, dReal hi)
{
    return lo <= hi && (value <= lo || value >= hi);
}

int joint_rows(dJointID j, int rider_a, int rider_b)
{
    switch (dJointGetType(j)) {
    case dJointTypeBall: return 3;
    case dJointTypeFixed: return 6;
    case dJointTypeContact: return rider_a >= 0 && rider_a == rider_b ? 1 : 3;
    case dJointTypeHinge:
        return 5 + (dJointGetHingeParam(j, dParamFMax) > 0 ||
                    at_limit(dJointGetHingeAngle(j), dJointGetHingeParam(j, dParamLoStop),
                             dJointGetHingeParam(j, dParamHiStop)));
    case dJointTypeSlider:
        return 5 + (dJointGetSliderParam(j, dParamFMax) > 0 ||
                    at_limit(dJointGetSliderPosition(j), dJointGetSliderParam(j, dParamLoStop),
                             dJointGetSliderParam(j, dParamHiStop)));
    case dJointTypeHinge2:
        return 4 +
               (dJointGetHinge2Param(j, dParamFMax) > 0 ||
                at_limit(dJointGetHinge2Angle1(j), dJointGetHinge2Param(j, dParamLoStop),
                         dJointGetHinge2Param(j, dParamHiStop))) +
               (dJointGetHinge2Param(j, dParamFMax2) > 0);
    case dJointTypeAMotor: {
        int rows = 0;
        const int params[3] = {dParamGroup1, dParamGroup2, dParamGroup3};
        for (int a = 0; a < dJointGetAMotorNumAxes(j); a++)
            rows += dJointGetAMotorParam(j, params[a] + dParamFMax) > 0 ||
                    at_limit(dJointGetAMotorAngle(j, a), dJointGetAMotorParam(j, params[a] + dParamLoStop),
                             dJointGetAMotorParam(j, params[a] + dParamHiStop));
        return rows;
    }
    default: return 0;
    }
}

void count_islands()
{
    int n = 0;
    for (int s = 0; s < RIDER_SLOTS; s++)
        if (const rider* r = g_race.rider_table[s].r)
            for (dBodyID b : r->body)
                if (dBodyIsEnabled(b)) {
                    g_body_index[n] = {b, n};
                    g_body_rider[n] = s;
                    n++;
                }
    body_index sorted[MAX_BODIES];
    std::copy(g_body_index, g_body_index + n, sorted);
    std::sort(sorted, sorted + n, [](const body_index& x, const body_index& y) { return x.body < y.body; });
    for (int i = 0; i < n; i++) {
        g_parent[i] = i;
        g_island_bodies[i] = g_island_rows[i] = g_island_riders[i] = 0;
    }
    int joint_owner[MAX_BODIES * 4];
    int joint_row_count[MAX_BODIES * 4];
    int joints = 0;
    for (int i = 0; i < n; i++) {
        dBodyID b = g_body_index[i].body;
        for (int k = 0; k < dBodyGetNumJoints(b); k++) {
            dJointID j = dBodyGetJoint(b, k);
            if (!dJointIsEnabled(j))
                continue;
            dBodyID b0 = dJointGetBody(j, 0), b1 = dJointGetBody(j, 1);
            if (b != (b0 ? b0 : b1))
                continue;  // met from its first body
            int other = b1 && b1 != b ? find_body(sorted, n, b1) : -1;
            if (other >= 0)
                g_parent[island_root(other)] = island_root(i);
            if (joints < MAX_BODIES * 4) {
                joint_owner[joints] = i;
                joint_row_count[joints++] = joint_rows(j, g_body_rider[i], other >= 0 ? g_body_rider[other] : -1);
            }
        }
    }
    for (int i = 0; i < n; i++) {
        g_island_bodies[island_root(i)]++;
        if (i == 0 || g_body_rider[i] != g_body_rider[i - 1])
            g_island_riders[island_root(i)]++;
    }
    for (int k = 0; k < joints; k++)
        g_island_rows[island_root(joint_owner[k])] += joint_row_count[k];
    island_figures& f = g_islands;
    f.ticks++;
    int largest = -1;
    for (int i = 0; i < n; i++) {
        if (g_parent[i] != i)
            continue;
        const double m = g_island_rows[i];
        f.islands++;
        f.bodies += g_island_bodies[i];
        f.rows += g_island_rows[i];
        f.cubes += m * m * m;
        if (largest < 0 || g_island_rows[i] > g_island_rows[largest])
            largest = i;
    }
    if (largest >= 0) {
        const double m = g_island_rows[largest];
        f.largest_bodies += g_island_bodies[largest];
        f.largest_riders += g_island_riders[largest];
        f.largest_rows += g_island_rows[largest];
        f.largest_cubes += m * m * m;
    }
}

void phase_done(int phase)
{
    clock_type::time_point now = clock_type::now();
    g_phase_ms[phase] += std::chrono::duration<double, std::milli>(now - g_mark).count();
    g_mark = now;
    // The dirt spray is the last piece before the world step.
    if (phase == RACE_PHASE_SPRAY && g_probe_islands) {
        count_islands();
        g_mark = clock_type::now();
        g_islands.probe_ms += std::chrono::duration<double, std::milli>(g_mark - now).count();
    }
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
    if (n == 160) {
        std::printf("race_step_%d_pairs: %.3f ms/tick (target: <= %.1f ms)\n", n, p[RACE_PHASE_PAIRS] / ticks,
                    TARGET_PAIRS_160_MS);
        // The contact phase fills each rider's pair record while his bodies
        // are at hand: the two together are what the pairs cost.
        std::printf("race_step_%d_contacts_and_pairs: %.3f ms/tick (target: none named)\n", n,
                    (p[RACE_PHASE_CONTACTS] + p[RACE_PHASE_PAIRS]) / ticks);
    }
    std::printf("race_step_%d_pairs_tested: %.1f pairs/tick after the broad phase (target: none named)\n", n,
                double(pairs_tested) / ticks);
    const double us = 1000.0 / (double(ticks) * riders);
    std::printf("race_step_%d_per_rider: contacts %.2f, pairs %.2f, robots %.2f, rider steps %.2f us/tick "
                "(target: none named)\n",
                n, p[RACE_PHASE_CONTACTS] * us, p[RACE_PHASE_PAIRS] * us, p[RACE_PHASE_ROBOTS] * us,
                p[RACE_PHASE_RIDERS] * us);
}

// What the world step solves a tick: how many islands, how big on average,
// the largest one, and how much of the dense solving the largest takes.
void print_islands(int n)
{
    const island_figures& f = g_islands;
    if (f.ticks == 0 || f.islands == 0)
        return;
    const double t = double(f.ticks);
    std::printf("race_step_%d_islands: %.1f islands/tick of %.1f bodies and %.1f rows; the largest %.1f bodies "
                "(%.1f riders) and %.1f rows, %.0f%% of the rows cubed (target: none named)\n",
                n, double(f.islands) / t, double(f.bodies) / double(f.islands), double(f.rows) / double(f.islands),
                double(f.largest_bodies) / t, double(f.largest_riders) / t, double(f.largest_rows) / t,
                100.0 * f.largest_cubes / f.cubes);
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
    g_islands = {};
    g_probe_islands = n == 40 || n == 160;
    long allocations = 0, pairs_tested = 0;
    for (int t = 0; t < ticks; t++) {
        long a0 = g_allocations.load();
        const double probe0 = g_islands.probe_ms;
        clock_type::time_point start = clock_type::now();
        g_mark = start;
        race_step();
        tick_ms.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - start).count() -
                          (g_islands.probe_ms - probe0));
        allocations += g_allocations.load() - a0;
        pairs_tested += race_pairs_tested();
    }
    race_phase_done = nullptr;
    g_probe_islands = false;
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
    print_islands(n);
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
