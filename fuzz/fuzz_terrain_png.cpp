// The 16-bit height picture "terrain.png" of a "terrain.hf" without inline
// samples, of any size (the last row and column repeat, the rest is cut).
#include "fuzz_terrain.h"

// seed: data:images/*.png
// seed: archive:starter/terrain.png

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_terrain::load(
        {{"terrain.hf", "7 2 -5 40\n"}, {"terrain.png", std::string(reinterpret_cast<const char*>(data), size)}}, size);
    return 0;
}
