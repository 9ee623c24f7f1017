#include "track/track_loader.h"

#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/rmd160.h"
#include "core/shape.h"
#include "core/str_pool.h"
#include "core/tex_manager.h"
#include "core/tex_upload.h"
#include "platform/truv_log.h"
#include "platform/truv_window.h"
#include "track/objgrid.h"
#include "track/terrain.h"
#include "track/terrain_files.h"
#include "track/timing_gates.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_objects.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The track modules hold something to release: from the lists' creation
// (also after a load that failed at the terrain) to the next release.
bool g_track_held = false;
// This track's load started the editor, so its release must stop it.
bool g_editor_started = false;

constexpr int DIGEST_BLOCK = 1024;

void digest_file(rmd160_ctx* digest, const char* name)
{
    stream* s = fs_open(name, "rb");
    if (!s)
        return;
    unsigned char block[DIGEST_BLOCK];
    for (int n; (n = fs_read(s, block, DIGEST_BLOCK)) > 0;)
        rmd160_update(digest, block, n);
    fs_close(s);
}

void digest_track_file(rmd160_ctx* digest, const char* file)
{
    digest_file(digest, track_file_name(file).c_str());
}

// The ground texture mode of each "Terrain Rendering Method" choice
// ("Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy",
// "Shaders/Direct"); a value outside the choice takes the default's.
int terrain_mode_of(int method)
{
    static const int modes[] = {TERRAIN_TEX_SOFT, TERRAIN_TEX_COPY, TERRAIN_TEX_FBO, TERRAIN_TEX_COPY, TERRAIN_TEX_FBO};
    return method >= 0 && method < 5 ? modes[method] : TERRAIN_TEX_FBO;
}

void show_loading_screen()
{
    if (!game_window || !g_track_hooks.scene_draw_loading)
        return;
    frame_info* frame = truv_frame_begin(game_window);
    if (!frame)
        return;
    if (g_track_hooks.scene_set_projection)
        g_track_hooks.scene_set_projection(frame->width, frame->height, g_settings.field_of_view);
    g_track_hooks.scene_draw_loading("Loading track...");
    truv_frame_end(game_window);
}

void log_texture_memory(const char* after)
{
    if (g_settings.verbose)
        truv_log("%lu bytes texture memory used after %s creation\n", (unsigned long)tex_memory_bytes, after);
}

int fail_load()
{
    track_set_folder(nullptr);
    track_long_name = nullptr;
    return 0;
}

void reserve_particle_billboards()
{
    for (int node = 0; node < PARTICLE_BILLBOARD_COUNT; node++) {
        int index = track_add_billboard(0, 0, 0, 1, 1, nullptr);
        if (g_track_hooks.particle_set_billboard)
            g_track_hooks.particle_set_billboard(node, index);
    }
}

std::string hex_of(const uint8_t digest[20])
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (int k = 0; k < 20; k++) {
        hex += digits[digest[k] >> 4];
        hex += digits[digest[k] & 15];
    }
    return hex;
}

}  // namespace

int track_load()
{
    // Over a loaded track (or the leftovers of a failed load) the lists
    // would be made anew and the old ones lost.
    if (g_track_held)
        track_free();
    // The folder becomes a write path (saves, learned lines): never more
    // than one component inside the search folders.
    if (!track_folder_name_ok(track_folder)) {
        if (track_folder)
            msg_printf("Bad track name '%.150s'\n", track_folder);
        return fail_load();
    }
    // The long name outlives the folder string, which the caller may replace.
    int listed = track_list_find(track_folder);
    track_long_name = const_cast<char*>(listed >= 0 ? track_list.long_names[listed] : str_intern(track_folder));

    rmd160_ctx digest;
    rmd160_init(&digest);
    track_objects_create();
    g_track_held = true;
    show_loading_screen();

    static const char* const core_files[] = {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"};
    for (const char* file : core_files)
        digest_track_file(&digest, file);

    const std::string folder = std::string("@") + track_folder;
    if (g_settings.verbose)
        truv_log("Loading '%s'\n", folder.c_str());
    track_read_lighting(track_file_name("lighting").c_str());
    if (!terrain_load(track_terrain, folder.c_str(), terrain_mode_of(g_settings.terrain_render_method)))
        return fail_load();
    if (g_settings.verbose)
        truv_log("%lu bytes texture memory used after hf creation\n", (unsigned long)tex_memory_bytes);

    digest_track_file(&digest, "timing_gates");
    track_read_timing_gates(track_file_name("timing_gates").c_str());
    reserve_particle_billboards();
    track_read_flaggers(track_file_name("flaggers").c_str(), track_gate_count);
    log_texture_memory("flagger");
    // Particles, flagger figures and starting-gate pieces are the track's
    // own: the editor saves only what comes after them.
    first_editable_statue = track_statues.count;
    first_editable_billboard = track_billboards.count;
    track_read_billboards(track_file_name("billboards").c_str());
    log_texture_memory("billboard");
    digest_track_file(&digest, "statues");
    track_read_statues(track_file_name("statues").c_str());
    log_texture_memory("statue");
    track_map_tex = tex_load(track_file_name("map.png").c_str());
    objgrid_rebuild();

    if (editor_mode && g_track_hooks.ed_start) {
        g_track_hooks.ed_start(game_window, track_terrain);
        g_editor_started = true;
    }

    track_digest_statue_shapes(&digest);
    rmd160_final(&digest);
    track_read_cameras(track_file_name("cameras").c_str());
    std::memcpy(track_digest, digest.digest, sizeof track_digest);
    truv_log("Track digest %s\n", hex_of(track_digest).c_str());
    return 1;
}

void track_digest_statue_shapes(rmd160_ctx* digest)
{
    std::vector<std::string> taken;
    for (int k = 0; k < track_statues.count; k++) {
        const statue* s = static_cast<const statue*>(truv_array_at(&track_statues, k));
        if (!s->shape)
            continue;
        std::string name = shape_get_name(s->shape);
        bool seen = false;
        for (const std::string& t : taken)
            seen = seen || t == name;
        if (seen)
            continue;
        taken.push_back(name);
        digest_file(digest, name.c_str());
    }
}

void track_free()
{
    truv_log("Deallocating track\n");
    // The editor holds a copy of the heights and its own selections into the
    // object lists: it goes before them. One that never started (a load
    // that failed, or no editor) has nothing to stop.
    if (g_editor_started) {
        g_editor_started = false;
        if (g_track_hooks.ed_stop)
            g_track_hooks.ed_stop();
    }
    track_free_timing_gates();
    objgrid_free();
    track_free_statue_shapes();
    track_lighting_free();
    track_objects_free();
    terrain_free(track_terrain);
    track_cameras_clear();
    // The texture belongs to the texture manager; only the track's hold on
    // it ends here.
    track_map_tex = 0;
    g_track_held = false;
    truv_log("Finished deallocating track\n");
}
