// Whole race ticks of robots on the generated starter track, the way the
// race steps them: contacts with the track, riders against riders, one
// world step, the contact joint group emptied, then per rider the robot
// step, its own step and the gate update. The robots line up behind the
// start, eight across, and race off on the shipped expert lines.
// For fields of 1, 8, 40 and 160: ticks per second, the time of each
// phase, the 50th and 99th percentile tick, allocations in a steady tick,
// and the world step alone (the physics library's own share, the same
// riders with their joints and contacts) with the ratio of the two.
#include "bench/bench_start.h"
#include "bike/contact_pair.h"
#include "bike/contact_rider.h"
#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/lines_file.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_controls.h"
#include "bike/rider_gate_update.h"
#include "bike/rider_step.h"
#include "bike/robot_drive.h"
#include "bike/robot_step.h"
#include "core/font.h"
#include "core/fs_startup.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/rand.h"
#include "platform/truv_window.h"
#include "track/terrain_files.h"
#include "track/terrain_query.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// Every allocation of the process, ours and the physics library's.
static std::atomic<long> g_allocations{0};
// glibc's own allocator under its internal names. The definitions below take over malloc, calloc
// and realloc for the whole process, so they must forward here: calling malloc from inside malloc
// would recurse without end.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
// Relaxed order is enough because the counter guards no other data. The blocks still come from
// glibc's heap, so the ordinary free takes them back.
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
    // One call counts as one allocation, whether the block grows in place or moves.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}

namespace {

using clock_type = std::chrono::steady_clock;

// 160 riders at 1.5 times real time, and one tick of real time for p99.
constexpr double TARGET_TICKS = 192.0;
// 7.8125 ms, the length of one tick at the step of 1/128 s that main sets.
constexpr double TARGET_P99_MS = 1000.0 / 128.0;

double ms_since(clock_type::time_point t)
{
    return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

// Milliseconds summed over the measured ticks; run_field divides by the tick count when it prints.
struct phases {
    double contacts = 0, pairs = 0, world = 0, empty = 0, riders = 0;
};

const char* const PERSONALITIES[] = {"orun", "vexa", "tolk", "tester"};
// track_folder points at this array while the track is loaded, so it needs static storage.
char g_starter[] = "starter";

// Eight across 20 ft past the finish line, then row after row behind it,
// facing along the course.
void place(rider* r, int i)
{
    // The last gate of the first lap. The remainder strips the switch marking from the lap entry
    // and leaves an index into track_gates. lap_first_count must be at least 1.
    const timing_gate& finish = track_gates[lap_gates[lap_first_count - 1] % LAP_GATE_NO_SWITCH];
    const float dx = finish.direction[0], dz = finish.direction[2];
    // Columns 0 to 7 give sides from -13.125 to 13.125 ft. Rows start at 20, 11, 2 and -7 ft, so
    // from the fourth row on the riders stand behind the line; with 160 riders the last row is at
    // -151.
    const float side = (float(i % 8) - 3.5f) * 3.75f, back = 20.0f - float(i / 8) * 9.0f;
    // (-dz, dx) is the course direction turned a quarter in the ground plane, so side runs across
    // the track.
    const float x = finish.centre[0] + dx * back - dz * side, z = finish.centre[2] + dz * back + dx * side;
    const bike_info& b = r->bike;
    // The lowest point of the two tyres in the bike's own coordinates: wheel centre less ring
    // radius less tube radius.
    float bottom = std::min(b.front_wheel.centre[1] - b.front_wheel.ring_radius - b.front_wheel.tube_radius,
                            b.rear_wheel.centre[1] - b.rear_wheel.ring_radius - b.rear_wheel.tube_radius);
    // The reset comes first because the turn and the move below start from the pose it leaves.
    rider_reset(r);
    // An unturned bike faces -z. A course along -z gives angle 0, one along +x gives minus 90
    // degrees.
    rider_rotate(r, 0, 1, 0, std::atan2(-dx, -dz));
    const float ground = terrain_height_at(track_terrain, x, z);
    // Subtracting the frame centre turns the target into an offset. With ground at 10 and the tyre
    // bottom at 0.5 the lift is 9.8, which leaves the tyres 0.3 above the ground under the frame.
    rider_translate(r, x - b.frame_centre[0], ground - bottom + 0.3f, z - b.frame_centre[2]);
    robot_set_personality(r, PERSONALITIES[i % 4]);
}

// Runs the first n riders of all, which the caller must have enabled, and leaves them parked and
// disabled. n may not exceed the size of all or of the rider table.
void run_field(std::vector<rider*>& all, int n)
{
    std::vector<rider*> field(all.begin(), all.begin() + n);
    for (int i = 0; i < n; i++)
        place(field[size_t(i)], i);
    // The gate drops at once: the robots launch within the warm-up.
    rand_seed(1);
    g_race = race_session{};
    for (int i = 0; i < n; i++)
        g_race.rider_table[i] = {field[size_t(i)], RIDER_ROBOT};
    g_race.finish_lap = RACE_LAP_OPEN;
    g_race.tick = 0;
    g_race.starter_tick = 0;
    g_race.start_tick = 0;
    // Two simulated seconds that are run in full but left out of the figures.
    const int warm = 256;
    const int ticks = n >= 160 ? 1024 : n >= 40 ? 2048 : 4096;
    std::vector<double> tick_ms;
    // Reserved up front so that push_back never reallocates during the run.
    tick_ms.reserve(size_t(ticks));
    phases sum;
    long allocations = 0;
    for (int t = 0; t < warm + ticks; t++) {
        long a0 = g_allocations.load();
        auto start = clock_type::now();
        // p restarts at each phase while start stays put, so the total also holds the small cost
        // of the clock reads between phases.
        auto p = start;
        for (rider* r : field)
            contact_rider_track(r);
        double contacts = ms_since(p);
        p = clock_type::now();
        // Each pair is met once, n(n-1)/2 calls: none for 1 rider, 28 for 8, 12720 for 160.
        for (int i = 0; i < n; i++)
            for (int j = i + 1; j < n; j++)
                contact_rider_rider(field[size_t(i)], field[size_t(j)], 0);
        double pairs = ms_since(p);
        p = clock_type::now();
        dWorldStep(physics_world, g_settings.step_length);
        double world = ms_since(p);
        p = clock_type::now();
        // Contact joints hold for one step only. Left in the group, they would go on constraining
        // the bodies in later ticks and pile up.
        dJointGroupEmpty(contact_joint_group);
        double empty = ms_since(p);
        p = clock_type::now();
        for (rider* r : field) {
            robot_step(r);
            rider_step(r, 1);
            rider_update_gates(r);
        }
        double riders = ms_since(p);
        g_race.tick++;
        double total = ms_since(start);
        if (t < warm)
            continue;
        // Read before push_back, so the bookkeeping below stays out of the count.
        allocations += g_allocations.load() - a0;
        tick_ms.push_back(total);
        sum.contacts += contacts;
        sum.pairs += pairs;
        sum.world += world;
        sum.empty += empty;
        sum.riders += riders;
    }
    double total = 0;
    for (double v : tick_ms)
        total += v;
    std::vector<double> sorted = tick_ms;
    std::sort(sorted.begin(), sorted.end());
    double p50 = sorted[sorted.size() / 2];
    // For 1024 ticks this is index 1013, with ten slower ticks above it. The min keeps the index
    // inside the array.
    double p99 = sorted[std::min(sorted.size() - 1, size_t(double(sorted.size()) * 0.99))];
    double mean = total / ticks;
    double per_second = 1000.0 / mean;
    double world_mean = sum.world / ticks;
    const char* target = n == 160 ? "(target: >= 192 ticks/s)" : "(target: none named for this field)";
    std::printf("rider_tick_%d: %.0f ticks/s %s\n", n, per_second, target);
    if (n == 160)
        std::printf("rider_tick_%d_p99: %.3f ms (target: < %.1f ms)\n", n, p99, TARGET_P99_MS);
    else
        std::printf("rider_tick_%d_p99: %.3f ms (target: none named for this field)\n", n, p99);
    std::printf("rider_tick_%d_p50: %.3f ms (target: none named)\n", n, p50);
    std::printf("rider_tick_%d_phases: contacts %.3f, rider pairs %.3f, world step %.3f, group empty %.3f, "
                "robot, rider and gate steps %.3f ms/tick (target: none named)\n",
                n, sum.contacts / ticks, sum.pairs / ticks, world_mean, sum.empty / ticks, sum.riders / ticks);
    std::printf("rider_tick_%d_allocations: %.2f per tick (target: none named; the physics library's own)\n", n,
                double(allocations) / ticks);
    std::printf("rider_world_step_%d: %.0f ticks/s (target: none; the physics library's limit)\n", n,
                1000.0 / world_mean);
    // Mean times stand in for rates: a 3 ms world step in a 5 ms tick gives 0.60, the full tick's
    // rate over the bare step's.
    std::printf("rider_tick_%d_share_of_world_step: %.2f (target: >= 0.5, the full tick at least half as fast as "
                "the bare world step)\n",
                n, world_mean / mean);
    int crashed = 0, gates = 0;
    for (rider* r : field) {
        // Adds one per rider however often he crashed.
        crashed += r->crash_count > 0;
        gates += r->gates_passed;
    }
    std::printf("rider_tick_%d_gates_passed: %.1f per robot (target: none; a sanity figure)\n", n, double(gates) / n);
    std::printf("rider_tick_%d_riders_crashed: %d of %d (target: none; a sanity figure)\n", n, crashed, n);
    // Park the field far off so the next one rides alone.
    for (rider_slot& slot : g_race.rider_table)
        slot.r = nullptr;
    // The 20 ft spacing keeps the parked riders from lying on top of each other.
    for (int i = 0; i < n; i++) {
        rider_reset(field[size_t(i)]);
        rider_translate(field[size_t(i)], float(i) * 20.0f, -5000.0f, -5000.0f);
        rider_disable(field[size_t(i)]);
    }
}

}  // namespace

int main()
{
    if (!bench_start_data("bench_rider_step"))
        return 1;
    // Nothing is drawn here, but the OpenGL calls that follow need a current context.
    window* win = truv_gl_window_open("bench", 64, 64, 32, 8, 24, 0, 0);
    if (!win) {
        std::printf("bench_rider_step: no OpenGL window\n");
        return 1;
    }
    gl_detect_caps();
    font_load_all();
    physics_world_create();
    g_settings.step_length = 1.0 / 128;
    if (!terrain_load(track_terrain, "@starter", TERRAIN_TEX_SOFT)) {
        std::printf("bench_rider_step: the starter track does not load\n");
        return 1;
    }
    track_folder = g_starter;
    track_objects_create();
    track_read_timing_gates(track_file_name("timing_gates").c_str());
    line_set = 2;
    // A line file with fewer rows than the store holds counts as a failure, so the analysis below
    // runs on a full set.
    if (track_gate_count == 0 || lines_read_file(lines_set_file(line_set)) != line_store_rows) {
        std::printf("bench_rider_step: the starter track's gates or lines do not load\n");
        return 1;
    }
    lines_analyze();

    std::vector<rider*> all;
    // The riders are created once for all fields and start disabled; the loop below wakes the
    // first n. RIDER_SLOTS must be at least 160.
    for (int i = 0; i < RIDER_SLOTS; i++) {
        rider* r = rider_create("crf450(2013)", i, "1", nullptr, nullptr, nullptr, nullptr);
        rider_disable(r);
        all.push_back(r);
    }
    for (int n : {1, 8, 40, 160}) {
        for (int i = 0; i < n; i++)
            rider_enable(all[size_t(i)]);
        run_field(all, n);
    }
    // Joints go before the bodies they tie together, and riders before the world that holds their
    // bodies.
    dJointGroupEmpty(contact_joint_group);
    for (rider* r : all)
        rider_free(r);
    track_free_timing_gates();
    track_objects_free();
    track_folder = nullptr;
    terrain_free(track_terrain);
    physics_world_destroy();
    truv_gl_window_close(win);
    return 0;
}
