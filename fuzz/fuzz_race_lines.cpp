// A track's racing-line file as race start reads it: every slot block of a
// row read (those past the row's 45 read and dropped), the crowded first-lap
// rows thinned, then the analysis. The course is the starter track's: 8
// gates, every one a switch point, so 16 rows.
#include "fuzz_track.h"

#include <cstdlib>

#include "game/race.h"
#include "track/line_store.h"
#include "track/timing_gates.h"

// seed: archive:starter/lines_*
// seed: text:"ct03 16\n1\n3 100 200 7 90 180 700 1400 1\n[0 1 0] 30 0.1\n[10 1 0] 31 0\n[20 1 0] -32 -0.1\n1\n2 50 900 0 1000000 1000000 0 0 0\n[30 1 0] 30 0\n[40 1 0] 30 0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n0\n"
// seed: text:"ct03 16\n50\n1 1 1 1 1 1 1 1 1\n[5 5 5] 5 5\n"

namespace {

const int GATES = 8;

void starter_course()
{
    track_gate_count = GATES;
    track_gates = static_cast<timing_gate*>(std::calloc(GATES, sizeof(timing_gate)));
    lap_gates = static_cast<int*>(std::calloc(2 * GATES, sizeof(int)));
    for (int g = 0; g < GATES; g++) {
        track_gates[g].centre[0] = 100.0f * float(g);
        track_gates[g].direction[0] = 1.0f;
        track_gates[g].radius = 30.0f;
        lap_gates[g] = lap_gates[GATES + g] = (g + 1) % GATES;
    }
    lap_first_count = lap_normal_count = GATES;
    lap_first_segments = lap_normal_segments = GATES;
    lines_store_alloc(2 * GATES);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_track_files("lines_novice", data, size);
    starter_course();
    race_prepare_lines(0);
    fuzz_track_done();
    return 0;
}
