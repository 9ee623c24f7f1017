// An engine's sound table and one raw sample file it may name ("@s.raw"),
// read as a ".braap" file's "soundtable" line reads them.
#include "fuzz_files.h"
#include "game/race/engine_sound_load.h"

// seed: archive:engine*.tbl
// seed: text:"SOUNDTABLE 2 2\n1000 6000\n0 1\n0 2 1 -1 3 @s.raw\n-1 1 @s.raw\n-1 2.5 @s.raw\n5 -1 1 @s.raw\n" + text:"\x01\x02\x03\x04\xff\x7f\x00\x80"
// seed: text:"SOUNDTABLE 1 1 0 0 -1 1 @s.raw" + text:"\x00"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    std::vector<fuzz_file> files = {{"t.tbl", parts[0]}};
    if (parts.size() > 1)
        files.push_back({"s.raw", parts[1]});
    fuzz_files(files);
    engine_sound_table("@t.tbl");
    engine_sound_free_cache();
    return 0;
}
