// The terrain's files in a track folder: the height field ("terrain.hf",
// with its samples inline or in the 16-bit "terrain.png"), the shading
// ("shadingx2.ppm", else "shading.ppm"), the shadow map "shadows.pgm", the
// ground types ("tileinfo", else "texturelist"), the "tilemap" and the
// "decals". The load also makes every ground texture the compositor fills
// later; the save writes back what the track editor can change.
//
// A failed load shows its message and leaves the record empty, as
// terrain_free does. The save writes every file through a temporary file, so
// a file that fails keeps its old contents; it never leaves a new
// "terrain.hf" beside an old "terrain.png".
#pragma once

#include "track/terrain.h"

struct stream;

// Height fields the load accepts: enough levels for the ground compositor's
// clip windows, few enough that the arrays stay within one allocation.
constexpr int TERRAIN_MIN_LEVELS = 7;
constexpr int TERRAIN_MAX_LEVELS = 12;

// The smallest level-of-detail tolerance the load uses (a setting of 0 or
// below would divide every node error by zero).
constexpr float TERRAIN_MIN_LOD_TOLERANCE = 1.0f / 65536.0f;

// Fills the empty record from the folder ('@' and the track folder's name)
// in the requested texture mode (TERRAIN_TEX_*): 1, or 0 after a message
// with the record empty.
int terrain_load(terrain* t, const char* folder, int requested_mode);

// Writes "terrain.hf" (header only), "terrain.png", "shading.ppm",
// "shadingx2.ppm", "tilemap" and, when the terrain has a decal list,
// "decals" into the current track folder (track_folder). Recomputes
// min_height and max_height from the heights. 1, or 0 after a message
// naming the first file that failed.
int terrain_save(terrain* t);

// Releases everything the load made and empties the record; an empty record
// stays as it is. Tile and decal textures belong to the texture manager.
void terrain_free(terrain* t);

// Opens folder + '/' + file; null when it cannot be opened, with the message
// "Can't open '<path>'" when the file is required.
stream* track_open_file(const char* folder, const char* file, const char* mode, int required);

// A tile_px x tile_px checkerboard of squares of the given side, scaled to
// the brightness (0..255), as a start texture of the ground compositor; 0
// when the upload failed.
texture_id terrain_make_checker_texture(terrain* t, int square, int brightness);
