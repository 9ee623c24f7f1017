/*
 * Prices recorded lines, tests which can follow each other across a segment seam, and finds the
 * cheapest chains by dynamic programming. lines_join_matrix advances a cost matrix one row at a
 * time and notes each choice in the back blocks; lines_best_chain runs it over the normal lap,
 * then over the first lap, and walks the blocks backward to recover the slots. The normal lap must
 * come first, because the first lap's chain has to end in the slot where the normal loop starts.
 * lines_analyze repeats this for the three timed modes.
 */
#include "bike/lines_analysis.h"

#include "bike/lines.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "platform/truv_log.h"
#include "track/timing_gates.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Robot runs a line needs before its time counts in a chain.
const int32_t CHAIN_MIN_USES = 5;
// Dear enough to be a last resort, yet a chain of up to 99 such lines still sums below
// LINE_NO_CHAIN.
const int32_t UNTESTED_COST = 1000000;
// Above the other exploring prices, which stay under 40000 since the bit length there cannot pass
// 34.
const int32_t HOPELESS_COST = 100000;

float horizontal2(const float q[3], const line_point& p)
{
    float dx = p.x - q[0], dz = p.z - q[2];
    return dx * dx + dz * dz;
}

int bit_length(int64_t v)
{
    int b = 0;
    for (; v > 0; v >>= 1)
        b++;
    return b;
}

int32_t timed_cost(const line_slot* s, float risk_scale)
{
    // Needs uses > 0. With 7 uses, 1 failure and a sum1 of 7000 the share is 0.125: scale 1 gives
    // 1000 + 80 = 1080, scale 4 gives 1320. The clamp caps the risk at LINE_FAILURE_TICKS.
    float share = float(s->failures) / float(int64_t(s->uses) + s->failures);
    float risk = std::clamp(share * risk_scale, 0.0f, 1.0f) * float(LINE_FAILURE_TICKS);
    // A sum grown near the top of its range must not overflow the cast.
    return int32_t(std::min(float(s->sum1 / s->uses) + risk, 2.0e9f));
}

// Where a line ends: the centre and radius of its closing curve and its
// last speed, the part of the join test that does not depend on the line
// that follows.
struct line_end {
    float q[3];
    float radius;
    float speed;
};

bool end_of(const line_slot* from, line_end* e)
{
    if (from->point_count < 3)
        return false;
    // The last three points define the curve, hence the minimum count above.
    const line_point* p = from->points + from->point_count - 3;
    lines_circle_center(e->q, p[0], p[1], p[2]);
    e->radius = std::sqrt(horizontal2(e->q, p[2]));
    e->speed = std::fabs(p[2].speed);
    return true;
}

bool joins_end(const line_end& e, const line_slot* to)
{
    if (to->point_count < 2)
        return false;
    float d0 = horizontal2(e.q, to->points[0]);
    float d1 = horizontal2(e.q, to->points[1]);
    if (e.speed > std::fabs(to->points[0].speed) + 15.0f)
        return false;
    // Without the floor at 0, a radius of 1.5 would give an inner limit of -1, whose square
    // wrongly excludes starts close to the centre.
    float inner = std::max(e.radius - 2.5f, 0.0f), outer = e.radius + 2.5f;
    if (d0 < inner * inner || d0 > outer * outer)
        return false;
    // The second point must keep nearly the same distance from the centre, so a line that merely
    // crosses the curve is refused.
    return std::fabs(std::sqrt(d1) - std::sqrt(d0)) <= 2.0f;
}

// Each line's end once per row, not once per pair: a robot runs this for
// eight rows whenever it picks a line.
void build_joins(uint8_t join[LINE_SLOTS][LINE_SLOTS], int32_t row, int32_t next)
{
    const line_slot* from = lines_row(row);
    const line_slot* to = lines_row(next);
    for (int i = 0; i < LINE_SLOTS; i++) {
        line_end e;
        if (!end_of(&from[i], &e)) {
            std::fill(join[i], join[i] + LINE_SLOTS, uint8_t(0));
            continue;
        }
        for (int j = 0; j < LINE_SLOTS; j++)
            join[i][j] = joins_end(e, &to[j]) ? 255 : 0;
    }
}

int32_t chain_id(int32_t row, int slot)
{
    // LINE_NO_SLOT equals LINE_SLOTS, so a missing predecessor also ends up as id 0 here.
    if (slot < 0 || slot >= LINE_SLOTS)
        return 0;
    const line_slot& s = lines_row(row)[slot];
    return s.uses >= CHAIN_MIN_USES ? s.id : 0;
}

// The walk back along a pass's chain from start s into k, filling rows
// first + count - 1 down to first + 1 of out.
void walk_back(int32_t* out, const line_back_block* back, int32_t first, int32_t count, int s, int k)
{
    for (int32_t i = count - 1; i >= 1; i--) {
        // Block i - 1 belongs to row first + i. Once a predecessor is missing, the remaining
        // earlier rows get 0 too. Row first is the caller's to fill, since s is already known.
        int h = k == LINE_NO_SLOT ? LINE_NO_SLOT : back[i - 1][s][k];
        out[first + i] = h == LINE_NO_SLOT ? 0 : chain_id(first + i, h);
        k = h;
    }
}

}  // namespace

void lines_circle_center(float out[3], const line_point& p1, const line_point& p2, const line_point& p3)
{
    float ux = p2.x - p1.x, uz = p2.z - p1.z;
    float mx = (p1.x + p2.x) / 2, mz = (p1.z + p2.z) / 2;
    float wx = (p3.x - p2.x) / 2, wz = (p3.z - p2.z) / 2;
    float nx = p2.x + wx, nz = p2.z + wz;
    // Intersects the perpendicular bisectors of the two chords; h is 0 when they are parallel. For
    // (x, z) points (0, 0), (1, 1), (2, 0), h = 1 and v = 0.5, which gives the centre (1, 0).
    float h = uz * wx - ux * wz;
    // Points nearly in line get a centre far out along the bisector, a huge circle in place of a
    // division by almost zero.
    float v = std::fabs(h) > 0.000001f ? ((nx - mx) * wx + (nz - mz) * wz) / h : 1000000.0f;
    out[0] = mx + uz * v;
    out[1] = p1.y;
    out[2] = mz - ux * v;
}

int lines_join(const line_slot* from, const line_slot* to)
{
    line_end e;
    return end_of(from, &e) && joins_end(e, to);
}

int32_t lines_slot_cost(const line_slot* s, int32_t mode)
{
    switch (mode) {
    case LINE_MODE_TIME: return s->uses < 5 ? UNTESTED_COST : timed_cost(s, 1.0f);
    case LINE_MODE_TIME_SAFER: return s->uses < 5 ? UNTESTED_COST : timed_cost(s, 8.0f / 7.0f);
    case LINE_MODE_SAFE: return s->uses < 1 ? UNTESTED_COST : timed_cost(s, 4.0f);
    default: {
        // An unused line without failures costs 0. Three uses have bit length 2 and cost 6000; one
        // failure added makes 3 + 4 = 7, bit length 3, and 7000. One use with five failures is
        // already hopeless.
        int64_t u = s->uses, f = s->failures;
        if (u + f > 5 && f > 4 * u)
            return HOPELESS_COST;
        int b = bit_length(u + 4 * f);
        return b > 0 ? (b + 4) * 1000 : 0;
    }
    }
}

void lines_join_matrix(line_back_block* back, line_cost_matrix cost, int32_t a, int32_t b, int32_t mode)
{
    uint8_t join[LINE_SLOTS][LINE_SLOTS];
    line_cost_matrix fresh;
    for (int32_t n = a; n < a + b; n++) {
        int32_t row = lines_wrap(n), next = lines_wrap(int64_t(n) + 1);
        build_joins(join, row, next);
        const line_slot* slots = lines_row(row);
        int32_t c[LINE_SLOTS];
        for (int i = 0; i < LINE_SLOTS; i++)
            c[i] = lines_slot_cost(&slots[i], mode);
        if (n == a) {
            // The first row has no predecessor, so a chain is just slot s itself and no back block
            // is written.
            for (int s = 0; s < LINE_SLOTS; s++)
                for (int k = 0; k < LINE_SLOTS; k++)
                    cost[s][k] = join[s][k] ? c[s] : LINE_NO_CHAIN;
            continue;
        }
        // Few lines join any one line: list them once, in slot order.
        uint8_t joiners[LINE_SLOTS][LINE_SLOTS];
        int joiner_count[LINE_SLOTS];
        for (int k = 0; k < LINE_SLOTS; k++) {
            joiner_count[k] = 0;
            for (int j = 0; j < LINE_SLOTS; j++)
                if (join[j][k])
                    joiners[k][joiner_count[k]++] = uint8_t(j);
        }
        line_back_block& step = back[n - a - 1];
        for (int s = 0; s < LINE_SLOTS; s++)
            for (int k = 0; k < LINE_SLOTS; k++) {
                // Starting from LINE_NO_CHAIN with a strict comparison means an unreachable
                // predecessor cannot win, and equal sums keep the lowest slot.
                int64_t best = LINE_NO_CHAIN;
                int from = LINE_NO_SLOT;
                for (int q = 0; q < joiner_count[k]; q++) {
                    int j = joiners[k][q];
                    int64_t sum = int64_t(cost[s][j]) + c[j];
                    if (sum < best) {
                        best = sum;
                        from = j;
                    }
                }
                fresh[s][k] = int32_t(best);
                step[s][k] = uint8_t(from);
            }
        // The new sums go through a separate matrix because each one reads a whole row of the old
        // costs.
        std::copy(&fresh[0][0], &fresh[0][0] + LINE_SLOTS * LINE_SLOTS, &cost[0][0]);
    }
}

void lines_best_chain(int32_t* out, int32_t mode)
{
    int32_t first = lap_first_segments, normal = lap_normal_segments;
    // Both passes share this buffer, so it is sized for the longer one.
    int32_t blocks = std::max(first, normal);
    line_back_block* back = static_cast<line_back_block*>(mem_alloc(int(sizeof(line_back_block)) * blocks));
    line_cost_matrix cost;

    // The normal lap closes on itself: wrap(S1 + S2) is row S1 again.
    lines_join_matrix(back, cost, first, normal, mode);
    int f = 0;
    // Only the diagonal counts: a repeating lap must return to the slot it started from.
    for (int s = 1; s < LINE_SLOTS; s++)
        if (cost[s][s] < cost[f][f])
            f = s;
    int32_t normal_cost = cost[f][f];
    // Has to run before the second pass, which overwrites both back and cost.
    walk_back(out, back, first, normal, f, f);
    out[first] = chain_id(first, f);

    // The first lap must run into the normal lap's chain.
    lines_join_matrix(back, cost, 0, first, mode);
    int w = 0;
    // Column f is fixed here, while the starting slot is free because the first lap is driven
    // once.
    for (int s = 1; s < LINE_SLOTS; s++)
        if (cost[s][f] < cost[w][f])
            w = s;
    int32_t first_cost = cost[w][f];
    walk_back(out, back, 0, first, w, f);
    out[0] = chain_id(0, w);

    if (g_settings.verbose) {
        // Costs are in ticks and include the risk penalty, so the printed times exceed the plain
        // averages when lines have failures.
        truv_log("First lap: %f\n", first_cost * g_settings.step_length);
        truv_log("Normal lap: %f\n", normal_cost * g_settings.step_length);
    }
    std::free(back);
}

void lines_analyze()
{
    // Each mode owns line_store_rows entries of the table, and a pass fills one per first-lap and
    // normal-lap row. If the counts differed, it would write outside its block or leave part of it
    // stale.
    if (!line_store || line_store_rows <= 0 || !line_chain_table || lap_first_segments <= 0 ||
        lap_normal_segments <= 0 || line_store_rows != lap_first_segments + lap_normal_segments)
        return;
    // The loop relies on the timed modes being numbered 0 to 2 in a row; exploring has no stored
    // chain.
    for (int32_t mode = LINE_MODE_TIME; mode <= LINE_MODE_SAFE; mode++)
        lines_best_chain(line_chain_table + int64_t(mode) * line_store_rows, mode);
}
