/*
 * Defines the program-wide track values and builds the names under which the current track's files
 * are opened for saving.
 */
#include "track/track_globals.h"

#include "core/fs_stream.h"
#include "core/mem.h"
#include "core/msg.h"

#include <cstdlib>
#include <cstring>

namespace {

// Needed for the whole run; in its empty state until the first load.
terrain the_terrain;

terrain* empty_terrain()
{
    terrain_reset(&the_terrain);
    return &the_terrain;
}

}  // namespace

// Resets the record as part of setting the pointer, so the two are ready together before the first
// load.
terrain* track_terrain = empty_terrain();
char* track_folder = nullptr;
char* track_long_name = nullptr;
uint8_t track_digest[20];
texture_id track_map_tex = 0;
int editor_mode = 0;

void track_set_folder(const char* folder)
{
    // The copy is made before the old name is freed, so folder may be track_folder itself.
    char* copy = nullptr;
    if (folder) {
        size_t n = std::strlen(folder) + 1;
        copy = static_cast<char*>(mem_alloc((int)n));
        std::memcpy(copy, folder, n);
    }
    std::free(track_folder);
    track_folder = copy;
}

std::string track_file_name(const char* file)
{
    std::string name = "@";
    if (track_folder)
        name += track_folder;
    name += '/';
    name += file;
    return name;
}

stream* track_save_open(const char* file)
{
    stream* s = fs_open(track_file_name(file).c_str(), "wb");
    if (!s)
        msg_printf("Can't open '%.900s'\n", file);
    return s;
}

int track_save_close(stream* s, const char* file)
{
    if (fs_close(s))
        return 1;
    msg_printf("Can't write '%.900s'\n", file);
    return 0;
}
