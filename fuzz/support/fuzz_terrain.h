// The terrain files' harnesses: a whole 7-level track folder "trk" in the
// user folder, valid but for the file the input stands for, loaded with
// terrain_load as the track loader does and freed again. The texture mode
// (and with it the low-detail textures, the normal map and the decal
// layers) follows the input's length; there is no OpenGL context, so the
// uploads do nothing.
#pragma once
#include "core/game_globals.h"
#include "core/tex_manager.h"
#include "fuzz_files.h"
#include "track/terrain_files.h"
#include "track/track_globals.h"
#include "track/track_lighting.h"

#include <map>
#include <string>

namespace fuzz_terrain {

constexpr int TILES = 128;
constexpr int VERTS = 2 * TILES + 1;

inline std::string inline_heights()
{
    std::string out = "7 2 -5 40\n:";
    for (int k = 0; k < VERTS * VERTS; k++) {
        out += char(k & 0xff);
        out += char((k >> 8) & 0xff);
    }
    return out;
}

inline std::string picture(const char* magic, int channels, int side)
{
    std::string out = std::string(magic) + "\n" + std::to_string(side) + " " + std::to_string(side) + "\n255\n";
    for (int k = 0; k < side * side * channels; k++)
        out += char(k * 7);
    return out;
}

// The folder's files by name, before the input replaces one of them.
inline std::map<std::string, std::string> base_files()
{
    std::map<std::string, std::string> files;
    files["terrain.hf"] = inline_heights();
    files["shadingx2.ppm"] = picture("P6", 3, VERTS);
    files["shadows.pgm"] = picture("P5", 1, VERTS);
    files["tileinfo"] = "texture @trk/a\naddtile\ntexture @trk/b\naddtile\naddtile\n";
    files["tilemap"] = std::string(size_t(TILES) * TILES, '\2');
    files["decals"] = "[100 120] 0.5 8 2 @trk/a\n[10 500] 1 4 1 @trk/b.ppm\n";
    return files;
}

// Writes the folder with `changed` in place of its files (an empty text
// removes the file), loads it and frees it again.
inline void load(const std::map<std::string, std::string>& changed, size_t size)
{
    static const std::map<std::string, std::string> base = base_files();
    static int generation = 1;
    std::map<std::string, std::string> all = base;
    for (const auto& c : changed)
        all[c.first] = c.second;
    std::vector<fuzz_file> files;
    for (const auto& f : all)
        if (!f.second.empty())
            files.push_back({"trk/" + f.first, f.second, true});
    fuzz_files(files);

    static const int modes[] = {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY, TERRAIN_TEX_FBO};
    g_settings.terrain_shaders_wanted = 1;
    track_lighting.dynamic_lighting = 1;
    static char folder[] = "trk";
    track_folder = folder;
    tex_generation = generation++;
    if (terrain_load(track_terrain, "@trk", modes[size % 3]))
        terrain_free(track_terrain);
    track_folder = nullptr;
    tex_generation = generation++;
    tex_purge();
}

}  // namespace fuzz_terrain
