#include "bike/lines_file.h"

#include "bike/lines.h"
#include "bike/lines_text.h"
#include "bike/race_session.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/msg.h"
#include "platform/truv_log.h"
#include "track/track_globals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// One point every 32 ticks: more than a day in one segment is no recording.
const int32_t LINE_POINTS_MAX = 1 << 22;
// The shortest text a point can have: "[0 0 0]0 0".
const int POINT_TEXT_MIN = 10;

const int32_t STATISTICS_LIMIT = 100000000;
const int32_t COUNT_LIMIT = 65535;

bool point_count_sound(stream* s, int32_t count)
{
    if (count < 0 || count > LINE_POINTS_MAX)
        return false;
    long long left = fs_remaining(s);
    return left < 0 || count <= left / POINT_TEXT_MIN + 1;
}

int read_point(stream* s, line_point* p)
{
    return fs_scanf(s, " [ %f %f %f ] %f %f ", &p->x, &p->y, &p->z, &p->speed, &p->lean) == 5;
}

// Halves the robot counts (keeping the averages) until they are small.
void shrink_statistics(line_slot* slot)
{
    for (int round = 0; round < 17; round++) {
        if (slot->sum2 <= STATISTICS_LIMIT && slot->uses <= COUNT_LIMIT && slot->failures <= COUNT_LIMIT)
            break;
        int32_t half = slot->uses / 2;
        if (half != 0) {
            slot->sum1 = slot->sum1 / slot->uses * half;
            slot->sum2 = slot->sum2 / slot->uses * half;
            slot->uses = half;
        }
        slot->failures /= 2;
    }
    if (slot->sum1 > STATISTICS_LIMIT)
        slot->sum1 = STATISTICS_LIMIT;
    if (slot->sum2 > STATISTICS_LIMIT)
        slot->sum2 = STATISTICS_LIMIT;
    if (slot->uses > COUNT_LIMIT)
        slot->uses = COUNT_LIMIT;
    if (slot->failures > COUNT_LIMIT)
        slot->failures = COUNT_LIMIT;
}

}  // namespace

void lines_write_file(const char* file)
{
    if (!learn || !line_store || line_store_rows <= 0 || !track_folder)
        return;
    std::string text;
    lines_file_text(&text, line_store, line_store_rows);
    // Learned lines that do not reach the disk are lost: say so where the
    // player sees it (the file layer keeps the old file when a write fails).
    stream* s = fs_open(track_file_name(file).c_str(), "wb");
    if (!s) {
        msg_printf("Can't write the racing lines \"%.900s\"\n", file);
        return;
    }
    fs_write(s, text.data(), int(text.size()));
    if (!fs_close(s))
        msg_printf("Can't write the racing lines \"%.900s\": the old ones stay\n", file);
}

int lines_read_segment(stream* s, line_slot* slot)
{
    int32_t v[9];
    if (fs_scanf(s, " %d %d %d %d %d %d %d %d %d ", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) < 9)
        return 0;
    // Counts and sums are never negative: a negative failure count could
    // even cancel the uses in the estimate's divisor.
    for (int32_t value : v)
        if (value < 0)
            return 0;
    int32_t count = v[0];
    if (!point_count_sound(s, count))
        return 0;
    if (!slot) {
        line_point p;
        for (int32_t k = 0; k < count; k++)
            if (!read_point(s, &p))
                return 0;
        return 1;
    }
    line_point* points = count > 0 ? static_cast<line_point*>(mem_alloc(int(sizeof(line_point)) * count)) : nullptr;
    for (int32_t k = 0; k < count; k++)
        if (!read_point(s, &points[k])) {
            std::free(points);
            return 0;
        }
    std::free(slot->points);
    slot->points = points;
    slot->point_count = count;
    slot->ticks1 = v[1];
    slot->ticks2 = v[2];
    slot->uses = v[3];
    slot->best1 = v[4];
    slot->best2 = v[5];
    slot->sum1 = v[6];
    slot->sum2 = v[7];
    slot->failures = v[8];
    slot->id = ++line_id_counter;
    shrink_statistics(slot);
    return 1;
}

int lines_read_file_as(const char* file, lines_overflow overflow)
{
    if (!file || !line_store || line_store_rows <= 0 || !track_folder)
        return 0;
    stream* s = fs_open(track_file_name(file).c_str(), "rb");
    if (!s)
        return 0;
    int rows = -1;
    int done = 0;
    if (fs_scanf(s, "ct03 %d ", &rows) == 1 && rows == line_store_rows) {
        for (; done < rows; done++) {
            int used = 0;
            if (fs_scanf(s, " %d ", &used) != 1 || used < 0)
                break;
            line_slot* slots = lines_row(done);
            int limit = overflow == LINES_OVERFLOW_DROP ? used : std::min(used, LINE_SLOTS);
            int k = 0;
            bool sound = true;
            while (k < limit && (sound = lines_read_segment(s, k < LINE_SLOTS ? &slots[k] : nullptr) != 0))
                k++;
            if (g_settings.verbose)
                truv_log("%d: %d\n", done, used);
            // A larger count than the slots read the stopping way is a
            // foreign file, read no further than the slots it filled.
            if (!sound || k < used)
                break;
        }
    }
    fs_close(s);
    return done;
}

int lines_read_file(const char* file)
{
    return lines_read_file_as(file, LINES_OVERFLOW_STOP);
}
