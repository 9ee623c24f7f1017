// Font pictures: the input is "numbers.png" in the data folder (a PNG or a
// Z6/Z7 picture), whose marker pixels lay out the glyph cells. It is loaded
// as the digit font, as the game loads it, and a number is rendered with it
// into a plate picture; the text font's layout is read from it as well.
#include "core/font.h"
#include "core/image_mip.h"
#include "fuzz_files.h"

#include <cstdlib>
#include <vector>

// seed: archive:numbers*.png
// seed: archive:font.png
// seed: gen:z7

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"numbers.png", std::string(reinterpret_cast<const char*>(data), size)}});
    font_load(&font_text, "@numbers.png",
              "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~");
    std::free(font_text.pixels);
    font_text.pixels = nullptr;

    font_load(&font_digits, "@numbers.png", "0123456789");
    font_load(&font_digits_condensed, "@numbers.png", "0123456789");
    std::vector<unsigned char> plate(size_t(img_chain_bytes(64, 32, 4)), 0);
    text_render_to_image(plate.data(), 64, 32, 1, 1, 1, 1, "1234567890");
    font_free_all();
    return 0;
}
