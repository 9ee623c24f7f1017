// Texture files by name as the game loads them: pictures, "ANIM1"
// animations (".seq") and "LINK" aliases. The input's first part is the
// texture file, the further parts are "t/1", "t/2" and "t/3" for the frames
// and targets it names. There is no OpenGL context, so the uploads do
// nothing; the readers run as in the game.
#include "core/tex_manager.h"
#include "fuzz_files.h"

#include <string>

// seed: text:"LINK @t/1\n" + data:images/rgb3x2.png
// seed: text:"LINK @t/1" + text:"LINK @t/2" + gen:z6
// seed: text:"LINK @t/1" + text:"LINK @t/main0"
// seed: text:"ANIM1 3 2 16 1\n0 1 0\nPNG @t/1\nPNG @t/2\n" + data:images/rgba3x2.png + data:images/trns3x2.png
// seed: text:"ANIM1 2 2 4 0 1 0 " + gen:z7
// seed: gen:p6
// seed: data:images/rgb3x2.png

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int generation = 1;
    // Aliases live for the run, so every input gets a name of its own.
    static int serial = 0;
    std::string name = "t/main" + std::to_string(serial++);
    std::vector<std::string> parts = fuzz_parts(data, size, 4);
    std::vector<fuzz_file> files = {{name, parts[0]}};
    for (size_t k = 1; k < parts.size(); k++)
        files.push_back({"t/" + std::to_string(k), parts[k]});
    fuzz_files(files);

    tex_generation = generation++;
    texture_id id = tex_load(("@" + name).c_str());
    tex_anim_start(id, 0);
    tex_anim_update(1000);
    tex_info(id);
    tex_generation = generation++;
    tex_purge();
    return 0;
}
