// saf_pack OUT.saf FOLDER [PREFIX]: packs every file below FOLDER into an
// archive, each named PREFIX + its path relative to FOLDER.
#include "tools/lib/saf_writer.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: saf_pack OUT.saf FOLDER [PREFIX]\n");
        return 2;
    }
    saf_writer w;
    if (!saf_writer_add_folder(w, argv[2], argc == 4 ? argv[3] : "")) {
        std::fprintf(stderr, "saf_pack: can't read '%s'\n", argv[2]);
        return 1;
    }
    if (!saf_writer_write(w, argv[1])) {
        std::fprintf(stderr, "saf_pack: can't write '%s'\n", argv[1]);
        return 1;
    }
    return 0;
}
