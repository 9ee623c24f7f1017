// A named setup file from "@setups/": each "key=value" line handed to the
// setup as the console's readsetup does, then the block written again.
#include "core/fs_stream.h"
#include "fuzz_files.h"
#include "game/settings/bike_setup.h"

#include <cstring>
#include <string>

// seed: text:"bike=kx250f\nbike_texture=default\nstability=50\nroll_damping=12\nnumber=12345\n"
// seed: text:"stability=-1e400\nrider_mass_distribution=0.2\nstop_wheelies=Front Only\nname=\xff\xfe\r\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        setup_init_bike_choice();
        return true;
    }();
    (void)ready;
    fuzz_files({{"setups/fuzz", std::string(reinterpret_cast<const char*>(data), size), true}});
    stream* s = fs_open("@setups/fuzz", "rb");
    if (!s)
        return 0;
    char line[1024];
    while (fs_gets(s, line, sizeof line)) {
        char* eq = std::strchr(line, '=');
        if (!eq)
            continue;
        *eq = 0;
        eq[1 + std::strcspn(eq + 1, "\r\n")] = 0;
        setup_set_key(line, eq + 1);
    }
    fs_close(s);
    std::string block;
    setup_write_text(&block);
    return 0;
}
