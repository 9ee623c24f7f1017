// The track's "billboards" file, read as the track loader reads it.
#include "fuzz_track.h"
#include "track/track_objects.h"

// seed: text:"[ 1 0 2 ] 3 4 @board.png\n[5 1 6] 2 2 #ff8000#@flag.png\n[ 7 0 8 ] 1 1 @x.png extra\n"
// seed: text:"[ 1 0 2 ] 3 4 @trk/a\n[ -1e30 1e30 2 ] 0 -4 #zzzzzz#@trk/b\n" + data:images/rgba3x2.png + gen:z7

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_read_billboards(fuzz_track_files("billboards", data, size).c_str());
    fuzz_track_done();
    return 0;
}
