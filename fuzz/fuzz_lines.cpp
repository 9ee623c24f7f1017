// A track's racing-line file ("ct03"), read into the line store as race
// start reads it, then analysed, as race start does next. The course is
// the starter track's: 8 gates, every one a switch point, so 16 rows.
#include "bike/lines_analysis.h"
#include "bike/lines_file.h"
#include "fuzz_track.h"

// seed: archive:starter/lines_*
// seed: text:"ct03 16\n1\n3 100 200 7 90 180 700 1400 1\n[0 1 0] 30 0.1\n[10 1 0] 31 0\n[20 1 0] -32 -0.1\n1\n2 50 900 0 1000000 1000000 0 0 0\n[30 1 0] 30 0\n[40 1 0] 30 0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n"
// seed: text:"ct03 16\n2\n2 100 200 200000 90 180 200000000 400000000 10\n[0 1 0] 30 0.1\n[10 1 0] 31 0\n1 1 1 1 1 1 1 1 1\n[5 5 5] 5 5\n"
// seed: text:"ct03 16\n50\n1 1 1 1 1 1 1 1 1\n[5 5 5] 5 5\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_track_files("lines_novice", data, size);
    fuzz_lines_course();
    lines_read_file("lines_novice");
    lines_analyze();
    fuzz_track_done();
    return 0;
}
