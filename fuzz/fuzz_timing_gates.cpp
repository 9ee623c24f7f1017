// The track's "timing_gates" file: starting-gate pieces (placed as statues),
// checkpoints and lap lists, read as the track loader reads it.
#include "fuzz_track.h"
#include "track/timing_gates.h"

// seed: archive:starter/timing_gates
// seed: text:"startinggate:\n[ 10 0 20 ] 0\n  [ 12 0.5 20 ] 4.0 @gate2.zm @gate2.png @gate2.shp\n checkpoints:\n10 [ 100 0 100 ] [ 1 0 0 ]\n12.5 [ 200 5 100 ]\n[ 0 0 1 ]\n8 [150 0 300] [-1 0 0]\nfirstlap:\n0 100001 2\nnormallap:\n0 100001\n2 100000\n"
// seed: text:"startinggate:\n[ 1 0 2 ] 0.5 @trk/a @trk/b @trk/c\ncheckpoints:\n1 [ 1 0 1 ] [ 0 0 1 ]\nfirstlap:\n0\nnormallap:\n0 100000\n" + archive:models/marker.zm + gen:p6 + archive:shapes/marker.shp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_read_timing_gates(fuzz_track_files("timing_gates", data, size).c_str());
    fuzz_track_done();
    return 0;
}
