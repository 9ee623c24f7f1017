// Sphere-set shapes: the input is "shapes/f.shp" in the data folder, taken
// as a statue or a bike part takes its shape (a private copy of the cached
// set).
#include "fuzz_files.h"

#include "core/shape.h"

#include <cstdlib>

// seed: archive:shapes/*
// seed: text:"2\n0 1 0 0.5 1 100 10\n1e30 -1e30 0 1e38 0 0 0\n"
// seed: text:"1048577\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"shapes/f.shp", std::string(reinterpret_cast<const char*>(data), size)}});
    if (sphere_set* set = shape_instance_create("@shapes/f.shp")) {
        shape_get_bound(set);
        std::free(set);
    }
    shape_free_all();
    return 0;
}
