// The track's "texturelist" file: the ground types of the terrain, their textures
// read through the picture cache.
#include "core/fs_stream.h"
#include "fuzz_track.h"
#include "track/tile_types.h"
#include "track/track_globals.h"

// seed: text:"1.0 0.01 0.02 @trk/a\n0.5 0.1 0.2 @grass.png\n0.7 nan 1 @x.png\n" + data:images/rgb3x2.png

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    stream* s = fs_open(fuzz_track_files("texturelist", data, size).c_str(), "rb");
    if (s) {
        terrain_read_texturelist(track_terrain, s);
        fs_close(s);
    }
    fuzz_track_done();
    return 0;
}
