// Archive directories and the file index: the input is an archive "a.saf" in
// the data folder beside a loose file; the index takes its members, and
// every name it lists is opened and read to its end.
#include "core/fs_index.h"
#include "fuzz_files.h"

#include <cstdio>

// seed: saf:models/* + text:"loose"
// seed: saf:starter/[dlt]i* + text:"loose"
// seed: text:"5 x/a\n3 b\n-\nhelloabc" + text:"loose"
// seed: text:"3 b\n2 b\n-\nabcde" + text:"loose"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> parts = fuzz_parts(data, size, 2);
    std::vector<fuzz_file> files = {{"a.saf", parts[0]}};
    if (parts.size() > 1)
        files.push_back({"b/loose", parts[1], true});
    fuzz_files(files);
    const char* const* names = fs_list_names();
    for (int i = 0; names && names[i] && i < 256; i++) {
        fuzz_drain((std::string("@") + names[i]).c_str());
        fs_index_find(fs_index(), names[i]);
    }
    char text[64];
    for (int i = 0; fs_describe_entry(i, text, sizeof text); i++) {
    }
    return 0;
}
