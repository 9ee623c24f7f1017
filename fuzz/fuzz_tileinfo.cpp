// The track's "tileinfo" file: the ground types of the terrain, their textures
// read through the picture cache.
#include "core/fs_stream.h"
#include "fuzz_track.h"
#include "track/tile_types.h"
#include "track/track_globals.h"

// seed: archive:starter/tileinfo
// seed: text:"texture @mud.png\nfriction -0.5 0\nfriction 0.7 40\nfriction 0.9 10\nroll_resist 3 9 50\nroll_resist 2 -1 5\naddtile\ntexture @sand.png\naddtile\n"
// seed: text:"  texture @trk/a\r\nroost splash=1 count=abc \"size\"=0.5 fade_a=-256 r=300 g=-1 slip_threshold=2.5\nroost fast_angle=0.1 \"texture=@a b.png\"\nroost\n\nroost vscale=3\nroost dig=9\nerode_depth 0.5\naddtile\ntexture @trk/0-trk/a-0101.png\naddtile\n" + data:images/rgba3x2.png
// seed: text:"texture @trk/a\nerode_radius x\nerode_on_speed 1e99\nbumpiness 3\nroost wobble=2\naddtile\n" + gen:z7

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    stream* s = fs_open(fuzz_track_files("tileinfo", data, size).c_str(), "rb");
    if (s) {
        terrain_read_tileinfo(track_terrain, s);
        fs_close(s);
    }
    fuzz_track_done();
    return 0;
}
