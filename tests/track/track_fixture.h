// Shared set-up of the track tests: a small terrain, a fresh track folder in
// the user folder, and the messages shown since a mark.
#pragma once

#include "core/fs_paths.h"
#include "core/msg.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "track/terrain.h"
#include "track/track_globals.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Vertices per side of the small terrain: levels 1 (2 x 2 tiles), cells of
// 2 ft, 8 ft square.
constexpr int SMALL_V = 5;

// Makes `t` the small terrain over the caller's height and tile arrays
// (SMALL_V * SMALL_V heights, 4 tiles).
inline void small_terrain_setup(terrain* t, float* heights, uint8_t* tilemap)
{
    terrain_reset(t);
    t->levels = 1;
    t->verts_per_side = SMALL_V;
    t->cell_size = 2.0f;
    t->tile_size = 4.0f;
    t->world_size = 8.0f;
    t->tile_count = 4;
    t->heights = heights;
    t->tilemap = tilemap;
}

// Makes `name` the current track folder, empty, in the user folder; returns
// its path ending in '/'. The name must live as long as the test.
inline std::string fresh_track_folder(char* name)
{
    track_folder = name;
    std::string folder = std::string(fs_search_folder(0)) + name + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Puts a plain file where the track folder would be in every search folder,
// so that nothing can be written into it; returns what to remove afterwards.
inline std::vector<std::string> block_track_folder()
{
    std::vector<std::string> blocked;
    for (int k = 0; fs_search_folder(k); k++) {
        std::string path = std::string(fs_search_folder(k)) + track_folder;
        std::filesystem::remove_all(path);
        blocked.push_back(path);
        qv_test_write_file(path, "x");
    }
    return blocked;
}

// Every message shown since the mark (a msg_ring.next value), joined.
inline std::string messages_since(int mark)
{
    std::string all;
    for (int k = mark; k != msg_ring.next; k = (k + 1) % MSG_RING_LINES)
        all += msg_ring.lines[k];
    return all;
}

// The file layer's line for a save of the track's `file` that failed, with
// the system's reason.
inline std::string write_failure_line(const char* file, const char* reason)
{
    return "Can't write \"" + std::string(track_folder) + "/" + file + "\" in the user folder (" + fs_search_folder(0) +
           "): " + reason;
}
