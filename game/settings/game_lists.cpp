/*
 * Collects the tracks, demos and video modes into lists, points the track and video-mode choices
 * at theirs, and compares a digest of the shape files with the expected one. Demo and mode texts
 * are gathered into string vectors first, then pointer vectors are filled from them, and the
 * published records point into those. Both layers must therefore stay alive and unchanged while a
 * record is in use, and a rebuild invalidates pointers taken from the earlier list.
 */
#include "game/settings/game_lists.h"

#include "core/fs_index.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/rmd160.h"
#include "game/settings/config.h"
#include "platform/truv_display.h"
#include "platform/truv_log.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

demo_list_record demo_list = {0, nullptr, nullptr};
video_mode_list_record video_mode_list = {0, nullptr, nullptr};
int fixed_files_ok = 1;
const char* fixed_files_digest = "";

namespace {

// The texts behind the lists' pointers, kept for the whole run.
std::vector<std::string> demo_paths, demo_names;
std::vector<const char*> demo_path_ptrs, demo_name_ptrs;
std::vector<std::string> mode_texts;
std::vector<const char*> mode_ptrs;
std::vector<int> mode_sizes_storage;  // width, height per mode

// One digest runs over all these files' bytes in turn, so changing the order changes the result.
const char* const FIXED_FILES[] = {
    "@generic_frame.shp", "@generic_fork_upper.shp", "@generic_fork_lower.shp", "@generic_swingarm.shp",
    "@front_wheel.shp",   "@rear_wheel.shp",         "@generic_rider.shp",
};

bool ends_with(const std::string& s, const char* suffix)
{
    // The size is tested first because the subtraction is unsigned and would wrap for a name
    // shorter than the suffix.
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

}  // namespace

int game_list_tracks()
{
    track_list_build();
    cfg_track.options = track_list.long_names;
    cfg_track.count = track_list.count;
    // A stored index past the end of the list falls back to the first track; with no tracks it
    // becomes 0 as well.
    if (cfg_track.value >= cfg_track.count)
        cfg_track.value = 0;
    return track_list.count;
}

void game_list_demos()
{
    demo_paths.clear();
    demo_names.clear();
    for (const char* const* n = fs_list_names(); n && *n; n++) {
        std::string name = *n;
        if (name.compare(0, 6, "demos/") != 0 || !ends_with(name, ".qvdemo"))
            continue;
        // "demos/club/run1.qvdemo" is shown as "run1": the folders go first, then everything from
        // the last dot.
        std::string display = name.substr(name.rfind('/') + 1);
        display = display.substr(0, display.rfind('.'));
        if (g_settings.verbose >= 1)
            truv_log("%s -> %s\n", name.c_str(), display.c_str());
        demo_paths.push_back(name);
        demo_names.push_back(display);
    }
    // Pointers are taken only once the string vectors are complete, since growing a vector moves
    // its strings and can leave earlier c_str pointers dangling.
    demo_path_ptrs.clear();
    demo_name_ptrs.clear();
    for (size_t i = 0; i < demo_paths.size(); i++) {
        demo_path_ptrs.push_back(demo_paths[i].c_str());
        demo_name_ptrs.push_back(demo_names[i].c_str());
    }
    demo_list = {int(demo_paths.size()), demo_path_ptrs.data(), demo_name_ptrs.data()};
}

void game_list_video_modes()
{
    mode_texts = {"Default Fullscreen", "Windowed"};
    // The two zero sizes pair with the two fixed texts, so one index serves both options and
    // sizes.
    std::vector<std::pair<int, int>> sizes = {{0, 0}, {0, 0}};
    if (const display_mode* modes = truv_display_modes()) {
        for (const display_mode* m = modes; m->width != 0; m++) {
            // Only modes with the first mode's colour depth are listed.
            if (m->bits_per_pixel != modes[0].bits_per_pixel)
                continue;
            char text[32];
            std::snprintf(text, sizeof text, "%dx%d", m->width, m->height);
            mode_texts.push_back(text);
            sizes.emplace_back(m->width, m->height);
        }
    }
    mode_ptrs.clear();
    for (const std::string& t : mode_texts)
        mode_ptrs.push_back(t.c_str());
    // Sizes lie flat, mode i at 2i and 2i + 1, and are published as rows of two.
    mode_sizes_storage.clear();
    for (const auto& [w, h] : sizes) {
        mode_sizes_storage.push_back(w);
        mode_sizes_storage.push_back(h);
    }
    video_mode_list = {int(mode_texts.size()), mode_ptrs.data(),
                       reinterpret_cast<int(*)[2]>(mode_sizes_storage.data())};
    cfg_video_mode.options = video_mode_list.options;
    cfg_video_mode.count = video_mode_list.count;
}

void game_check_fixed_files()
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    for (const char* name : FIXED_FILES) {
        stream* s = fs_open(name, "rb");
        // A file that can't be opened is passed over and adds no bytes to the digest.
        if (!s)
            continue;
        unsigned char piece[1024];
        for (int n; (n = fs_read(s, piece, sizeof piece)) > 0;)
            rmd160_update(&ctx, piece, n);
        fs_close(s);
    }
    rmd160_final(&ctx);
    char hex[41];
    // Each call writes two digits and a zero that the next call overwrites; the last zero lands in
    // hex[40], hence 41 bytes.
    for (int i = 0; i < 20; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
    fixed_files_ok = std::strcmp(hex, fixed_files_digest) == 0 ? 1 : 0;
}
