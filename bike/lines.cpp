/*
 * Turns a rider's count of passed gates into a segment counter and then into a row of the line
 * store, and ranks or reads the lines in that row. lines_segment_index counts switch points,
 * lines_wrap folds the counter onto the rows and lines_row finds the slots; lines_point_ahead
 * chains the three to pick a target near the rider's frame. The estimate and the choice of a
 * victim need only the slots passed in. Nothing here writes to the store.
 */
#include "bike/lines.h"

#include "bike/rider.h"
#include "bike/rider_gates.h"
#include "track/timing_gates.h"

#include <ode/ode.h>

#include <algorithm>
#include <climits>

namespace {

bool is_segment_start(int32_t position)
{
    // An entry is a gate number, raised by LAP_GATE_NO_SWITCH when no segment starts there;
    // next_gate_centre removes that with a modulo.
    return lap_gates[position] < LAP_GATE_NO_SWITCH;
}

// The switch points among the first `count` positions from `from`.
int32_t starts_among(int32_t from, int32_t count)
{
    int32_t n = 0;
    for (int32_t p = from; p < from + count; p++)
        n += is_segment_start(p);
    return n;
}

bool have_segments()
{
    // Also protects the division by lap_normal_count in lines_segment_index.
    return track_gate_count > 0 && lap_first_count > 0 && lap_normal_count > 0 && lap_first_segments > 0 &&
           lap_normal_segments > 0;
}

float distance2(const float a[3], const line_point& p)
{
    float dx = p.x - a[0], dy = p.y - a[1], dz = p.z - a[2];
    return dx * dx + dy * dy + dz * dz;
}

// The row's non-empty slot with the fewest recorded ticks, slot 0 when all
// are empty.
const line_slot* best_slot(int32_t row)
{
    const line_slot* slots = lines_row(row);
    const line_slot* best = nullptr;
    for (int j = 0; j < LINE_SLOTS; j++)
        if (slots[j].point_count > 0 && (!best || slots[j].ticks1 < best->ticks1))
            best = &slots[j];
    // This slot may be empty, so callers check point_count before reading its points.
    return best ? best : &slots[0];
}

// Leaves out unchanged when the entry names no existing gate; a negative gate count is taken as 0.
void next_gate_centre(const rider* r, float out[3])
{
    int32_t position = rider_gate_position(r->gates_passed < 0 ? 0 : r->gates_passed);
    int gate = lap_gates[position] % LAP_GATE_NO_SWITCH;
    if (gate < 0 || gate >= track_gate_count)
        return;
    for (int k = 0; k < 3; k++)
        out[k] = track_gates[gate].centre[k];
}

void set_point(float out[3], const line_point& p)
{
    out[0] = p.x;
    out[1] = p.y;
    out[2] = p.z;
}

}  // namespace

const char* lines_set_file(int32_t set)
{
    static const char* const names[] = {"lines_novice", "lines_amateur", "lines_expert"};
    return set >= 0 && set < 3 ? names[set] : nullptr;
}

int32_t lines_segment_index(int32_t g)
{
    if (!have_segments() || g <= 0)
        return 0;
    if (g < lap_first_count)
        return starts_among(0, g);
    // With 10 first-lap and 8 normal-lap positions holding 4 and 3 starts, g = 20 gives q = 1 and
    // rest = 2: 4 + 3 plus the starts at positions 10 and 11.
    int32_t q = (g - lap_first_count) / lap_normal_count;
    int32_t rest = (g - lap_first_count) % lap_normal_count;
    return lap_first_segments + q * lap_normal_segments + starts_among(lap_first_count, rest);
}

int32_t lines_wrap(int64_t k)
{
    if (k < lap_first_segments || lap_normal_segments <= 0)
        return k < 0 ? 0 : int32_t(k);
    // With 4 first-lap and 3 normal-lap rows, counter 8 maps to 4 + 4 % 3, row 5.
    return lap_first_segments + int32_t((k - lap_first_segments) % lap_normal_segments);
}

line_slot* lines_row(int32_t row)
{
    return line_store + int64_t(row) * LINE_SLOTS;
}

int32_t lines_slot_estimate(const line_slot* s)
{
    // Wide sums: the ticks come from files and add up over many runs.
    int64_t estimate;
    // With 4 uses, 1 failure and a sum2 of 8000 the estimate is 2000 + 640 / 5 = 2128. Without
    // uses, a ticks2 of 1600 gives 2000, or 2640 once the line has failed.
    if (s->uses > 0)
        estimate =
            int64_t(s->sum2) / s->uses + int64_t(s->failures) * LINE_FAILURE_TICKS / (int64_t(s->uses) + s->failures);
    else if (s->failures > 0)
        estimate = int64_t(s->ticks2) * 5 / 4 + LINE_FAILURE_TICKS;
    else
        estimate = int64_t(s->ticks2) * 5 / 4;
    return int32_t(std::clamp<int64_t>(estimate, INT32_MIN, INT32_MAX));
}

int32_t lines_choose_victim(const line_slot* row)
{
    int64_t estimate[LINE_SLOTS];
    int tried = 0;
    for (int j = 0; j < LINE_SLOTS; j++) {
        estimate[j] = lines_slot_estimate(&row[j]);
        tried += row[j].uses > row[j].failures;
    }
    for (int j = 0; j < LINE_SLOTS; j++) {
        if (row[j].point_count <= 0)
            continue;
        const line_point& start = row[j].points[0];
        bool shared = false;
        for (int k = 0; k < LINE_SLOTS && !shared; k++) {
            if (k == j || row[k].point_count <= 0)
                continue;
            const float at[3] = {row[k].points[0].x, row[k].points[0].y, row[k].points[0].z};
            // The distance is squared, so starts less than 2 units apart count as shared.
            shared = distance2(at, start) < 4.0f;
        }
        // A line with a start of its own is kept longer.
        if (!shared)
            estimate[j] = estimate[j] * 3 / 4;
    }
    int32_t victim = -1;
    for (int j = 0; j < LINE_SLOTS; j++) {
        if (row[j].point_count <= 0)
            continue;
        // While few lines have proved themselves, the proven ones stay.
        if (tried <= 22 && row[j].uses > row[j].failures)
            continue;
        // The highest estimate goes, and the lowest slot wins a tie. When each filled slot is
        // protected, or none is filled, victim stays -1.
        if (victim < 0 || estimate[j] > estimate[victim])
            victim = j;
    }
    return victim;
}

void lines_point_ahead(const rider* r, float out[3], int32_t depth)
{
    if (!have_segments())
        return;
    if (r->personality != 0) {
        if (r->point_index >= 0 && r->point_index < r->robot_line.count)
            set_point(out, *static_cast<const line_point*>(truv_array_at(&r->robot_line, r->point_index)));
        else
            next_gate_centre(r, out);
        return;
    }
    // Depths 0 and 1 cover two successive segments; this limit ends the recursion below at the
    // gate centre.
    if (!line_store || depth > 1) {
        next_gate_centre(r, out);
        return;
    }
    int64_t segment = int64_t(lines_segment_index(r->gates_passed)) + depth;
    const line_slot* best = best_slot(lines_wrap(segment));
    if (best->point_count < 2) {
        next_gate_centre(r, out);
        return;
    }
    const dReal* at = dBodyGetPosition(r->body[RIDER_BODY_FRAME]);
    const float frame[3] = {float(at[0]), float(at[1]), float(at[2])};
    int32_t k = 0;
    float nearest = distance2(frame, best->points[0]);
    for (int32_t i = 1; i < best->point_count; i++) {
        float d = distance2(frame, best->points[i]);
        if (d < nearest) {
            nearest = d;
            k = i;
        }
    }
    int32_t n = best->point_count;
    // The nearest point is the line's last, so nothing on it lies ahead and the next segment's
    // line is searched instead.
    if (k == n - 1) {
        lines_point_ahead(r, out, depth + 1);
        return;
    }
    if (k + 4 < n) {
        set_point(out, best->points[k + 4]);
        return;
    }
    // With n = 10 and k = 8 the target would be point 12, which is point 2 of the next line, or
    // that line's last point if it is shorter.
    const line_slot* next = best_slot(lines_wrap(segment + 1));
    if (next->point_count <= 0)
        set_point(out, best->points[k]);
    else
        set_point(out, next->points[std::min(k + 4 - n, next->point_count - 1)]);
}
