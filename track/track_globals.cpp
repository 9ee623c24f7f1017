#include "track/track_globals.h"

namespace {

// Too large for the stack and needed for the whole run: the record lives
// here, in its empty state until the first load.
struct terrain_storage {
    terrain* record;
    terrain_storage() : record(new terrain) { terrain_reset(record); }
};

terrain_storage the_terrain;

}  // namespace

terrain* track_terrain = the_terrain.record;
char* track_folder = nullptr;
char* track_long_name = nullptr;
uint8_t track_digest[20];
texture_id track_map_tex = 0;

std::string track_file_name(const char* file)
{
    std::string name = "@";
    if (track_folder)
        name += track_folder;
    name += '/';
    name += file;
    return name;
}
