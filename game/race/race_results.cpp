// The running order, the end of a race and its results.
#include "game/race/race_results.h"

#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_gates.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/sort.h"
#include "game/net/net_client.h"
#include "game/race/series.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const char* RESULTS_FILE = "@results.txt";

// Seconds per race tick: ticks times this are seconds, and 1.0 / dt() is the ticks in a second,
// 100 at a step of 0.01.
double dt()
{
    return g_settings.step_length;
}

// Guards the lap arithmetic: with either gate count at zero there are no laps to count, and
// laps_of answers 0.
bool has_gates()
{
    return track_gate_count > 0 && lap_gates && lap_first_count > 0 && lap_normal_count > 0;
}

int32_t laps_of(int32_t c)
{
    return has_gates() ? game_laps_completed(c, lap_first_count, lap_normal_count) : 0;
}

// Gate index closing lap k (k >= 1).
int64_t lap_gate(int64_t k)
{
    // With 10 gates in the first lap and 8 in later ones, lap 1 closes at index 9 and lap 2 at 17.
    return lap_first_count - 1 + int64_t(lap_normal_count) * (k - 1);
}

rider* slot_rider(int32_t slot)
{
    return slot >= 0 && slot < RIDER_SLOTS ? g_race.rider_table[slot].r : nullptr;
}

// A timed race on a track without gates is over when its time is: every
// rider then counts as finished.
bool gateless_race_over()
{
    return !has_gates() && g_race.duration_ticks > 0 && g_race.tick >= g_race.duration_ticks;
}

bool finished(rider* r)
{
    return gateless_race_over() || rider_is_finished(r);
}

// Every occupied slot in slot order: gates passed and the last gate's tick.
int build_entries(order_entry* out)
{
    int n = 0;
    for (int s = 0; s < RIDER_SLOTS; s++) {
        const rider* r = g_race.rider_table[s].r;
        if (!r)
            continue;
        int32_t gates = r->gates_passed;
        int32_t tick = gates > 0 ? rider_gate_tick(r, gates - 1) : 0;
        // A gate tick of -1 marks a missed gate; it is stored as 0, as for a rider with no gates
        // yet, so the marker never enters the order or the penalty sum.
        out[n++] = {int32_t(s), gates, tick == -1 ? 0 : tick};
    }
    return n;
}

bool dropped_out(int32_t slot)
{
    return double(g_race.tick - int32_t(net_last_tick[slot])) * dt() >= 1.0;
}

// Offline any unfinished rider keeps the race open. Online the local rider does too, unless
// net_own_gate is 160, while a remote rider stops holding it once nothing has come from its slot
// for a second. Empty slots are skipped, so a race without riders is over at once.
bool race_over()
{
    const bool net = net_socket != -1;
    for (int i = 0; i < g_race.running_order_count; i++) {
        const order_entry& e = g_race.running_order[i];
        rider* r = slot_rider(e.slot);
        if (!r)
            continue;
        if (finished(r))
            continue;
        if (!net)
            return false;
        rider_kind kind = g_race.rider_table[e.slot].kind;
        if (kind == RIDER_LOCAL) {
            if (net_own_gate == 160)
                continue;
            return false;
        }
        if (uint32_t(e.slot) == net_own_slot)
            return false;
        if (!dropped_out(e.slot))
            return false;
    }
    return true;
}

// The best lap (2 .. laps completed, nonzero, the earlier on a tie) or 0.
int32_t best_lap(const rider* r, float* seconds)
{
    int32_t done = rider_get_laps_completed(r);
    int32_t best = 0;
    float time = 0.0f;
    // Lap 1 is left out: it has its own gate count, so its time does not compare with a normal
    // lap's.
    for (int32_t k = 2; k <= done; k++) {
        float t = rider_get_lap_time(r, k);
        if (t == 0.0f)
            continue;
        if (best == 0 || t < time) {
            best = k;
            time = t;
        }
    }
    *seconds = time;
    return best;
}

// Course cutting: a section ridden faster than the field's average plus a
// second over the gates missed costs the difference, and a penalty longer
// than the best lap costs whole laps.
void apply_penalty(order_entry* e)
{
    const rider* r = slot_rider(e->slot);
    if (!r)
        return;
    int64_t P = 0;
    int32_t prev = 0, missed = 0;
    for (int32_t m = 0; m < r->gates_passed; m++) {
        int32_t t = rider_gate_tick(r, m);
        if (t == -1) {
            missed++;
            continue;
        }
        if (missed >= 1) {
            // Gates m - missed - 1 and m are the ridden ones around the gap; when the first gates
            // were missed this starts at -1, matching prev = 0. At 100 ticks a second, an average
            // of 450 allows 550, so a cut ridden in 300 adds 250 to P.
            int64_t allowed = int64_t(race_avg_section_time(m - missed - 1, m)) + int64_t(1.0 / dt());
            if (allowed > int64_t(t) - prev)
                P += allowed - (int64_t(t) - prev);
        }
        missed = 0;
        prev = t;
    }
    float seconds = 0.0f;
    int32_t b = best_lap(r, &seconds);
    if (b >= 2 && has_gates()) {
        // B is the best lap in ticks, gate to gate. With P = 13000, B = 6000, 42 gates and laps of
        // 10 then 8, two rounds leave P = 1000 and 26 gates. Only the entry loses gates; the
        // rider's own gates_passed stays, so the results file still lists every gate time.
        int64_t B = int64_t(rider_gate_tick(r, int32_t(lap_gate(b)))) - rider_gate_tick(r, int32_t(lap_gate(b - 1)));
        if (B > 0 && P > B && e->gates > lap_first_count) {
            do {
                P -= B;
                e->gates -= lap_normal_count;
            } while (P > B && e->gates > lap_first_count);
        }
    }
    // What is left of P goes onto the last gate's tick; the sum is made in 64 bits and clamped so
    // that it cannot wrap.
    e->last_tick = int32_t(std::clamp<int64_t>(int64_t(e->last_tick) + P, INT32_MIN, INT32_MAX));
}

void split_ms(int64_t T, int* minutes, int* seconds, int* ms)
{
    *minutes = int(T / 60000);
    *seconds = int(T / 1000 - 60 * (T / 60000));
    *ms = int(T % 1000);
}

// "@results.txt": the summary table of the finishers, then each one's gate
// times lap by lap. Written through the file layer's temporary file, so a
// failed write keeps the previous results.
void write_results_file()
{
    stream* s = fs_open(RESULTS_FILE, "wb");
    if (!s) {
        msg_printf("Can't open '%s'\n", RESULTS_FILE);
        return;
    }
    fs_printf(s, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", double(g_race.duration_ticks) * dt(), int(g_race.laps),
              track_folder ? track_folder : "", long(std::time(nullptr)));
    fs_printf(s, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap", "Best Time");
    const int n = g_race.results_order_count;
    for (int i = 0; i < n; i++) {
        const order_entry& e = g_race.results_order[i];
        rider* r = slot_rider(e.slot);
        if (!r || !finished(r))
            continue;
        // last_tick already includes the penalty. From start tick 500 to 12850 at 0.01 s is 123.5
        // s, printed as 2:03.500.
        int64_t T = int64_t(float(double(int64_t(e.last_tick) - g_race.start_tick) * dt()) * 1000);
        int m, sec, ms;
        split_ms(T, &m, &sec, &ms);
        fs_printf(s, "%4s | %12s | %4d | %3d:%02d.%03d | ", r->plate_text, r->bike.name ? r->bike.name : "",
                  int(laps_of(e.gates)), m, sec, ms);
        float seconds = 0.0f;
        int32_t b = best_lap(r, &seconds);
        split_ms(int64_t(seconds * 1000), &m, &sec, &ms);
        fs_printf(s, "%4d | %3d:%02d.%03d\r\n", int(b), m, sec, ms);
    }
    for (int i = 0; i < n; i++) {
        const order_entry& e = g_race.results_order[i];
        rider* r = slot_rider(e.slot);
        if (!r || !finished(r))
            continue;
        fs_printf(s, "\r\n%d\r\n", int(r->gates_passed));
        for (int32_t g = 0; g < r->gates_passed; g++) {
            int32_t t = rider_gate_tick(r, g);
            if (t == -1)
                fs_printf(s, "%8d", -1);
            else
                fs_printf(s, "%8.3f", double(int64_t(t) - g_race.start_tick) * dt());
            bool last = g == r->gates_passed - 1;
            // True when gate g completes a lap: with a first lap of 10 gates, g = 9 takes the
            // count from 0 to 1, and the line breaks there.
            bool lap_ends = has_gates() && laps_of(g + 1) != laps_of(g);
            fs_puts(s, last || lap_ends || !has_gates() ? "\r\n" : " ");
        }
    }
    if (!fs_close(s))
        msg_printf("Can't write '%s'\n", RESULTS_FILE);
}

}  // namespace

int race_compare_order(const void* pa, const void* pb)
{
    const order_entry& a = *static_cast<const order_entry*>(pa);
    const order_entry& b = *static_cast<const order_entry*>(pb);
    if (a.gates != b.gates)
        return b.gates < a.gates ? -1 : 1;
    if (a.last_tick != b.last_tick)
        return a.last_tick < b.last_tick ? -1 : 1;
    // The slot settles full ties, so the order does not depend on the heap sort, which is not
    // stable.
    return a.slot < b.slot ? -1 : a.slot > b.slot ? 1 : 0;
}

// Each rider counts once, however many laps it rode. Sections starting in the first lap are timed
// at exactly those gates; later ones are averaged over the rider's matching sections in all its
// normal laps. Gate counts come from running_order, which the penalties leave alone, so one
// rider's penalty cannot shift the next one's average.
int32_t race_avg_section_time(int32_t a, int32_t b)
{
    const int32_t F = lap_first_count, N = lap_normal_count;
    int64_t sum = 0;
    int counted = 0;
    auto section = [](const rider* r, int64_t x, int64_t y, int64_t* out) {
        int32_t ta = x < 0 ? 0 : rider_gate_tick(r, x);
        int32_t tb = rider_gate_tick(r, y);
        if (ta == -1 || tb == -1)
            return false;
        // A missed gate inside the section rejects it, which keeps the cut being judged out of its
        // own average.
        for (int64_t k = x + 1; k < y; k++)
            if (rider_gate_tick(r, k) == -1)
                return false;
        if (int64_t(tb) - ta < 0)
            return false;
        *out = int64_t(tb) - ta;
        return true;
    };
    for (int i = 0; i < g_race.running_order_count; i++) {
        const order_entry& e = g_race.running_order[i];
        const rider* r = slot_rider(e.slot);
        if (!r)
            continue;
        if (net_socket != -1 && net_own_gate == 160 && g_race.rider_table[e.slot].kind == RIDER_LOCAL)
            continue;
        int64_t v = 0;
        if (a < F || N <= 0) {
            if (section(r, a, b, &v)) {
                sum += v;
                counted++;
            }
        } else {
            // Folds gate a back to the first normal lap: with F = 10, N = 8, a = 27 and b = 29, a0
            // is 11 and d is 2, so the loop times 11 to 13, 19 to 21, 27 to 29 and so on.
            int64_t a0 = F + (a - F) % N, d = int64_t(b) - a;
            int64_t total = 0;
            int laps = 0;
            for (int64_t x = a0; x + d < e.gates; x += N) {
                if (section(r, x, x + d, &v)) {
                    total += v;
                    laps++;
                }
            }
            if (laps > 0) {
                sum += total / laps;
                counted++;
            }
        }
    }
    if (counted == 0)
        return int32_t(60.0 / dt());
    return int32_t(sum / counted);
}

void race_format_length(char* buffer, int size)
{
    if (g_race.duration_ticks > 0) {
        // Rounds to the nearest minute: 90 seconds give 2, 89 give 1.
        int m = int(double(g_race.duration_ticks) * dt() / 60.0 + 0.5);
        if (g_race.laps > 0)
            std::snprintf(buffer, size_t(size), "%d minutes + %d laps", m, int(g_race.laps));
        else
            std::snprintf(buffer, size_t(size), "%d minutes", m);
    } else {
        std::snprintf(buffer, size_t(size), "%d laps", int(g_race.laps));
    }
}

// Runs until results_final is set. The running order is rebuilt first because the halfway lap, the
// finish lap and the race-over test all read it.
void race_update_results()
{
    if (g_race.results_final)
        return;
    int n = build_entries(g_race.running_order);
    sort_heap(g_race.running_order, n, int(sizeof(order_entry)), race_compare_order);
    g_race.running_order_count = n;
    const order_entry* leader = n > 0 ? &g_race.running_order[0] : nullptr;

    // The halfway lap is fixed once, as the lap the leader is then riding.
    if (g_race.halfway_lap == RACE_LAP_OPEN && g_race.tick >= g_race.duration_ticks / 2)
        g_race.halfway_lap = (leader ? laps_of(leader->gates) : 0) + 1;
    if (g_race.tick >= g_race.duration_ticks) {
        if (g_race.finish_lap == RACE_LAP_OPEN) {
            g_race.finish_lap =
                race_finish_lap(g_race.duration_ticks, g_race.laps, leader ? laps_of(leader->gates) : 0);
        } else if (has_gates()) {
            // g closes the lap the leader was on when time ran out. With 5 laps done and 2 extra,
            // finish_lap is 8 and g = 10 + 8 * 5 - 1 = 49, the end of lap 6. If a rider's tick
            // there turns out to lie before the time limit, that lap was already complete, so the
            // finish moves to 9. The search stops at the first such rider, so it moves one lap a
            // call.
            int64_t g = g_race.finish_lap == g_race.laps
                            ? 0
                            : int64_t(lap_first_count) +
                                  int64_t(lap_normal_count) * (int64_t(g_race.finish_lap) - g_race.laps - 1) - 1;
            for (int i = 0; i < n; i++) {
                const rider* r = slot_rider(g_race.running_order[i].slot);
                int32_t t = r && g >= 0 ? rider_gate_tick(r, g) : -1;
                if (t > 0 && t < g_race.duration_ticks) {
                    g_race.finish_lap++;
                    break;
                }
            }
        }
    }

    if (!race_over())
        return;

    // The results start from fresh entries, so penalties change only results_order; they can
    // change places, hence the second sort.
    int m = build_entries(g_race.results_order);
    for (int i = 0; i < m; i++)
        apply_penalty(&g_race.results_order[i]);
    sort_heap(g_race.results_order, m, int(sizeof(order_entry)), race_compare_order);
    g_race.results_order_count = m;
    if (n > 0) {
        rider* first = slot_rider(g_race.results_order[0].slot);
        if (first && finished(first))
            write_results_file();
    }
    // Set last, this makes later calls return at once, so the file and the series record are made
    // once per race.
    g_race.results_final = 1;
    series_record_results();
}

int32_t race_finish_lap(int32_t duration_ticks, int32_t laps, int32_t leader_laps)
{
    // With 5 laps completed and 2 extra the finish is lap 8; a negative leader_laps means the time
    // has not run out yet.
    if (leader_laps >= 0)
        return leader_laps + laps + 1;
    return duration_ticks > 0 ? RACE_LAP_OPEN : laps;
}

int game_laps_completed(int gates, int first_lap_gates, int lap_gates_count)
{
    // Also keeps the division from a zero lap. With 10 and 8 gates, 9 passed give 0 laps, 10 to 17
    // give 1, and 18 give 2.
    if (gates < first_lap_gates || lap_gates_count <= 0)
        return 0;
    return (gates - first_lap_gates) / lap_gates_count + 1;
}
