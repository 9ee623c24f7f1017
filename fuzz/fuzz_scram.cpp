// Scrambled files: the input is "f.scram" in the data folder (and a second
// part "g.gz.scram", gzip inside the scrambling), read as "@f" and "@g" the
// way every data file is opened.
#include "fuzz_files.h"

// seed: scram:archive:models/*
// seed: scram:text:""
// seed: scram:text:"sixteen bytes!!!" + scram:gzip:archive:shapes/*
// seed: scram:gen:p6

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    std::vector<fuzz_file> files = {{"f.scram", parts[0]}};
    if (parts.size() > 1)
        files.push_back({"g.gz.scram", parts[1]});
    fuzz_files(files);
    fuzz_drain("@f");
    fuzz_drain("@g");
    return 0;
}
