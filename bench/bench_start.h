// What every benchmark program does first: start the file layer on the game
// data in QV_HOME, checked against its own archive's digest as the game
// checks it.
#pragma once

#include "core/fs_startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// 0, with the program named in the message on standard error, when there is
// no usable game data.
inline int bench_start_data(const char* program)
{
    const char* home = std::getenv("QV_HOME");
    char digest[41];
    if (!home || !fs_digest_file_head((std::string(home) + "/zzzz.saf").c_str(), digest) ||
        !fs_set_base_digest(digest) || !fs_startup()) {
        std::fprintf(stderr, "%s: no game data in QV_HOME\n", program);
        return 0;
    }
    return 1;
}
