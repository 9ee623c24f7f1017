// Gzip streams: the input is "f.gz" in the data folder, read as "@f" the way
// every data file is opened (the file layer finds the ".gz" variant).
#include "fuzz_files.h"

// seed: gzip:archive:models/*
// seed: gzip:archive:shapes/*
// seed: gzip:text:""
// seed: gzip:gen:p3

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz_files({{"f.gz", std::string(reinterpret_cast<const char*>(data), size)}});
    fuzz_drain("@f");
    return 0;
}
