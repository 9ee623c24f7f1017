// The track list: the long names from each track folder's "desc", gathered
// and sorted as at start-up. The parts are the "desc" files of three track
// folders (one of them packed), beside their height fields.
#include "core/game_globals.h"
#include "fuzz_files.h"
#include "track/track_list.h"

// seed: archive:starter/desc
// seed: text:"Alpha\r\nrest" + text:"alpha" + text:"\0hidden"
// seed: text:"" + text:"Zed\n" + text:"PADDOCK"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 3);
    static const char* const folders[] = {"one", "two", "three"};
    std::vector<fuzz_file> files;
    for (size_t k = 0; k < parts.size(); k++) {
        files.push_back({std::string(folders[k]) + "/desc", parts[k], k == 1});
        files.push_back({std::string(folders[k]) + (k == 2 ? "/terrain.hf.gz" : "/terrain.hf"), "x", false});
    }
    fuzz_files(files);
    g_settings.verbose = 1;
    track_list_build();
    for (int k = 0; k < track_list.count; k++)
        if (track_list_find(track_list.folders[k]) < 0)
            __builtin_trap();
    return 0;
}
