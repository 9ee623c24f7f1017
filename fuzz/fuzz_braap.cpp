// A ".braap" engine description over the built-in four-stroke, with the
// sound table ("@t.tbl") and sample ("@s.raw") it may name.
#include "core/fs_stream.h"
#include "fuzz_files.h"
#include "game/race/engine_sound_load.h"

// seed: archive:default*.braap
// seed: text:"pipe 3\nminrpm 1500 # idle\nbias 1 2 3\nscale\nsoundtable  @t.tbl \nhightorque -2.5\n" + text:"SOUNDTABLE 1 2 0 0 1 -1 1 @s.raw -1 1 @s.raw" + text:"\x10\x20\x30\x40"
// seed: text:"pipe 5 1 -1 4 4\nlowtorque nan\npipe inf 2\nsoundtable @missing\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 3);
    std::vector<fuzz_file> files = {{"e.braap", parts[0]}};
    if (parts.size() > 1)
        files.push_back({"t.tbl", parts[1]});
    if (parts.size() > 2)
        files.push_back({"s.raw", parts[2]});
    fuzz_files(files);
    engine_profile p = *engine_sound_builtin(ENGINE_FOUR_STROKE);
    if (stream* s = fs_open("@e.braap", "rb")) {
        engine_sound_read_braap(&p, s);
        fs_close(s);
    }
    engine_sound_free_cache();
    return 0;
}
