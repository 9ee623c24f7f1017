// The "tilemap" (one ground type per tile, lowered to the last type) with
// the input's second part as "tileinfo".
#include "fuzz_terrain.h"

// seed: gen:tilemap7
// seed: gen:tilemap7 + text:"addtile\n"
// seed: archive:starter/tilemap + archive:starter/tileinfo
// seed: text:"\x01\x02"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    std::map<std::string, std::string> changed = {{"tilemap", parts[0]}};
    if (parts.size() > 1)
        changed["tileinfo"] = parts[1];
    fuzz_terrain::load(changed, size);
    return 0;
}
