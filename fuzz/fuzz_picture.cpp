// The picture readers of PPM, PGM and the predictive Z6/Z7 pictures: the
// input is the file "p" in the data folder, read through every way the game
// reads such a picture (the picture cache with its power-of-two fit, the
// grey reader of height maps, the RGB and RGBA readers).
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/image.h"
#include "core/tex_manager.h"
#include "fuzz_files.h"

#include <cstdlib>

// seed: gen:z6
// seed: gen:z7
// seed: gen:p2
// seed: gen:p3
// seed: gen:p6
// seed: data:images/*.ppm
// seed: data:images/*.pgm
// seed: text:"P5 3 2 255\n\x01\x02\x03\x04\x05\x06"
// seed: text:"P6\n# short\n4 4\n15\n\x01\x02"

namespace {

void read_with(int (*reader)(stream*, unsigned char**, int*, int*))
{
    stream* s = fs_open("@p", "rb");
    if (!s)
        return;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    if (reader(s, &pixels, &w, &h))
        std::free(pixels);
    fs_close(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int generation = 1;
    fuzz_files({{"p", std::string(reinterpret_cast<const char*>(data), size)}});
    g_settings.texture_skip = int(size % 3);

    // The cache keeps what it read until a purge after a generation change.
    tex_generation = generation++;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    tex_load_image("@p", &pixels, &w, &h);
    tex_generation = generation++;
    tex_purge();

    read_with(img_read_pgm);
    read_with(img_read_rgb);
    if (img_read_rgba("@p", &pixels, &w, &h))
        std::free(pixels);
    return 0;
}
