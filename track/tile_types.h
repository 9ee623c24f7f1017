// Ground types of a track: "tileinfo" (keyword lines, one "addtile" per
// type) or the older one-line-per-type "texturelist". Each type is a row of
// the terrain record's per-type tables: texture, friction and
// rolling-resistance curves over speed, dirt-spray kinds, erosion values and
// the transition code that the tile painter reads.
//
// Transition code: a * 65536 + b * 256 + mask. A plain type has a = b = its
// own index and mask 0; a transition texture named a-b-MMMM.ext shows type b
// at the corners whose mask bit is 1 (bit 3 low x low z, bit 2 high x low z,
// bit 1 low x high z, bit 0 high x high z) and type a elsewhere.
#pragma once

#include "track/terrain.h"

struct stream;

// Reads a "tileinfo" file into the tile tables and sets tile_count. Bad lines
// give warnings and are skipped, so it always succeeds (1). A file that
// defines no type leaves one type with the default values and no texture, so
// every tile-map entry still names a filled row.
int terrain_read_tileinfo(terrain* t, stream* s);

// The same for the older "texturelist": per line the friction, the two
// rolling-resistance values and the texture name (1).
int terrain_read_texturelist(terrain* t, stream* s);

// Transition code of one tile name among all tile names (index order):
// -1 when the part before the first '-' names no type (or there is no '-'),
// -256 when that part is known and the next one is not.
int terrain_parse_tile_name(const char* name, const char* const* names, int count);

// The transition code of types a and b with the corner mask.
inline int terrain_tile_code(int a, int b, int mask)
{
    return a * 65536 + b * 256 + mask;
}
