// datagen ARCHIVE DIGEST_HEADER: writes the base archive and a header
// holding the RIPEMD-160 digest the program expects of it. The header is
// rewritten only when its text changes, so an unchanged archive does not
// rebuild the program.
#include "core/fs_startup.h"
#include "core/rmd160.h"
#include "datagen.h"

#include <cstdio>
#include <cstdlib>
#include <string>

void datagen_add(saf_writer* archive, const std::string& name, const std::string& bytes)
{
    if (!saf_writer_add(*archive, name, bytes)) {
        std::fprintf(stderr, "datagen: refused member name '%s'\n", name.c_str());
        std::exit(1);
    }
}

namespace {

// The seven collision shapes every bike is built from, in the order the
// game digests them to tell whether online races may be joined. A shape
// this archive lacks adds nothing, as in the game.
const char* const FIXED_SHAPES[] = {
    "generic_frame.shp", "generic_fork_upper.shp", "generic_fork_lower.shp", "generic_swingarm.shp",
    "front_wheel.shp",   "rear_wheel.shp",         "generic_rider.shp",
};

std::string fixed_shapes_digest(const saf_writer& archive)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    for (const char* name : FIXED_SHAPES) {
        auto it = archive.members.find(name);
        if (it != archive.members.end())
            rmd160_update(&ctx, it->second.data(), static_cast<int>(it->second.size()));
    }
    rmd160_final(&ctx);
    char hex[41];
    for (int i = 0; i < 20; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
    return hex;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: datagen ARCHIVE DIGEST_HEADER\n");
        return 2;
    }
    saf_writer archive;
    datagen_textures(&archive);
    datagen_fonts(&archive);
    datagen_models(&archive);
    datagen_shapes(&archive);
    datagen_bike_shapes(&archive);
    datagen_bikes(&archive);
    datagen_rider(&archive);
    datagen_tracks(&archive);
    datagen_sounds(&archive);
    datagen_hud(&archive);
    if (!saf_writer_write(archive, argv[1])) {
        std::fprintf(stderr, "datagen: can't write %s\n", argv[1]);
        return 1;
    }

    char digest[41];
    if (!fs_digest_file_head(argv[1], digest)) {
        std::fprintf(stderr, "datagen: can't read back %s\n", argv[1]);
        return 1;
    }
    std::string header = "// Written by datagen: the digests of the base archive it made and of its\n"
                         "// seven fixed collision shapes.\n#pragma once\n"
                         "#define QV_BASE_ARCHIVE_DIGEST \"" +
                         std::string(digest) + "\"\n#define QV_FIXED_FILES_DIGEST \"" + fixed_shapes_digest(archive) +
                         "\"\n";
    std::string old;
    if ((!tool_read_file(argv[2], &old) || old != header) && !tool_write_file(argv[2], header)) {
        std::fprintf(stderr, "datagen: can't write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
