/*
 * Turns a store of racing-line slots into file text in memory, all of it passing through append.
 * Each count goes out before the items it counts, because the reader relies on it to know how many
 * follow.
 */
#include "bike/lines_text.h"

#include <cstdarg>
#include <cstdio>

namespace {

void append(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

void append(std::string* out, const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // n leaves out the closing zero, so 511 characters still fit and 512 would be cut.
    if (n < int(sizeof line)) {
        out->append(line, size_t(n));
        return;
    }
    // Only absurd coordinates ("%f" of 1e38 is 46 characters) get here.
    std::string wide(size_t(n) + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again.
    va_start(args, format);
    std::vsnprintf(&wide[0], wide.size(), format, args);
    va_end(args);
    out->append(wide, 0, size_t(n));
}

}  // namespace

void lines_file_text(std::string* out, const line_slot* store, int rows)
{
    append(out, "ct03 %d\n", rows);
    for (int row = 0; row < rows; row++) {
        const line_slot* slots = store + size_t(row) * LINE_SLOTS;
        int used = 0;
        // Same test as the skip below, or the count would not match the records. Slots with 3, 0
        // and 5 points give 2, and read back into slots 0 and 1.
        for (int j = 0; j < LINE_SLOTS; j++)
            used += slots[j].point_count > 0;
        append(out, "%d\n", used);
        for (int j = 0; j < LINE_SLOTS; j++) {
            const line_slot& s = slots[j];
            if (s.point_count <= 0)
                continue;
            append(out, "%d %d %d %d %d %d %d %d %d\n", s.point_count, s.ticks1, s.ticks2, s.uses, s.best1, s.best2,
                   s.sum1, s.sum2, s.failures);
            for (int k = 0; k < s.point_count; k++) {
                const line_point& p = s.points[k];
                append(out, "[%f %f %f] %f %f\n", double(p.x), double(p.y), double(p.z), double(p.speed),
                       double(p.lean));
            }
        }
    }
}
