// The track's "lighting" file, read as the track loader reads it first of
// all (sky and flare textures included).
#include "fuzz_track.h"
#include "track/track_lighting.h"

// seed: archive:starter/lighting
// seed: text:"sun_vector [ 0 2 0 ]\n  sun_color [0.9 0.8 0.7]\n\tambient [ 0.1 0.2 0.3 ]\n\nglobal_ambient [ 0.4 0.5 0.6 ]\nsky_n @nosuch-n.png\nsky_env @nosuch-env.png\r\nflare_element [ 1 2 ] [ 0.5 0.25 0.125 ] 3 @nosuch-flare.png\nflare_element [ 4 5 ] [ 1 1 1 ] 2 @nosuch-flare.png\nflare_point [ 10 20 30 ]\nflare_element [ 6 7 ] [ 1 1 1 ] 1 @nosuch-flare.png\nflare_vector [ 0 1 0 ]\nflare_element [ 8 9 ] [ 1 1 1 ] 1 @dropped.png\nfog [ 0.3 0.4 0.5 ] 0.002\ndynamic_lighting 2\nnear_plane 0.5\nfar_plane 3000\n"
// seed: text:"sky_n @trk/a\nsky_u @trk/b\nflare_point [ 1 2 3 ]\nflare_element [ 1 2 ] [ 1 1 1 ] 1 @trk/a\nnear_plane 1e-9\nfar_plane 1e30\n" + data:images/rgb3x2.png + gen:z6

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    track_read_lighting(fuzz_track_files("lighting", data, size).c_str());
    fuzz_track_done();
    return 0;
}
