/*
 * Runs the console's commands: console_run_command walks a table, and the first entry that matches
 * gets the whole command and the text right after its word. The handlers read their arguments from
 * that text, act on state shared with other modules and mostly report the outcome as a message.
 * They return 1 once the line is dealt with, even when the outcome is an error message, and 0 to
 * leave it in the input. Setup names pass through setup_path, which keeps them under one folder
 * prefix.
 */
#include "game/ui/console_commands.h"

#include "bike/race_session.h"
#include "bike/rider_controls.h"
#include "core/fs_index.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "game/net/net_client.h"
#include "game/race/demo.h"
#include "game/race/engine_sound.h"
#include "game/race/game_clock.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "game/view/camera.h"
#include "game/view/hud.h"
#include "track/timing_gates.h"
#include "track/track_globals.h"
#include "track/track_list.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const int PATH_CHARS = 1023;
const char* const DEMO_EXTENSION = ".qvdemo";

bool is_blank(char c)
{
    // isspace is undefined for negative values, which plain char can hold for bytes above 127.
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

const char* skip_blanks(const char* p)
{
    // The terminating zero is not a blank, so the loop ends at the end of the text.
    while (is_blank(*p))
        p++;
    return p;
}

void on_off(const char* feature, int state)
{
    msg_printf("%.60s %s", feature, state ? "ON" : "OFF");
}

// A switch turned over, and said so.
int toggle(int* state, const char* feature)
{
    *state = !*state;
    on_off(feature, *state);
    return 1;
}

rider* viewed_rider()
{
    // The slot is range-checked before it indexes the table. The result can still be null when the
    // slot holds no rider.
    int slot = g_race.viewed_slot;
    if (slot < 0 || slot >= RIDER_SLOTS)
        return nullptr;
    return g_race.rider_table[slot].r;
}

rider* viewed_local_rider()
{
    // viewed_rider has already checked the slot by the time the table is read again for the kind.
    rider* r = viewed_rider();
    return r && g_race.rider_table[g_race.viewed_slot].kind == RIDER_LOCAL ? r : nullptr;
}

// "@setups/" and the rest of the line, cut to the path's length, without
// blanks at its end. The file layer refuses a name that climbs out with "..".
std::string setup_path(const char* args)
{
    std::string path = std::string("@setups/") + skip_blanks(args);
    // The cut comes before the trimming, so a path cut in the middle of a run of blanks doesn't
    // end in one.
    if (path.size() > size_t(PATH_CHARS))
        path.resize(PATH_CHARS);
    while (!path.empty() && is_blank(path.back()))
        path.pop_back();
    return path;
}

// Up to `n` numbers as "%f %f %f %d %d" reads them, stopping at the first
// that is missing or not finite; the count read.
int scan_numbers(const char* text, const char* kinds, double* out)
{
    int n = 0;
    // Only the first n entries of `out` are written. "2 0.5 x" read as "fffdd" gives 2 and leaves
    // the other three alone, so callers must use the count.
    for (const char* k = kinds; *k; k++, n++) {
        const char* end = text;
        if (*k == 'f') {
            if (!ui_scan_double(text, &out[n], &end))
                break;
        } else {
            char* stop = nullptr;
            const char* p = skip_blanks(text);
            long v = std::strtol(p, &stop, 10);
            // Fails when there are no digits or the value doesn't fit an int. A 'd' number ends at
            // the first character that isn't a digit: "7.5" gives 7, and the next number starts at
            // ".5".
            if (stop == p || v < INT32_MIN || v > INT32_MAX)
                break;
            out[n] = double(v);
            end = stop;
        }
        text = end;
    }
    return n;
}

// The commands. `args` is the text right after the command word.
typedef int (*command_fn)(const char* command, const char* args);

int cmd_savetrackinfo(const char*, const char*)
{
    // Without a track there is nothing to describe, and the line still counts as handled.
    if (!track_folder)
        return 1;
    std::string folder = track_folder;
    std::string name = "@" + folder + ".trackinfo";
    stream* s = fs_open(name.c_str(), "wb");
    if (!s) {
        msg_printf("Can't write '%.900s.trackinfo'", folder.c_str());
        return 1;
    }
    // A track that isn't in the list is saved with its folder name as its long name.
    int found = track_list_find(track_folder);
    const char* long_name = found >= 0 ? track_list.long_names[found] : track_folder;
    fs_printf(s, "dir=%s\n", track_folder);
    fs_printf(s, "longname=%s\n", long_name);
    fs_printf(s, "firstlap=%d\n", lap_first_count);
    fs_printf(s, "normallap=%d\n", lap_normal_count);
    fs_printf(s, "gatecount=%d\n", start_gate_count);
    fs_printf(s, "hash=");
    for (uint8_t b : track_digest)
        fs_printf(s, "%02x", b);
    fs_printf(s, "\n");
    // The success message waits for fs_close, whose result tells whether the file was really
    // written.
    if (fs_close(s))
        msg_printf("Track info saved to %.900s.trackinfo", folder.c_str());
    else
        msg_printf("Can't write '%.900s.trackinfo'", folder.c_str());
    return 1;
}

int cmd_renderstats(const char*, const char*)
{
    draw_render_stats = 1;
    // The command only switches the display on; giving it again starts the maxima over from 0.
    std::fill(hud_render_max, hud_render_max + HUD_RENDER_STATS, 0);
    return 1;
}

int cmd_togglespy(const char*, const char*)
{
    return toggle(&cfg_spy, "Spy mode");
}

int cmd_bbopt(const char*, const char* args)
{
    int v;
    // Without a readable number the setting stays, and the message simply reports it.
    if (ui_scan_int(args, &v))
        cfg_billboard_optimize_lookahead = v;
    msg_printf("Billboard optimization window is now %d", cfg_billboard_optimize_lookahead);
    return 1;
}

// The four-stroke classes have the long, gently tapped pipe.
int cmd_pipe(const char*, const char* args)
{
    rider* r = viewed_rider();
    if (!r)
        return 0;
    const char* cls = rider_get_bike_class(r);
    // A rider without a class name gets the other set of defaults.
    bool four = cls && (std::strcmp(cls, "250f") == 0 || std::strcmp(cls, "450f") == 0);
    double v[5] = {four ? 5.0 : 1.75, four ? double(0.9182072f) : 0.3, four ? -0.85 : -0.75, 0, 15};
    double read[5];
    int n = scan_numbers(args, "fffdd", read);
    // Typed numbers replace the defaults from the left. "pipe 2" on a 450f changes the first value
    // from 5 to 2 and keeps about 0.918, -0.85, 0 and 15.
    std::copy(read, read + n, v);
    engine_sound_set_pipe(&engine_sound_slots[g_race.viewed_slot].profile, float(v[0]), float(v[1]), float(v[2]),
                          int(v[3]), int(v[4]));
    msg_print("Pipe updated");
    return 1;
}

int cmd_namedemo(const char*, const char* args)
{
    if (g_race.time_trial || !demo_writing()) {
        msg_print("Not currently recording a demo");
        return 1;
    }
    const char* p = skip_blanks(args);
    const char* end = p;
    // The name ends at the first blank, and the rest of the line is ignored.
    while (*end && !is_blank(*end))
        end++;
    std::string name(p, end);
    // The 8 is the seven characters of ".qvdemo" and the terminating zero. It is counted even when
    // the name already has the extension.
    if (name.size() + 8 > size_t(DEMO_LINE_BYTES)) {
        msg_print("Name too long");
        return 1;
    }
    // The demo is renamed inside "@demos/": a name with a folder in it
    // would lead elsewhere.
    if (name.find_first_of("/\\") != std::string::npos) {
        msg_print("Demo names can't contain '/' or '\\'");
        return 1;
    }
    size_t ext = std::strlen(DEMO_EXTENSION);
    // "run1" becomes "run1.qvdemo", while a name that already ends that way is kept as typed.
    if (name.size() < ext || name.compare(name.size() - ext, ext, DEMO_EXTENSION) != 0)
        name += DEMO_EXTENSION;
    std::snprintf(demo_save_name, sizeof demo_save_name, "%s", name.c_str());
    msg_print("Demo name updated");
    return 1;
}

int cmd_camangle(const char*, const char* args)
{
    if (!viewed_rider())
        return 0;
    double v[2];
    // Both angles are required, and the camera is not touched until both have been read.
    if (scan_numbers(args, "ff", v) < 2) {
        msg_print("Usage: camangle <yaw> <pitch>");
        return 1;
    }
    // Typed in degrees, stored in radians: 90 becomes about 1.571.
    roaming_camera.yaw = float(v[0] * M_PI / 180.0);
    roaming_camera.pitch = float(v[1] * M_PI / 180.0);
    // The turning rates are cleared so that an earlier turn isn't carried on from the new aim.
    roaming_camera.yaw_rate = 0;
    roaming_camera.pitch_rate = 0;
    msg_print("Camera aimed");
    return 1;
}

int cmd_fov(const char*, const char* args)
{
    // A number outside the slider's limits is clamped and still reported as set; only text that
    // doesn't begin with a number brings the usage line.
    if (ui_slider_set_from_text(&cfg_fov, args))
        msg_print("fov set");
    else
        msg_print("Usage: fov <degrees>");
    return 1;
}

int cmd_fpshist(const char*, const char*)
{
    const int* h = game_clock.frame_hist;
    msg_printf("128=%d 64=%d 32=%d 16=%d 8=%d 4=%d 2=%d 1=%d ", h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    // Cleared after printing, so the next call shows only the frames counted since this one.
    std::fill(game_clock.frame_hist, game_clock.frame_hist + 8, 0);
    return 1;
}

int cmd_forcereload(const char*, const char*)
{
    // Only raises a flag; nothing is reloaded here.
    g_race.force_reload = 1;
    msg_print("Track will be reloaded on next restart");
    return 1;
}

void setup_changed()
{
    // The network flag is raised whoever is being viewed, but the setup is applied to a bike only
    // when the viewed rider is local.
    net_info_changed = 1;
    if (rider* r = viewed_local_rider())
        setup_apply_to_bike(r);
}

int cmd_readsetup(const char*, const char* args)
{
    std::string path = setup_path(args);
    stream* s = fs_open(path.c_str(), "rb");
    if (s) {
        char buffer[1024];
        while (fs_gets(s, buffer, sizeof buffer)) {
            char* eq = std::strchr(buffer, '=');
            // Lines without '=' are skipped. The split is at the first '=', so a value may contain
            // more of them.
            if (!eq)
                continue;
            *eq = 0;
            char* value = eq + 1;
            size_t n = std::strlen(value);
            // Strips both kinds of line ending, so files with "\r\n" give the same values as files
            // with "\n".
            while (n > 0 && (value[n - 1] == '\n' || value[n - 1] == '\r'))
                value[--n] = 0;
            setup_set_key(buffer, value);
        }
        fs_close(s);
        msg_print("Setup updated");
    } else {
        msg_print("Error reading setup");
    }
    setup_changed();
    return 1;
}

int cmd_writesetup(const char*, const char* args)
{
    std::string path = setup_path(args);
    stream* s = fs_open(path.c_str(), "wb");
    if (!s)
        return 1;
    // The result is kept for the test after fs_close, which runs first so that the stream is
    // closed even when writing failed.
    int wrote = setup_write(s);
    // fs_close keeps the old file unless every write went through.
    if (fs_close(s) && wrote)
        msg_print("Setup written");
    else
        msg_print("Error writing setup");
    return 1;
}

int cmd_addkey(const char*, const char*)
{
    camera_add_keyframe();
    msg_print("Keyframe added");
    return 1;
}

int cmd_deletekey(const char*, const char*)
{
    camera_delete_keyframe();
    msg_print("Keyframe deleted");
    return 1;
}

int cmd_clearkeys(const char*, const char*)
{
    // Only the count is reset, which is what cmd_listkeys goes by.
    camera_keyframes.count = 0;
    msg_print("Keyframes cleared");
    return 1;
}

int cmd_listkeys(const char*, const char*)
{
    for (int i = 0; i < camera_keyframes.count; i++) {
        // The array hands out untyped elements, so the cast must match the type stored in it.
        // Times are kept as ticks and multiplied by the step length for printing: tick 250 at a
        // step of 0.01 shows as 2.50.
        const camera_keyframe* k = static_cast<const camera_keyframe*>(truv_array_at(&camera_keyframes, i));
        msg_printf("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f", k->position[0],
                   k->position[1], k->position[2], k->rotation[0], k->rotation[1], k->rotation[2], k->rotation[3],
                   k->tick * g_settings.step_length);
    }
    return 1;
}

int cmd_togglekeycam(const char*, const char*)
{
    return toggle(&keycam_mode, "Keycam mode");
}

int cmd_togglefps(const char*, const char*)
{
    return toggle(&cfg_draw_fps, "FPS display");
}

int cmd_toggletime(const char*, const char*)
{
    return toggle(&cfg_draw_time, "Time display");
}

int cmd_toggleping(const char*, const char*)
{
    return toggle(&cfg_draw_ping, "Ping display");
}

int cmd_sendfile(const char* command, const char*)
{
    // The whole command is passed on, its own word included, where other handlers use only the
    // text after it.
    net_send_file(command);
    return 1;
}

bool contains_nocase(const char* text, const std::string& pattern)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values.
    // Letters are compared byte by byte.
    auto lower = [](char c) { return char(std::tolower(static_cast<unsigned char>(c))); };
    std::string t(text);
    std::string p(pattern);
    std::transform(t.begin(), t.end(), t.begin(), lower);
    std::transform(p.begin(), p.end(), p.begin(), lower);
    return t.find(p) != std::string::npos;
}

int cmd_listfiles(const char*, const char* args)
{
    std::string pattern = skip_blanks(args);
    // Blanks left at the end would become part of the pattern and hide entries that should match.
    while (!pattern.empty() && is_blank(pattern.back()))
        pattern.pop_back();
    char entry[1024];
    fs_index_build();
    // The entries are numbered from 0, and the first number that can't be described ends the list.
    // An empty pattern prints them all.
    for (int n = 0; fs_describe_entry(n, entry, sizeof entry); n++) {
        if (pattern.empty() || contains_nocase(entry, pattern))
            msg_print(entry);
    }
    return 1;
}

int cmd_messagelines(const char*, const char* args)
{
    int v;
    if (ui_scan_int(args, &v))
        config_set_message_lines(v);
    // Prints the stored setting, not the typed number, so it is also right when no number was
    // given.
    msg_printf("Maximum showing messages is now %d", g_settings.message_lines);
    return 1;
}

// How much may follow the word. Exact allows nothing, not even a blank, so "togglefps " is
// unknown. Prefix takes anything, so "fov90" works like "fov 90". Word needs a blank or the end,
// so "listfilesx" is unknown.
enum match_kind { MATCH_EXACT, MATCH_PREFIX, MATCH_WORD };

struct console_command {
    const char* word;
    match_kind match;
    command_fn run;
};

// The first match wins. A new word that begins with an earlier prefix entry, such as "pipes" after
// "pipe", would never be reached and must stand before it.
const console_command commands[] = {
    {"savetrackinfo", MATCH_EXACT, cmd_savetrackinfo},
    {"renderstats", MATCH_EXACT, cmd_renderstats},
    {"togglespy", MATCH_EXACT, cmd_togglespy},
    {"bbopt", MATCH_PREFIX, cmd_bbopt},
    {"pipe", MATCH_PREFIX, cmd_pipe},
    {"namedemo", MATCH_PREFIX, cmd_namedemo},
    {"camangle", MATCH_PREFIX, cmd_camangle},
    {"fov", MATCH_PREFIX, cmd_fov},
    {"fpshist", MATCH_PREFIX, cmd_fpshist},
    {"forcereload", MATCH_EXACT, cmd_forcereload},
    {"readsetup", MATCH_PREFIX, cmd_readsetup},
    {"writesetup", MATCH_PREFIX, cmd_writesetup},
    {"addkey", MATCH_EXACT, cmd_addkey},
    {"deletekey", MATCH_EXACT, cmd_deletekey},
    {"rmkey", MATCH_EXACT, cmd_deletekey},
    {"clearkeys", MATCH_EXACT, cmd_clearkeys},
    {"listkeys", MATCH_EXACT, cmd_listkeys},
    {"togglekeycam", MATCH_EXACT, cmd_togglekeycam},
    {"togglefps", MATCH_EXACT, cmd_togglefps},
    {"toggletime", MATCH_EXACT, cmd_toggletime},
    {"toggleping", MATCH_EXACT, cmd_toggleping},
    {"sendfile", MATCH_WORD, cmd_sendfile},
    {"listfiles", MATCH_WORD, cmd_listfiles},
    {"messagelines", MATCH_WORD, cmd_messagelines},
};

bool matches(const console_command& c, const char* command)
{
    size_t n = std::strlen(c.word);
    switch (c.match) {
    case MATCH_EXACT: return std::strcmp(command, c.word) == 0;
    case MATCH_PREFIX: return std::strncmp(command, c.word, n) == 0;
    // Reading command[n] stays within the text, since the first n characters have just been found
    // equal to the word.
    case MATCH_WORD: return std::strncmp(command, c.word, n) == 0 && (!command[n] || is_blank(command[n]));
    }
    return false;
}

}  // namespace

int console_run_command(const char* command)
{
    for (const console_command& c : commands) {
        // The arguments point into the command itself, so they last only as long as the caller's
        // text.
        if (matches(c, command))
            return c.run(command, command + std::strlen(c.word));
    }
    // An unknown word is refused, which keeps the line in the input for correction.
    return 0;
}
