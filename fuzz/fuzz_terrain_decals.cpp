// The ground "decals": entries of centre, angle, size, aspect and texture
// name, entered into the decal grid; the input's second part is the texture
// "trk/a" and its third the normal layer "trk/a_tnorm.ppm".
#include "fuzz_terrain.h"

// seed: text:"[100 120] 0.5 8 2 @trk/a.ppm\n[ -50 3000 ] -7 1e30 -2 @trk/missing\n[1 2] 0 0 1 @trk/a.ppm\n"
// seed: text:"[0 0] 0 1 1 @trk/a.ppm\n[1 1] 3.14 2 0 @trk/a.ppm\n[" + gen:p6 + gen:p6
// seed: text:"[5 5] 1 1 1 @trk/a.ppm [6 6] 2 2 2 @trk/a.ppm\n[nan 1] 0 1 1 x\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 3);
    std::map<std::string, std::string> changed = {{"decals", parts[0]}};
    if (parts.size() > 1)
        changed["a.ppm"] = parts[1];
    if (parts.size() > 2)
        changed["a_tnorm.ppm"] = parts[2];
    fuzz_terrain::load(changed, size);
    return 0;
}
