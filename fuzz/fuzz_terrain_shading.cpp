// The shading and shadow pictures: the input's first part is "shadingx2.ppm"
// (for an odd length "shading.ppm", which the load halves), its second part
// "shadows.pgm".
#include "fuzz_terrain.h"

// seed: gen:shading7 + gen:shadows7
// seed: gen:shading7
// seed: gen:p6 + gen:p2
// seed: data:images/*.ppm
// seed: text:"P6\n257 257\n255\n" + text:"P5 257 257 255 "

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    bool halved = size % 2 == 1;
    fuzz_terrain::load({{"shadingx2.ppm", halved ? "" : parts[0]},
                        {"shading.ppm", halved ? parts[0] : ""},
                        {"shadows.pgm", parts.size() > 1 ? parts[1] : ""}},
                       size);
    return 0;
}
