/*
 * Turns the front wheel's position into counted timing gates, at most one per call, and settles
 * what each passage means. The scan in rider_update_gates picks a gate; pass_gate then stores its
 * tick, judges lines at a segment start, moves the count and checks the finish. A human's ride
 * (personality 0) is sampled into two path buffers that alternate with the segment number, and
 * offer_line copies a good one into the line store. For a robot, picked_ids names the stored line
 * of each segment, whose figures robot_check and blame update. The tick has to be stored before
 * judging, because segment times are differences of recorded ticks.
 */
#include "bike/rider_gate_update.h"

#include "bike/bike_hooks.h"
#include "bike/lines.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "bike/rider_body.h"
#include "bike/rider_gates.h"
#include "bike/rider_math.h"
#include "bike/robot_drive.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "platform/truv_log.h"
#include "track/line_store.h"
#include "track/timing_gates.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace rider_math;

namespace {

// A line point every this many ticks.
const int32_t RECORD_TICKS = 32;
// Gates behind and ahead of the count that the scan looks at; the gate just
// passed (-1) is never looked at again.
const int SCAN[] = {-3, -2, 0, 1, 2};

bool course_has_gates()
{
    return track_gate_count > 0 && lap_first_count > 0 && lap_normal_count > 0;
}

bool have_store()
{
    return line_store && line_store_rows > 0;
}

// The 64-bit argument lets callers pass g - 1 or idx + 1 without overflow; it is clamped to 32
// bits before the lookup.
int32_t seg(int64_t g)
{
    return lines_segment_index(int32_t(std::clamp<int64_t>(g, INT32_MIN, INT32_MAX)));
}

// A lap_gates entry holds two facts: below LAP_GATE_NO_SWITCH it starts a segment, and modulo that
// constant, as gate_of takes it, it is the index into track_gates.
bool is_segment_start(int64_t idx)
{
    return lap_gates[rider_gate_position(idx)] < LAP_GATE_NO_SWITCH;
}

bool closes_lap(int64_t idx)
{
    // With a first lap of 5 gates and normal laps of 4, indexes 4, 8 and 12 close laps (k is 0, 4
    // and 8); a negative k lies inside the first lap.
    int64_t k = idx + 1 - lap_first_count;
    return k >= 0 && k % lap_normal_count == 0;
}

const timing_gate* gate_of(int64_t idx)
{
    int gate = lap_gates[rider_gate_position(idx)] % LAP_GATE_NO_SWITCH;
    return gate >= 0 && gate < track_gate_count ? &track_gates[gate] : nullptr;
}

// Height is ignored: the wheel must be within the gate's radius in the x-z plane and level with or
// beyond its centre along the gate's direction. Only the position is tested, not the direction of
// travel.
bool passes(const rider* r, const timing_gate* g)
{
    if (!g)
        return false;
    const dReal* W = dBodyGetPosition(r->body[RIDER_BODY_FRONT_WHEEL]);
    float dx = float(W[0]) - g->centre[0], dz = float(W[2]) - g->centre[2];
    return dx * dx + dz * dz <= g->radius * g->radius && dx * g->direction[0] + dz * g->direction[2] >= 0;
}

float step_seconds(int64_t ticks)
{
    return float(double(ticks) * g_settings.step_length);
}

// Charges a failure to the line picked for segment counter s.
void blame(rider* r, int32_t s)
{
    // The slot is the low two bits of the segment counter, so segment 6 uses slot 2. It is held by
    // reference so that zeroing id at the end empties it, and one pick is not charged twice.
    int32_t& id = r->picked_ids[s & 3];
    // 0 is no line; the empty slots carry it too.
    if (id == 0 || !have_store())
        return;
    line_slot* row = lines_row(lines_wrap(s));
    // The line may have been replaced since it was picked; then no id matches and nothing is
    // charged.
    for (int j = 0; j < LINE_SLOTS; j++)
        if (row[j].id == id) {
            if (row[j].failures < INT32_MAX)
                row[j].failures++;
            break;
        }
    id = 0;
}

void clear_picks(rider* r)
{
    std::fill(r->picked_ids, r->picked_ids + 4, 0);
}

void record_point(rider* r, int32_t g)
{
    dBodyID frame = r->body[RIDER_BODY_FRAME];
    const dReal* p = dBodyGetPosition(frame);
    line_point point;
    point.x = float(p[0]);
    point.y = float(p[1]);
    point.z = float(p[2]);
    point.speed = std::sqrt(speed2(frame));
    // A negative speed marks a point where neither wheel touches the ground. Its size is still the
    // speed, which is why robot_check compares absolute values.
    if (!(r->front_contact.depth > 0) && !(r->rear_contact.depth > 0))
        point.speed = -point.speed;
    point.lean = rider_lean_angle(frame);
    truv_array_append(&r->path[seg(g) & 1], &point);
}

void went_down(rider* r, int32_t g)
{
    // The value 2 marks the fall as handled, so this runs once per fall. It stays set until
    // pass_gate has used it to cancel the recorded path.
    r->down = 2;
    if (r->personality == 0)
        return;
    blame(r, seg(g));
    // A fall less than a second after the last gate is charged to that gate's segment as well as
    // to the current one.
    int32_t last = rider_gate_tick(r, int64_t(g) - 1);
    if (step_seconds(int64_t(g_race.tick) - last) < 1.0f)
        blame(r, seg(int64_t(g) - 1));
    clear_picks(r);
}

// The three latest segment starts at or before idx (idx itself first);
// -1 where there are none.
void segment_starts(int64_t idx, int64_t* a2, int64_t* a1, int64_t* a0)
{
    *a2 = idx;
    *a1 = *a0 = -1;
    // With segment starts at 0, 3 and 7, idx 7 gives 7, 3 and 0, while idx 3 gives 3, 0 and -1.
    int64_t m = idx - 1;
    for (int64_t* a : {a1, a0}) {
        while (m >= 0 && !is_segment_start(m))
            m--;
        *a = m;
        if (m >= 0)
            m--;
    }
}

// The first gate index in from .. to without a tick, -1 when all have one.
int64_t first_missing(const rider* r, int64_t from, int64_t to)
{
    for (int64_t m = std::max<int64_t>(from, 0); m <= to; m++)
        if (rider_gate_tick(r, m) == -1)
            return m;
    return -1;
}

int32_t tick_or_zero(const rider* r, int64_t a)
{
    // Where there is no earlier segment start, time is counted from tick 0.
    return a < 0 ? 0 : rider_gate_tick(r, a);
}

int32_t add_saturated(int32_t a, int64_t b)
{
    return int32_t(std::clamp<int64_t>(int64_t(a) + b, INT32_MIN, INT32_MAX));
}

// At a segment start: was the line of the segment just ridden ridden well,
// and how long did the line before it take over both.
void robot_check(rider* r, int64_t idx)
{
    // S is the segment that ends at idx. A badly followed line is blamed on S, but credit goes to
    // S - 1, whose time over two segments is only complete now.
    const int32_t S = seg(idx);
    const int n = r->robot_line.count;
    bool failed = n == 0;
    if (!failed) {
        const line_point* p = static_cast<const line_point*>(r->robot_line.data);
        const int q = int(robot_line_progress(r));
        // Both indexes are clamped to the line, so at its ends A and B can be the same point; bb
        // is then 0 and the plain distance to A is used.
        const line_point& A = p[std::clamp(q - 1, 0, n - 1)];
        const line_point& B = p[std::clamp(q, 0, n - 1)];
        dBodyID frame = r->body[RIDER_BODY_FRAME];
        const dReal* F = dBodyGetPosition(frame);
        float fa[3] = {float(F[0]) - A.x, float(F[1]) - A.y, float(F[2]) - A.z};
        float ba[3] = {B.x - A.x, B.y - A.y, B.z - A.z};
        float bb = dot(ba, ba);
        float along = bb > 0 ? dot(fa, ba) * dot(fa, ba) / bb : 0.0f;
        const float v = std::sqrt(speed2(frame));
        // The left side is the squared distance from the line through A and B, so 16 means 4
        // units. The speed test fails a rider clearly faster than both points: at speed 16, both
        // recorded speeds have to be under 15.
        failed = dot(fa, fa) - along > 16.0f || (std::fabs(A.speed) < 0.9375f * v && std::fabs(B.speed) < 0.9375f * v);
    }
    if (failed) {
        blame(r, S);
        clear_picks(r);
        return;
    }
    int64_t a2, a1, a0;
    segment_starts(idx, &a2, &a1, &a0);
    if (a1 >= 0) {
        // A gate without a tick in the earlier segment is charged to the segment it lies in, and
        // no line gets credit.
        int64_t m = first_missing(r, a0 + 1, a1);
        if (m >= 0) {
            blame(r, seg(m));
            clear_picks(r);
            return;
        }
    }
    // A gap in the segment just ridden, or at a0, only makes the times unusable: no credit, but no
    // blame either.
    if (first_missing(r, a0, a2) >= 0)
        return;
    const int32_t T0 = tick_or_zero(r, a0), T1 = tick_or_zero(r, a1), T2 = tick_or_zero(r, a2);
    // Ticks 1000, 1600 and 2300 at a0, a1 and a2 give t1 = 600 for the earlier segment and t2 =
    // 1300 for both.
    const int64_t t1 = int64_t(T1) - T0, t2 = int64_t(T2) - T0;
    const int32_t id = r->picked_ids[(S - 1) & 3];
    if (id == 0)
        return;
    line_slot* row = lines_row(lines_wrap(int64_t(S) - 1));
    for (int j = 0; j < LINE_SLOTS; j++)
        if (row[j].id == id) {
            line_slot& s = row[j];
            if (s.uses < INT32_MAX)
                s.uses++;
            s.best1 = int32_t(std::min<int64_t>(s.best1, t1));
            s.best2 = int32_t(std::min<int64_t>(s.best2, t2));
            s.sum1 = add_saturated(s.sum1, t1);
            s.sum2 = add_saturated(s.sum2, t2);
            break;
        }
}

// Two lines are the same when they have equally many points and each pair agrees within 1/16 in
// speed and 1/16 in distance (1/256 squared). Speeds keep their sign here, so airborne and
// grounded points differ unless both are nearly still.
bool same_line(const line_slot& s, const growable_array& path)
{
    if (s.point_count != path.count)
        return false;
    const line_point* p = static_cast<const line_point*>(path.data);
    for (int k = 0; k < s.point_count; k++) {
        const line_point& a = s.points[k];
        float dx = a.x - p[k].x, dy = a.y - p[k].y, dz = a.z - p[k].z;
        if (std::fabs(a.speed - p[k].speed) > 1.0f / 16 || dx * dx + dy * dy + dz * dz > 1.0f / 256)
            return false;
    }
    return true;
}

// The line of the segment before the one just ridden, judged now that its
// two-segment time is known.
void offer_line(rider* r, int64_t idx)
{
    const int32_t S = seg(idx);
    if (S > 0 && have_store()) {
        int64_t a2, a1, a0;
        segment_starts(idx, &a2, &a1, &a0);
        if (first_missing(r, a0, a2) < 0) {
            const int32_t T0 = tick_or_zero(r, a0), T1 = tick_or_zero(r, a1), T2 = tick_or_zero(r, a2);
            const int64_t t1 = int64_t(T1) - T0, t2 = int64_t(T2) - T0;
            const int32_t row = lines_wrap(int64_t(S) - 1);
            const int b = (S - 1) & 1;
            line_slot* slots = lines_row(row);
            const growable_array& path = r->path[b];
            if (path.count == 0 || (r->path_cancel & (1 << b))) {
                if (g_settings.verbose)
                    truv_log("auto pilot: %d canceled\n", row);
            } else if (std::any_of(slots, slots + LINE_SLOTS, [&](const line_slot& s) { return same_line(s, path); })) {
                if (g_settings.verbose)
                    truv_log("auto pilot: %d rejected (duplicate)\n", row);
            } else {
                int32_t target = -1;
                // Empty slots are filled first; a victim is chosen only when the row is full.
                for (int j = 0; j < LINE_SLOTS && target < 0; j++)
                    if (slots[j].point_count == 0)
                        target = j;
                if (target < 0)
                    target = lines_choose_victim(slots);
                // No slot that may be replaced: the line is not kept.
                if (target >= 0) {
                    line_slot& s = slots[target];
                    // The new line has to be faster by a margin: t2 = 1300 counts as 1625, so a
                    // slot estimated at 1600 stays and one at 1625 is replaced.
                    if (t2 * 5 / 4 > lines_slot_estimate(&s)) {
                        if (g_settings.verbose)
                            truv_log("auto pilot: %d rejected (too slow)\n", row);
                    } else {
                        if (g_settings.verbose) {
                            const double dt = g_settings.step_length;
                            truv_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f "
                                     "%f)\n",
                                     row, s.ticks1 * dt, s.ticks2 * dt, s.uses, s.failures,
                                     s.uses ? (s.sum1 / s.uses) * dt : 0.0, s.uses ? (s.sum2 / s.uses) * dt : 0.0,
                                     double(t1) * dt, double(t2) * dt);
                        }
                        // The slot needs its own copy because the path buffer is emptied and
                        // reused. The count is above 0 here, since empty paths were turned away
                        // earlier.
                        line_point* copy = static_cast<line_point*>(mem_alloc(int(sizeof(line_point)) * path.count));
                        std::memcpy(copy, path.data, sizeof(line_point) * size_t(path.count));
                        std::free(s.points);
                        s.points = copy;
                        s.point_count = path.count;
                        s.ticks1 = int32_t(std::clamp<int64_t>(t1, INT32_MIN, INT32_MAX));
                        s.ticks2 = int32_t(std::clamp<int64_t>(t2, INT32_MIN, INT32_MAX));
                        s.uses = 0;
                        s.best1 = s.best2 = LINE_NO_TICKS;
                        s.sum1 = s.sum2 = 0;
                        s.failures = 0;
                        // A new id keeps riders who still hold the replaced line's id from
                        // changing the figures just reset: their lookups no longer match this
                        // slot.
                        s.id = ++line_id_counter;
                    }
                }
            }
        }
    }
    // This runs whatever was decided above. The buffer of the segment after idx starts empty with
    // its cancel bit cleared, and the other one keeps its points for the next judgement.
    const int b = seg(idx + 1) & 1;
    r->path[b].count = 0;
    r->path_cancel &= ~(1 << b);
}

void ease_off(rider* r)
{
    const int n = r->robot_line.count;
    const int q = std::max(0, int(robot_line_progress(r)));
    line_point* p = static_cast<line_point*>(r->robot_line.data);
    // The factor is 1 at point q and falls towards the end: with n = 10 and q = 0 the last point
    // keeps 0.325 of its speed. When q reaches n the loop does not run, so n - q is never a zero
    // divisor.
    for (int k = q; k < n; k++)
        p[k].speed *= 0.25f + 0.75f * float(n - k) / float(n - q);
}

void settle_lap(rider* r)
{
    const int64_t F = lap_first_count, N = lap_normal_count;
    const int64_t done = int64_t(r->gates_passed) - F;
    if (done < 0 || done % N != 0 || r->finished)
        return;
    const int64_t L = g_race.finish_lap;
    // With F = 5, N = 4 and L = 3 the final lap closes at index 12, so the leader is done once its
    // count exceeds 12.
    const int64_t e = L == 0 ? 0 : F - 1 + N * (L - 1);
    const bool leader_done = g_race.running_order_count > 0 && g_race.running_order[0].gates > e;
    // Once the leader is done, a rider finishes at the next lap it closes, however many laps it is
    // behind. The second test lets a rider finish on its own lap count, and with L = 0 it already
    // holds at the first closed lap.
    if (leader_done || done / N + 1 >= L) {
        r->finished = 1;
        if (r->personality != 0)
            ease_off(r);
    }
}

void pass_gate(rider* r, int32_t g, int64_t idx, int i)
{
    // This has to come before the count and `down` change: g still names the buffer that was being
    // recorded when the rider fell.
    if (r->down != 0)
        r->path_cancel |= 1 << (seg(g) & 1);
    // The count stands at idx itself while the lines are judged and moves to idx + 1 only
    // afterwards, so code called with r in between sees the lower value.
    r->gates_passed = int32_t(idx);
    rider_set_gate_tick(r, int32_t(idx), g_race.tick);
    if (is_segment_start(idx)) {
        if (r->personality != 0) {
            if (seg(idx) > 0 && have_store())
                robot_check(r, idx);
            r->path[0].count = r->path[1].count = 0;
        } else if (i == 0) {
            offer_line(r, idx);
        } else {
            // A skipped gate or a step back breaks the run of segments, so both buffers are
            // dropped instead of being offered.
            r->path[0].count = r->path[1].count = 0;
        }
    }
    // For a gate behind the count this lowers it: returning to index 4 from a count of 7 leaves 5.
    // Later ticks stay in the record and are overwritten as those gates are counted again.
    r->gates_passed = int32_t(idx + 1);
    settle_lap(r);
    if (g_bike_hooks.race_update_results)
        g_bike_hooks.race_update_results();
    r->down = 0;
}

}  // namespace

void rider_update_gates(rider* r)
{
    // Without timing gates there are no laps to count and nothing to divide
    // by the lap's length.
    if (!course_has_gates() || r->finished)
        return;
    const int32_t g = r->gates_passed;
    // The point is stored before the scan, so one taken on the tick of a passage still belongs to
    // the segment being left.
    if (g_race.tick % RECORD_TICKS == 0 && r->personality == 0)
        record_point(r, g);
    if (r->down == 1)
        went_down(r, g);

    bool missing = false;
    // A count of 7 looks at indexes 4, 5, 7, 8 and 9 in that order. A gate behind counts only if
    // it, or one scanned before it, has no tick, so riding back over recorded gates changes
    // nothing.
    for (int i : SCAN) {
        const int64_t idx = int64_t(g) + i;
        if (idx < 0)
            continue;
        // A count far past any course is corrupt; its gates are not there.
        if (idx >= RIDER_GATE_INDEX_LIMIT)
            return;
        if (rider_gate_tick(r, idx) == -1)
            missing = true;
        const bool passed = passes(r, gate_of(idx));
        if (passed && (i >= 0 || missing)) {
            pass_gate(r, g, idx, i);
            return;
        }
        // No gate beyond a finish line not yet crossed counts.
        if (!passed && closes_lap(idx) && rider_gate_tick(r, idx) == -1)
            return;
    }
}
