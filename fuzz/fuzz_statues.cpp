// The track's "statues" file, read as the track loader reads it.
#include "fuzz_track.h"
#include "track/track_objects.h"

// seed: text:"[ 1 0.5 2 ] 1.5 @hut.zm @hut.png @trk/hut.shp\n[1 2 3]\t0\n@fence.zm null @trk/missing.shp\n[ 6 0 6 ] 7 null @sign.png null\n[ 4 0 4 ] 1e99 @x.zm null null\n[ 5 5 5 ] 0 @y.zm null null\n"
// seed: text:"[ 1 0.5 2 ] 3.5 @trk/a @trk/b @trk/c\n[ 2 0 2 ] -7 @trk/a null @trk/c\n" + archive:models/marker.zm + data:images/rgb3x2.png + archive:shapes/marker.shp

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_read_statues(fuzz_track_files("statues", data, size).c_str());
    fuzz_track_done();
    return 0;
}
