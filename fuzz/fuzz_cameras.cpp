// The track's "cameras" file, read as the track loader reads it.
#include "fuzz_track.h"
#include "track/track_cameras.h"

// seed: text:"addcamera 10 5 20\ngate 7\ngatekeeper 9\naddcamera 1 2 3\na line about nothing\naddcamera 1 2\n"
// seed: text:"addcamera 1 2 3\nfov 40\nautofovsize 3\ngate 255\ngate 256\ngate -1\naddcamera 1e30 -1e30 0\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_cameras_init();
    track_read_cameras(fuzz_track_files("cameras", data, size).c_str());
    fuzz_track_done();
    return 0;
}
