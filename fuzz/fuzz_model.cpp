// Models of every version with their levels of detail: the input's parts are
// "models/m.zm" and its siblings "models/m_lod1.zm", "models/m_lod3.zm" in
// the data folder, loaded as the game asks for a model by name.
#include "core/model.h"
#include "fuzz_files.h"

// seed: archive:models/marker.zm + archive:models/marker_lod1.zm
// seed: archive:models/marker_lod1.zm
// seed: text:"ZM2 2 skeleton\n8 1 0.5 0.5 0.5 3 1\n0 0 0 0 1 0 0 0 1 0\n1 0 0 0 1 0 1 0 0.5 0.5\n0 0 1 0 1 0 0 1 0 1\n0 1 2\n" + archive:models/marker_lod1.zm + text:"3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n0 0 1 0 1 0 0 1\n0 2 1\n"
// seed: text:"ZM1\n-1 0.5 1 1 1 3 1\n0 0 0 0 1 0 0 0\n1 0 0 0 1 0 1 0\n0 0 1 0 1 0 0 1\n0 1 2\n-2 1 1 0 0 0 0\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const names[] = {"models/m.zm", "models/m_lod1.zm", "models/m_lod3.zm"};
    std::vector<std::string> parts = fuzz_parts(data, size, 3);
    std::vector<fuzz_file> files;
    for (size_t k = 0; k < parts.size(); k++)
        files.push_back({names[k], parts[k]});
    fuzz_files(files);
    for (model* level = model_get("@models/m.zm"); level; level = level->next_lod)
        for (model* mesh = level; mesh; mesh = mesh->next)
            model_has_env_pass(mesh);
    model_free_all();
    return 0;
}
