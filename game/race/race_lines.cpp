/*
 * Carries the robots' racing lines from one race to the next through the shared line_store.
 * Putting away saves the set in use and then clears the slots; preparing reads the new set into
 * them, thins the first-lap rows and only then analyses what is left. Putting away has to come
 * first, since the read expects an empty store.
 */
#include "game/race/race_lines.h"

#include "bike/lines.h"
#include "bike/lines_analysis.h"
#include "bike/lines_file.h"
#include "bike/race_session.h"
#include "core/geom.h"
#include "game/race/race_hooks.h"
#include "track/line_store.h"
#include "track/timing_gates.h"

namespace {

const int CROWDED_ROW = 43;  // more lines than this in a first-lap row are thinned

void empty_line_store()
{
    if (!line_store)
        return;
    for (int i = 0; i < line_store_rows * LINE_SLOTS; i++)
        lines_slot_clear(&line_store[i]);
}

// Reads the racing-line file of the set into the empty store.
void read_lines(int32_t set)
{
    lines_read_file_as(lines_set_file(set), LINES_OVERFLOW_DROP);
}

// 1 when the polylines of two slots cross in the ground plane.
bool paths_cross(const line_slot& a, const line_slot& b)
{
    for (int i = 0; i + 1 < a.point_count; i++) {
        const float p[3] = {a.points[i].x, a.points[i].y, a.points[i].z};
        const float q[3] = {a.points[i + 1].x, a.points[i + 1].y, a.points[i + 1].z};
        for (int j = 0; j + 1 < b.point_count; j++) {
            const float u[3] = {b.points[j].x, b.points[j].y, b.points[j].z};
            const float v[3] = {b.points[j + 1].x, b.points[j + 1].y, b.points[j + 1].z};
            // Both tests are needed: one alone only shows that a segment's ends lie on either side
            // of the other's endless line, not that the segments meet.
            if (geom_points_straddle_xz(p, q, u, v) && geom_points_straddle_xz(u, v, p, q))
                return true;
        }
    }
    return false;
}

// Thins a crowded first-lap row: the line crossing most others goes, then
// the one a new recording would replace, until at most 43 hold points.
void thin_row(line_slot* row)
{
    int used = 0;
    for (int k = 0; k < LINE_SLOTS; k++)
        used += row[k].point_count > 0;
    while (used > CROWDED_ROW) {
        int candidate = -1, best = 0;
        for (int a = 0; a < LINE_SLOTS; a++) {
            if (row[a].point_count <= 1)
                continue;
            int c = 0;
            for (int b = 0; b < LINE_SLOTS; b++)
                if (b != a && row[b].point_count > 1 && paths_cross(row[a], row[b]))
                    c++;
            // Lines that cross nothing are passed over. A first candidate has c above best = 0 and
            // is taken at once, so the tie-break below finds a valid row[candidate].
            if (c == 0 || c < best)
                continue;
            bool take = c > best;
            if (!take) {
                const line_slot& x = row[a];
                const line_slot& y = row[candidate];
                // On equal crossings a line with uses is taken before one without, then the lower
                // sum2 per use, or the lower ticks2 when neither has uses. Taken means cleared.
                if (x.uses > 0 && y.uses <= 0)
                    take = true;
                else if (x.uses > 0 && y.uses > 0)
                    take = x.sum2 / x.uses < y.sum2 / y.uses;
                else if (x.uses <= 0 && y.uses <= 0)
                    take = x.ticks2 < y.ticks2;
            }
            if (take) {
                candidate = a;
                best = c;
            }
        }
        if (candidate >= 0)
            lines_slot_clear(&row[candidate]);
        int victim = lines_choose_victim(row);
        if (victim >= 0 && victim < LINE_SLOTS)
            lines_slot_clear(&row[victim]);
        // The count falls by two a pass, which bounds the loop: 46 goes to 44, then 42, and stops.
        used -= 2;
    }
}

}  // namespace

void race_lines_put_away()
{
    // Saving has to precede the clearing below, which empties the slots; a line_set of -1 or a set
    // without a file name skips it.
    if (line_set != -1)
        if (const char* name = lines_set_file(line_set))
            lines_write_file(name);
    empty_line_store();
}

void race_prepare_lines(int32_t set)
{
    read_lines(set);
    race_loading_progress("Analyzing lines...");
    if (line_store)
        for (int row = 0; row < lap_first_segments && row < line_store_rows; row++)
            thin_row(lines_row(row));
    lines_analyze();
}

void race_lines_never_picked()
{
    if (line_store)
        for (int i = 0; i < line_store_rows * LINE_SLOTS; i++)
            line_store[i].last_picked = LINE_NEVER_PICKED;
}
