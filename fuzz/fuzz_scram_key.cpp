// The key file that QV_SCRAM_KEY names: the input is that file, read when
// the next scrambled file opens (one made with the built-in key, which a
// foreign key refuses or turns into other bytes).
#include "core/scram.h"
#include "fuzz_files.h"
#include "tools/lib/scram_writer.h"

#include <cstdlib>

// seed: data:scram_test.key
// seed: text:"# the built-in key's fields, some of them\ntag 414243444546\nmask 00\np 0b\nq 0d\n"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::string scrambled;
    if (scrambled.empty()) {
        scram_key key;
        std::string reason;
        if (!scram_parse_key(scram_builtin_key_text(), &key, &reason) ||
            !scram_encode("a scrambled file's plain bytes\n", key, &scrambled))
            std::abort();
    }
    fuzz_files({{"key.txt", std::string(reinterpret_cast<const char*>(data), size), true}, {"f.scram", scrambled}});
    setenv("QV_SCRAM_KEY", (fuzz_user_folder() + "key.txt").c_str(), 1);
    // The file layer's reset makes the key be read again at the next open.
    fuzz_drain("@f");
    return 0;
}
