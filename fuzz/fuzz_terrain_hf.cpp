// The height field "terrain.hf": its header and the inline samples after
// ':', else the heights from "terrain.png" (then the input's second part).
#include "fuzz_terrain.h"

// seed: gen:hf7
// seed: text:"7 2 0 100\n:\x01\x02"
// seed: text:"7 2.5 -3 3 \n" + data:images/grey16_3x2.png
// seed: text:"8 1 0 1\n:"
// seed: text:"7 2 0 100\n" + archive:starter/terrain.png

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    fuzz_terrain::load({{"terrain.hf", parts[0]}, {"terrain.png", parts.size() > 1 ? parts[1] : ""}}, size);
    return 0;
}
