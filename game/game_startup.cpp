/*
 * Runs the program from start to end. game_main builds things up in a fixed order, because stages
 * use what earlier ones left: the lists before the choices made from them, the configuration
 * before the options that override it, the window before the driver is asked what it can do. Up to
 * the opening of the window a failure simply returns; after it, shut_down takes everything down,
 * with `started` telling it which parts exist. The frame loop ends when game_quit or stop_signal
 * is set, or when game_run_frame gives 0.
 */
#include "game/game_startup.h"

#include "bike/lines.h"
#include "bike/lines_file.h"
#include "bike/particles.h"
#include "bike/physics_world.h"
#include "bike/race_session.h"
#include "bike/rider.h"
#include "core/font.h"
#include "core/fs_startup.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/msg.h"
#include "core/rider_assets.h"
#include "core/shader.h"
#include "core/tex_manager.h"
#include "game/game_frame.h"
#include "game/game_options.h"
#include "game/game_step.h"
#include "game/net/net_client.h"
#include "game/net/udp_socket.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/game_clock.h"
#include "game/race/race.h"
#include "game/race/series.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "game/settings/game_lists.h"
#include "game/settings/option_values.h"
#include "game/ui/menu.h"
#include "game/ui/menu_graphics.h"
#include "game/view/camera.h"
#include "game/view/hud.h"
#include "game/view/scene_loading.h"
#include "platform/truv_audio.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_keys.h"
#include "platform/truv_log.h"
#include "platform/truv_msgbox.h"
#include "platform/truv_window.h"
#include "track/ground_mmx.h"
#include "track/line_store.h"
#include "track/track_cameras.h"
#include "track/track_globals.h"
#include "track/track_hooks.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_loader.h"

#include <GL/gl.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// Written by the signal handler and polled by first_frame and the main loop. A volatile
// sig_atomic_t is a type the language lets a handler write.
volatile std::sig_atomic_t stop_signal = 0;

void on_stop_signal(int)
{
    stop_signal = 1;
}

void catch_signals()
{
    struct sigaction sa = {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Video frames go to standard output; when the reader goes away the
    // write fails and recording stops, instead of the signal ending us.
    std::signal(SIGPIPE, SIG_IGN);
}

const int FIRST_FRAME_ATTEMPTS = 162;

// What start-up has made, so that a shutdown part-way undoes only that.
struct made {
    bool bindings = false;
    bool physics = false;
};
made started;

}  // namespace

// Must run between config_read, which brings the cfg values, and game_parse_options, whose options
// write some of the same fields; run later, it would undo them.
void game_derive_settings()
{
    settings& s = g_settings;
    // Inverse to the detail: 1 gives 0.125 and 4 gives 0.03125. The value must not be 0.
    s.ground_lod_tolerance = float(0.125 / cfg_ground_detail.value);
    s.ground_min_level = int(std::clamp(10.0 - cfg_ground_texture_detail.value, 0.0, 10.0));
    // A shift, so each step doubles the tile: 0 gives 32 pixels, 3 gives 256.
    s.ground_tile_px = 32 << cfg_ground_texture_dim.value;
    // A detail of 50 gives exactly 1. Below that the scale is cubed and climbs fast: 25 gives 1.5
    // and then 3.375, 0 gives 2 and then 8. Above it the scale stays linear, 75 giving 0.5.
    double scale = std::clamp(100.0 - cfg_model_detail.value, 0.0, 100.0) * 0.02;
    if (scale > 1.0)
        scale = scale * scale * scale;
    s.lod_scale = float(scale);
    // Falls in a straight line from 50 at a detail of 10 or less to 0 at 30 or more; 20 gives 25.
    s.lod_bias = float(50.0 - 50.0 * std::clamp((cfg_model_detail.value - 10.0) * 0.05, 0.0, 1.0));
    s.texture_skip = int(std::clamp(10.0 - cfg_model_texture_detail.value, 0.0, 10.0));
    s.texture_compress = cfg_texture_compress.value;
    s.roost_frequency = int(cfg_roost_density.value);
    s.reflections = cfg_reflections.value;
}

namespace {

// Lists the variants for a prefix and points the choice at them. The choice borrows names->data
// without copying, so the array must outlive it, and a new listing needs options and count set
// again. An index past the new list, such as 5 with 3 entries, falls back to 0.
void variants(growable_array* paths, growable_array* names, const char* prefix, ui_choice* choice)
{
    tex_list_variants(paths, names, prefix);
    choice->options = static_cast<const char* const*>(names->data);
    choice->count = names->count;
    if (choice->value >= choice->count)
        choice->value = 0;
}

void gather_texture_variants()
{
    variants(&rider_texture_paths, &rider_texture_names, "rider_body-", &cfg_rider_texture);
    variants(&head_texture_paths, &head_texture_names, "rider_head-", &cfg_head_texture);
    // The prefix follows the bike, so cfg_bike must hold a valid index by now; game_main runs
    // setup_init_bike_choice first.
    variants(&bike_texture_paths, &bike_texture_names, bike_graphics_prefixes[cfg_bike.value], &cfg_bike_texture);
    variants(&wheel_texture_paths, &wheel_texture_names, "wheels-", &cfg_wheel_texture);
}

void select_start_track()
{
    // A folder named on the command line only picks the Track choice: the
    // start-up race loads the choice's own folder, so a name that is no
    // installed track is only reported (in the log, and on standard error
    // for whoever typed it), and the choice's track is raced.
    if (track_folder && track_list_check(track_folder) < 0) {
        if (track_folder_name_ok(track_folder))
            std::fprintf(stderr, "Can't find track '%s'\n", track_folder);
        else
            std::fprintf(stderr, "Bad track name '%s'\n", track_folder);
    }
    const char* name = track_folder ? track_folder : cfg_track_name;
    // Folders are compared, but the choice is set by the track's long name. When nothing matches,
    // the choice stays as it was.
    for (int i = 0; i < track_list.count; i++) {
        if (std::strcmp(track_list.folders[i], name) == 0) {
            ui_choice_set_by_name(&cfg_track, track_list.long_names[i]);
            return;
        }
    }
}

window* open_window()
{
    int width = g_settings.xres, height = g_settings.yres;
    unsigned flags = unsigned(colour_bits) & WIN_DEPTH_MASK;
    int mode = std::clamp(cfg_video_mode.value, 0, video_mode_list.count - 1);
    // Mode 1 is the windowed entry and keeps the size from g_settings, which --width and --height
    // may have set; the other modes take theirs from the list.
    if (mode != 1) {
        width = video_mode_list.sizes[mode][0];
        height = video_mode_list.sizes[mode][1];
        flags |= WIN_FULLSCREEN;
    }
    video_mode_used = mode;
    return truv_gl_window_open("Qorvath", width, height, flags, 0, 16, 0, 0);
}

void open_audio()
{
    // A recording takes the place of normal sound and wins over --nosound. When its file can't be
    // opened, the game goes on without opening an audio device.
    if (record_audio_path) {
        record_audio_stream = fs_open(record_audio_path, "wb");
        if (!record_audio_stream) {
            std::fprintf(stderr, "Can't open '%s' for the audio recording\n", record_audio_path);
            truv_log("Can't open '%s' for the audio recording\n", record_audio_path);
            return;
        }
        // One block covers one step, since game_run_step reads at most one block a step: with a
        // step of 1/128 second that is 690 frames.
        game_audio = truv_audio_open_readback(game_window, 88320, int(g_settings.step_length * 88320));
    } else if (!sound_off) {
        game_audio = truv_audio_open(game_window);
    }
}

// Inside the first frame: the driver's capabilities decide shaders and
// terrain path, then the fonts and the display's textures load.
void first_frame_setup()
{
    gl_detect_caps();
    truv_log("GL_VENDOR: %s\n", g_gl_caps.vendor ? g_gl_caps.vendor : "");
    truv_log("GL_RENDERER: %s\n", g_gl_caps.renderer ? g_gl_caps.renderer : "");
    truv_log("GL_VERSION: %s\n", g_gl_caps.version ? g_gl_caps.version : "");
    truv_log("GL_EXTENSIONS: %s\n", g_gl_caps.extensions ? g_gl_caps.extensions : "");
    fbo_available = g_gl_caps.framebuffer_object;
    shaders_available = g_gl_caps.fragment_shader && gl_texture_units > 3;
    if (cfg_ground_mipmaps.value == CFG_NO)
        g_settings.ground_mipmaps = 0;
    // Shaders count as on only when the player wants them, the driver offers them and
    // shader_build_all succeeds. The terrain choice below reads the result, so it has to follow
    // the build.
    g_settings.shaders_on = cfg_use_shader.value == CFG_YES && shaders_available;
    if (g_settings.shaders_on)
        g_settings.shaders_on = shader_build_all();
    int render = cfg_render_texture.value;
    g_settings.terrain_shaders_wanted =
        (render == CFG_RENDER_SHADERS_COPY || render == CFG_RENDER_SHADERS_DIRECT) ? g_settings.shaders_on : 0;
    g_settings.terrain_render_method = render;

    glClearColor(50.0f / 255.0f, 0.6f, 0.8f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    // Rows are packed without padding. With the default alignment of 4, a row of 3 RGB pixels
    // would take 12 bytes instead of 9.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (g_settings.flat_shading)
        glShadeModel(GL_FLAT);

    font_load_all();
    const char* const names[HUD_TEXTURES] = {"!@tach.png", "!@shifter.png", "!@pitboard.png", "!@title.png"};
    for (int i = 0; i < HUD_TEXTURES; i++)
        hud_textures[i] = tex_load(names[i]);
}

// Tries up to FIRST_FRAME_ATTEMPTS times with a sleep between tries, since a frame may not begin
// at once. A stop signal ends the wait as a failure, and so does a frame that began but did not
// end well; the set-up runs once at most.
bool first_frame()
{
    for (int attempt = 0; attempt < FIRST_FRAME_ATTEMPTS && !stop_signal; attempt++) {
        if (truv_frame_begin(game_window)) {
            first_frame_setup();
            if (!truv_frame_end(game_window))
                return false;
            truv_log("First frame drawn\n");
            return true;
        }
        truv_sleep(0, 62500);
    }
    return false;
}

void bind_controls()
{
    cursor_x_axis = truv_axis_open(game_window, "cursor-x");
    cursor_y_axis = truv_axis_open(game_window, "cursor-y");
    controls_bind_all(game_window);
    for (int i = 0; i < NAV_KEYS; i++)
        truv_binding_lookup(game_window, &nav_keys[i], nav_key_names[i]);
    // Set last, so that shut_down closes the axes only after all of them were opened.
    started.bindings = true;
}

void start_race_named_on_the_command_line()
{
    // The demo is opened only to learn its track and is closed again at once. A demo without a
    // track, or with one that is not installed, gives a null folder, and then no race starts
    // below.
    if (file_argument && demo_open_read()) {
        track_set_folder(demo_track_folder && track_list_check(demo_track_folder) >= 0 ? demo_track_folder : nullptr);
        demo_close_read();
    }
    for (rider_slot& s : g_race.rider_table) {
        s.r = nullptr;
        s.kind = RIDER_REMOTE;
    }
    g_race.running_order_count = 0;
    std::fill(race_lineup, race_lineup + LINEUP_SLOTS, int32_t(LINEUP_EMPTY));
    if (!file_argument)
        race_lineup[0] = LINEUP_ROBOT;
    // Here track_folder only tells whether there is a track to race; it is cleared before
    // race_start. With --connect game_main has cleared it already, so without a demo nothing is
    // raced while joining.
    if (track_folder) {
        track_set_folder(nullptr);
        race_start(race_lineup, file_argument != nullptr, 0, 0, 1000, cfg_skill.value);
    }
}

void free_riders()
{
    truv_log("Deallocating bikes\n");
    for (int slot = 0; slot < RIDER_SLOTS; slot++) {
        engine_sound_free(slot);
        rider_free(g_race.rider_table[slot].r);
        g_race.rider_table[slot].r = nullptr;
    }
    g_race.running_order_count = 0;
    truv_log("Finished deallocating bikes\n");
}

// Undoes start-up in its order, as far as start-up came.
void shut_down()
{
    net_disconnect();
    series_record_results();
    // The file is written before the slots are cleared, since clearing drops what is to be saved.
    // The clamp keeps the set's number within 0 to 2.
    if (line_set != -1) {
        lines_write_file(lines_set_file(std::clamp(int(line_set), 0, 2)));
        for (int i = 0; i < line_store_rows * LINE_SLOTS; i++)
            lines_slot_clear(&line_store[i]);
    }
    // The contact joints and the riders' bodies belong to the physics world, so they are released
    // before physics_world_destroy. After a failed first frame no world exists, and both physics
    // parts are skipped.
    if (started.physics && contact_joint_group) {
        dJointGroupDestroy(contact_joint_group);
        contact_joint_group = nullptr;
    }
    free_riders();
    demo_close_read();
    demo_close_write();
    track_free();
    if (started.physics) {
        physics_world_destroy();
        started.physics = false;
    }
    truv_array_free(&camera_keyframes);
    truv_array_free(&track_cameras);
    if (started.bindings) {
        truv_axis_close(cursor_x_axis);
        truv_axis_close(cursor_y_axis);
        cursor_x_axis = cursor_y_axis = nullptr;
        controls_end_binding();
        controls_close_all();
        started.bindings = false;
    }
    if (game_audio) {
        truv_audio_close(game_audio);
        game_audio = nullptr;
    }
    if (record_audio_stream) {
        // A recording that did not reach the disk whole must not pass for one.
        if (!fs_close(record_audio_stream)) {
            std::fprintf(stderr, "Can't write '%s'\n", record_audio_path);
            truv_log("Can't write '%s'\n", record_audio_path);
        }
        record_audio_stream = nullptr;
    }
    truv_gl_window_close(game_window);
    game_window = nullptr;
    engine_sound_free_cache();
    config_write();
    truv_log(nullptr);
    sock_shutdown();
    truv_sleep(1, 0);
}

void fill_hooks()
{
    track_fill_core_hooks();
    scene_fill_track_hooks();
    scene_fill_race_hooks();
    particle_fill_track_hooks();
    race_fill_bike_hooks();
    race_fill_net_hooks();
    menu_fill_net_hooks();
}

}  // namespace


int game_main(int argc, char** argv)
{
    catch_signals();
    if (!fs_startup()) {
        truv_message_box("Problem starting Qorvath", "Can't find game data\n");
        truv_log(nullptr);
        return 1;
    }
    game_check_fixed_files();
    std::fill(knockout_table, knockout_table + KNOCKOUT_ENTRIES, 0);
    msg_clear_all();
    game_list_video_modes();
    ground_detect_mmx();
    if (!ground_mmx)
        truv_log("This CPU does not have MMX!\n");
    setup_init_bike_choice();
    setup_apply_stability(int(cfg_stability.value));
    // The preset comes before config_read, so that what the player has saved replaces it.
    menu_apply_graphics_preset(GRAPHICS_PRESET_COMPATIBILITY);
    gather_texture_variants();
    track_lighting_defaults();
    config_read();

    game_derive_settings();
    switch (game_parse_options(argc, argv)) {
    case GAME_OPTIONS_FAILED: truv_log(nullptr); return 1;
    case GAME_OPTIONS_OPEN_HOME:
        fs_open_user_folder();
        truv_log(nullptr);
        return 0;
    case GAME_OPTIONS_HELP:
        game_print_options();
        truv_log(nullptr);
        return 0;
    default: break;
    }
    if (net_connect_host)
        track_set_folder(nullptr);
    if (!game_list_tracks()) {
        std::fprintf(stderr, "No tracks found\n");
        truv_log(nullptr);
        return 1;
    }
    game_list_demos();
    series_load_all();
    select_start_track();
    fill_hooks();

    game_window = open_window();
    if (!game_window) {
        truv_log("Can't open the window\n");
        // The player may have started us from a terminal: say why there too.
        truv_message_box("Error", "Can't open the window\n%s", truv_last_error());
        truv_log(nullptr);
        return 1;
    }
    open_audio();
    if (!first_frame()) {
        truv_log("No first frame\n");
        shut_down();
        return 1;
    }
    bind_controls();
    track_cameras_init();
    camera_keyframes_init();
    physics_world_create();
    started.physics = true;
    start_race_named_on_the_command_line();

    // Cleared only now: start_race_named_on_the_command_line needed it to pick the demo and the
    // line-up.
    file_argument = nullptr;
    screen_state.width = g_settings.xres;
    screen_state.height = g_settings.yres;
    menu_current = net_connect_host ? MENU_NONE : MENU_MAIN;
    camera_mode = CAM_RIDER;
    paused = 0;

    long frames = 0;
    game_clock_start();
    while (!game_quit && !stop_signal) {
        if (!game_run_frame())
            break;
        frames++;
    }
    truv_log("Stopping after %ld frames\n", frames);
    shut_down();
    return 0;
}
