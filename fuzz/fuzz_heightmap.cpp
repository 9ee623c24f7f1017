// 16-bit height maps: the input is "terrain.png" in the data folder, read as
// grey samples as the terrain load reads it.
#include "core/image_png.h"
#include "fuzz_files.h"

#include <cstdlib>

// seed: data:images/*.png

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"terrain.png", std::string(reinterpret_cast<const char*>(data), size)}});
    unsigned short* samples = nullptr;
    int w = 0, h = 0;
    if (img_read_png_gray16("@terrain.png", &samples, &w, &h))
        std::free(samples);
    return 0;
}
