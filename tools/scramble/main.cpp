// scramble IN OUT [KEYFILE]: writes the scrambled form of IN to OUT, with the
// public half of the key file (default: the game's built-in key).
#include "core/scram.h"
#include "tools/lib/saf_writer.h"
#include "tools/lib/scram_writer.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: scramble IN OUT [KEYFILE]\n");
        return 2;
    }
    std::string key_text = scram_builtin_key_text();
    if (argc == 4 && !tool_read_file(argv[3], &key_text)) {
        std::fprintf(stderr, "scramble: can't read '%s'\n", argv[3]);
        return 1;
    }
    scram_key key;
    std::string reason;
    if (!scram_parse_key(key_text, &key, &reason)) {
        std::fprintf(stderr, "scramble: bad key: %s\n", reason.c_str());
        return 1;
    }
    std::string plain, scrambled;
    if (!tool_read_file(argv[1], &plain)) {
        std::fprintf(stderr, "scramble: can't read '%s'\n", argv[1]);
        return 1;
    }
    if (!scram_encode(plain, key, &scrambled) || !tool_write_file(argv[2], scrambled)) {
        std::fprintf(stderr, "scramble: can't write '%s'\n", argv[2]);
        return 1;
    }
    return 0;
}
