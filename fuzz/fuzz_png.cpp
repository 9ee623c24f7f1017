// PNG pictures with their ".info" side file: the input's parts are "t.png"
// and "t.png.info" in the data folder, read as a texture with its mip chain
// and info keys ("[mip_custom]", "[mip_max_alpha]"), through the picture
// cache (with its power-of-two fit) and as an RGBA picture.
#include "core/game_globals.h"
#include "core/image.h"
#include "core/image_png.h"
#include "core/tex_manager.h"
#include "fuzz_files.h"

#include <cstdlib>

// seed: data:images/*.png
// seed: data:images/custom4x6.png + text:"[mip_custom]\n"
// seed: data:images/rgba3x2.png + text:"[mip_max_alpha] [compress]"
// seed: archive:*.png + text:"[mip_custom]"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int generation = 1;
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    std::vector<fuzz_file> files = {{"t.png", parts[0]}};
    if (parts.size() > 1)
        files.push_back({"t.png.info", parts[1]});
    fuzz_files(files);
    g_settings.texture_skip = int(size % 3);

    unsigned char* pixels = nullptr;
    int w = 0, h = 0, channels = 0;
    char* info = nullptr;
    if (img_read_png("@t.png", &pixels, &w, &h, &channels, &info)) {
        std::free(pixels);
        std::free(info);
    }
    if (img_read_rgba("@t.png", &pixels, &w, &h))
        std::free(pixels);
    tex_generation = generation++;
    tex_load_image("@t.png", &pixels, &w, &h);
    tex_generation = generation++;
    tex_purge();
    return 0;
}
