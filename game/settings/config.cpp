/*
 * Holds the race, display, sound and server settings with their start values, and moves them
 * between memory and the "key=value" text of "@config". One table, built on first use, ties keys
 * to a kind and a target; config_write walks it in order and read_value looks keys up in it, so an
 * entry added there is both written and read. config_read splits the lines and hands each pair to
 * read_value, which offers it to the bike setup first. The video modes must be listed before
 * config_read runs, or a stored mode has no option to match.
 */
#include "game/settings/config.h"

#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/str_pool.h"
#include "game/settings/bike_setup.h"
#include "game/settings/game_controls.h"
#include "game/settings/game_lists.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Indexes 0 and 1 must stay in step with CFG_NO and CFG_YES, which values are compared against.
const char* const NO_YES[] = {"No", "Yes"};
const char* const SKILLS[] = {"Novice", "Amateur", "Expert"};
const char* const GATE_OPTIONS[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
const char* const PLAYBACK_MODES[] = {"Playback Only", "Race Against"};
const char* const TEXTURE_DIMS[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
const char* const COMPRESS[] = {"No", "Yes", "Always"};
// Kept in the order of the CFG_RENDER_ constants, which serve as indexes into it. The file stores
// the text and not the index, so a reworded option no longer matches what existing files hold.
const char* const RENDER_METHODS[] = {"Software", "Hardware/Copy", "Hardware/Direct", "Shaders/Copy", "Shaders/Direct"};

ui_choice no_yes(const char* label, int value)
{
    return ui_choice{label, NO_YES, 2, value, {}};
}

// Value, step, min and max are all doubles, so a swapped pair still compiles: slider("Laps", 5, 1,
// 0, 50) starts at 5 and has step 1 in the range 0 to 50.
ui_slider slider(const char* label, double value, double step, double min, double max)
{
    return ui_slider{label, value, step, min, max, {}, 0, 0};
}

char gate_labels[CFG_GATES][12];
// Backs cfg_server_name; the extra byte is for the terminator after the 127 characters the field
// is given as its capacity.
char server_text[CFG_SERVER_CAPACITY + 1] = "localhost";

}  // namespace

int cfg_draw_fps = 0;
int cfg_draw_time = 0;
int cfg_draw_ping = 1;
int cfg_spy = 0;
int cfg_billboard_optimize_lookahead = 8;

// The generated data's own race track: a fresh install starts there rather
// than on the first listed track, which is the bare paddock.
const char* cfg_track_name = "starter";

// Reading the file sets cfg_track_name and not this choice. config_write stores the folder at this
// index once a track list exists, so the configured track has to be selected here before a write,
// or another folder takes its place.
ui_choice cfg_track = {"Track", nullptr, 0, 0, {}};
ui_choice cfg_record = no_yes("Record Demo", CFG_NO);
ui_choice cfg_skill = {"Robot Skill", SKILLS, 3, 0, {}};
ui_slider cfg_minutes = slider("Minutes", 0, 1, 0, 60);
ui_slider cfg_laps = slider("Laps", 5, 1, 0, 50);
ui_choice cfg_gates[CFG_GATES];
ui_slider cfg_ghost_fade_distance = slider("Ghost Fade Distance", 10, 1, 0, 40);
ui_choice cfg_time_trial_abort = no_yes("Backing Up Aborts Attempt", CFG_YES);
ui_choice cfg_playback_mode = {"Playback Mode", PLAYBACK_MODES, 2, 0, {}};

ui_choice cfg_video_mode = {"Video Mode", nullptr, 0, 0, {}};
ui_choice cfg_hide_rider = no_yes("Hide 1st Person Rider", CFG_NO);
ui_choice cfg_rigid_camera = no_yes("Rigid 3rd person camera", CFG_NO);
ui_slider cfg_fov = slider("Field Of View", 110, 1, 10, 170);
// The step is 1/32, which binary floating point holds exactly; its multiples need at most five
// decimals, so the six that put_number writes lose nothing.
ui_slider cfg_first_person_height = slider("1st Person Height", 0, 0.03125, 0, 1);
ui_slider cfg_first_person_angle = slider("1st Person Angle", 0, 1, 0, 40);
ui_slider cfg_third_person_height = slider("3rd Person Height", 5, 1, 0, 20);
ui_slider cfg_third_person_distance = slider("3rd Person Distance", 10, 1, 5, 40);
ui_slider cfg_volume = slider("Volume", 10, 1, 0, 10);

// The twelve detail settings start at the Compatibility preset, which
// start-up puts in force again before the configuration is read.
ui_slider cfg_ground_detail = slider("Ground Geometric Detail", 70, 1, 0, 100);
ui_slider cfg_ground_texture_detail = slider("Ground Texture Levels", 9, 1, 0, 10);
ui_choice cfg_ground_texture_dim = {"Ground Texture Resolution", TEXTURE_DIMS, 6, 1, {}};
ui_choice cfg_ground_mipmaps = no_yes("Enable Ground Mipmaps", CFG_YES);
ui_choice cfg_texture_compress = {"Compress Textures", COMPRESS, 3, 0, {}};
ui_choice cfg_render_texture = {"Terrain Rendering Method", RENDER_METHODS, 5, CFG_RENDER_SOFTWARE, {}};
ui_choice cfg_use_shader = no_yes("Use Shader Programs", CFG_YES);
ui_slider cfg_model_detail = slider("Model Geometric Detail", 50, 1, 0, 100);
ui_slider cfg_model_texture_detail = slider("Model Texture Detail", 9, 1, 0, 10);
ui_slider cfg_roost_density = slider("Roost Density", 1000, 10, 0, 1000);
ui_choice cfg_lens_flare = no_yes("Enable Lens Flares", CFG_YES);
ui_choice cfg_reflections = no_yes("Enable Reflections", CFG_YES);
// Has no entry in the key table, so config_write does not write it; read_value handles its key by
// name.
ui_choice cfg_use_fbo = no_yes("Use Framebuffer Objects", CFG_NO);

const char* const CFG_DEFAULT_SERVER = "localhost";
ui_text_field cfg_server_name = {"Server", CFG_SERVER_CAPACITY, server_text, 0, 1, {}};
char cfg_server_history[CFG_SERVER_HISTORY][CFG_SERVER_CAPACITY + 1];

namespace {

// The gates' labels and defaults: a human at gate 20 between robots at
// 18, 19 and 21 to 23.
[[maybe_unused]] const bool gates_made = [] {
    // Runs during static initialisation. For i = 19 the label is "Gate 20" and the code 1,
    // "Human"; i = 17 gives gate 18 and code 2, "Robot"; i = 0 gives code 0, "Empty".
    for (int i = 0; i < CFG_GATES; i++) {
        std::snprintf(gate_labels[i], sizeof gate_labels[i], "Gate %d", i + 1);
        int gate = i + 1;
        int code = gate == 20 ? 1 : (gate == 18 || gate == 19 || (gate >= 21 && gate <= 23)) ? 2 : 0;
        cfg_gates[i] = ui_choice{gate_labels[i], GATE_OPTIONS, 5, code, {}};
    }
    return true;
}();

enum key_kind { K_INT, K_TRACK, K_CHOICE, K_SLIDER, K_SETUP, K_TEXT, K_HISTORY, K_GATE, K_BINDING, K_MESSAGE_LINES };

// The kind decides what type target is cast to in read_value and config_write, and the compiler
// can't check the pair: a K_SLIDER entry must point at a ui_slider, a K_INT entry at an int.
// K_TRACK and K_SETUP use no target.
struct config_key {
    const char* key;
    key_kind kind;
    void* target;
    int index;  // gate, history entry or binding
};

// Every key in the order config_write writes it.
std::vector<config_key> make_keys()
{
    std::vector<config_key> k = {
        {"xres", K_INT, &g_settings.xres, 0},    {"yres", K_INT, &g_settings.yres, 0},
        {"draw_fps", K_INT, &cfg_draw_fps, 0},   {"draw_time", K_INT, &cfg_draw_time, 0},
        {"draw_ping", K_INT, &cfg_draw_ping, 0}, {"spy", K_INT, &cfg_spy, 0},
        {"track", K_TRACK, nullptr, 0},          {"record", K_CHOICE, &cfg_record, 0},
        {"skill", K_CHOICE, &cfg_skill, 0},      {"minutes", K_SLIDER, &cfg_minutes, 0},
        {"laps", K_SLIDER, &cfg_laps, 0},
    };
    // Static because the table keeps pointers to these strings after the function returns.
    // "slot39" and its terminator take 7 of the 8 bytes. The key counts from 0 while the label
    // counts from 1, so "slot19" is "Gate 20".
    static char slot_keys[CFG_GATES][8];
    for (int i = 0; i < CFG_GATES; i++) {
        std::snprintf(slot_keys[i], sizeof slot_keys[i], "slot%02d", i);
        k.push_back({slot_keys[i], K_GATE, &cfg_gates[i], i});
    }
    k.push_back({"ghost_fade_distance", K_SLIDER, &cfg_ghost_fade_distance, 0});
    k.push_back({"time_trial_abort", K_CHOICE, &cfg_time_trial_abort, 0});
    // Marks where the whole setup block goes in the file. It has no key of its own, so a lookup
    // must test for null before comparing.
    k.push_back({nullptr, K_SETUP, nullptr, 0});
    k.push_back({"video_mode", K_CHOICE, &cfg_video_mode, 0});
    k.push_back({"server_name", K_TEXT, &cfg_server_name, 0});
    static char history_keys[CFG_SERVER_HISTORY][24];
    for (int i = 0; i < CFG_SERVER_HISTORY; i++) {
        std::snprintf(history_keys[i], sizeof history_keys[i], "server_name_hist%02d", i);
        k.push_back({history_keys[i], K_HISTORY, cfg_server_history[i], i});
    }
    const config_key rest[] = {
        {"ground_detail", K_SLIDER, &cfg_ground_detail, 0},
        {"ground_texture_detail", K_SLIDER, &cfg_ground_texture_detail, 0},
        {"ground_texture_dim", K_CHOICE, &cfg_ground_texture_dim, 0},
        {"ground_mipmaps", K_CHOICE, &cfg_ground_mipmaps, 0},
        {"texture_compress", K_CHOICE, &cfg_texture_compress, 0},
        {"render_texture", K_CHOICE, &cfg_render_texture, 0},
        {"use_shader", K_CHOICE, &cfg_use_shader, 0},
        {"roost_density", K_SLIDER, &cfg_roost_density, 0},
        {"lens_flare", K_CHOICE, &cfg_lens_flare, 0},
        {"reflections", K_CHOICE, &cfg_reflections, 0},
        {"hide_rider", K_CHOICE, &cfg_hide_rider, 0},
        {"rigid_camera", K_CHOICE, &cfg_rigid_camera, 0},
        {"model_detail", K_SLIDER, &cfg_model_detail, 0},
        {"model_texture_detail", K_SLIDER, &cfg_model_texture_detail, 0},
        {"fov", K_SLIDER, &cfg_fov, 0},
        {"first_person_height", K_SLIDER, &cfg_first_person_height, 0},
        {"first_person_angle", K_SLIDER, &cfg_first_person_angle, 0},
        {"third_person_height", K_SLIDER, &cfg_third_person_height, 0},
        {"third_person_distance", K_SLIDER, &cfg_third_person_distance, 0},
        {"volume", K_SLIDER, &cfg_volume, 0},
        {"playback_mode", K_CHOICE, &cfg_playback_mode, 0},
        {"billboard_optimize_lookahead", K_INT, &cfg_billboard_optimize_lookahead, 0},
        {"message_lines", K_MESSAGE_LINES, &g_settings.message_lines, 0},
    };
    k.insert(k.end(), std::begin(rest), std::end(rest));
    // Each row names its binding by constant, so the rows may be reordered without rebinding
    // anything; their order only sets the order of lines in the file.
    const struct {
        const char* key;
        int binding;
    } bindings[] = {
        {"throttle_key", BIND_THROTTLE},
        {"front_brake_key", BIND_FRONT_BRAKE},
        {"rear_brake_key", BIND_REAR_BRAKE},
        {"left_key", BIND_LEFT},
        {"right_key", BIND_RIGHT},
        {"clutch_key", BIND_CLUTCH},
        {"upshift_key", BIND_UPSHIFT},
        {"downshift_key", BIND_DOWNSHIFT},
        {"dab_key", BIND_DAB},
        {"back_up_key", BIND_BACK_UP},
        {"lean_forward_key", BIND_LEAN_FORWARD},
        {"lean_backward_key", BIND_LEAN_BACKWARD},
        {"pause_key", BIND_PAUSE},
        {"step_key", BIND_STEP},
        {"rewind_key", BIND_REWIND},
        {"skip_key", BIND_SKIP},
        {"prev_key", BIND_PREV_BIKE},
        {"next_key", BIND_NEXT_BIKE},
        {"console_key", BIND_CHAT},
        {"screenshot_key", BIND_SCREENSHOT},
    };
    for (const auto& b : bindings)
        k.push_back({b.key, K_BINDING, &control_bindings[b.binding], b.binding});
    return k;
}

const std::vector<config_key>& keys()
{
    // Built at the first call and kept, so make_keys fills its static key strings just once.
    static const std::vector<config_key> k = make_keys();
    return k;
}

// The older framebuffer switch picks the matching hardware method.
void set_use_fbo(const char* value)
{
    ui_choice_set_by_name(&cfg_use_fbo, value);
    // "Yes" gives "Hardware/Direct" and "No" gives "Hardware/Copy". The "render_texture" key sets
    // the same field, so when a file has both, the later line decides.
    cfg_render_texture.value = cfg_use_fbo.value == CFG_YES ? CFG_RENDER_HARDWARE_DIRECT : CFG_RENDER_HARDWARE_COPY;
}

// Stores one pair from the file. Setup keys are taken first and end the search even if their value
// was unusable; the rest are found by a linear scan that stops at the first match. A key that
// occurs twice in the file is applied twice, so its last usable value stays.
void read_value(const char* key, const char* value)
{
    if (setup_set_key(key, value))
        return;
    if (std::strcmp(key, "use_fbo") == 0) {
        set_use_fbo(value);
        return;
    }
    for (const config_key& k : keys()) {
        if (!k.key || std::strcmp(k.key, key) != 0)
            continue;
        int n;
        switch (k.kind) {
        // The number goes through n so that a failed scan leaves the target untouched.
        case K_INT:
            if (ui_scan_int(value, &n))
                *static_cast<int*>(k.target) = n;
            break;
        // A kind apart from K_INT, so that a number from the file passes through the clamp in
        // config_set_message_lines.
        case K_MESSAGE_LINES:
            if (ui_scan_int(value, &n))
                config_set_message_lines(n);
            break;
        // Interned because value points into a string that config_read destroys after each line.
        case K_TRACK: cfg_track_name = str_intern(value); break;
        case K_CHOICE:
        case K_GATE: ui_choice_set_by_name(static_cast<ui_choice*>(k.target), value); break;
        case K_SLIDER: ui_slider_set_from_text(static_cast<ui_slider*>(k.target), value); break;
        case K_TEXT: ui_text_field_set(static_cast<ui_text_field*>(k.target), value); break;
        case K_HISTORY:
            // Up to 126 characters are copied, which with the terminator fits the 128-byte entry;
            // a longer value leaves the entry as it was.
            if (std::strlen(value) <= CFG_SERVER_CAPACITY - 1)
                std::strcpy(static_cast<char*>(k.target), value);
            break;
        case K_BINDING: config_parse_binding(static_cast<control_binding*>(k.target), value); break;
        // Not reached, since the entry of this kind has a null key and is skipped above; it keeps
        // the switch complete.
        case K_SETUP: break;
        }
        return;
    }
    // "ground_texture_distance" and every unknown key: nothing to do.
}

// One line of the file into `line` without its LF; false at the end. A line
// too long for the reader comes back empty with `too_long` set, so its tail
// is never taken for another key.
bool next_line(stream* s, std::string* line, bool* too_long)
{
    line->clear();
    *too_long = false;
    // The first character tells the end of the file from an empty line: a negative one returns
    // false, while a lone LF skips the loop and returns true with an empty line.
    int c = fs_getc(s);
    if (c < 0)
        return false;
    for (; c >= 0 && c != '\n'; c = fs_getc(s)) {
        // Excess characters are read and dropped up to the LF, so the next call starts on a fresh
        // line. The first 1023 stay in the string, so the caller must go by too_long and not by
        // the content.
        if (line->size() < size_t(CFG_LINE_CHARS))
            line->push_back(char(c));
        else
            *too_long = true;
    }
    // A last line without an LF counts too, as the loop also stops at the end of the file.
    return true;
}

void put_number(std::string* out, double v)
{
    // Fixed notation of the largest double needs 309 digits, and a sign, a point and six decimals
    // still fit, so the conversion can't run out of room. to_chars ignores the locale, so the
    // decimal mark is a point everywhere: 70 becomes "70.000000".
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out->append(buf, r.ptr);
}

const char* track_folder_name()
{
    // Without a usable list entry the configured name is written back, so saving before the tracks
    // are listed does not lose it.
    if (cfg_track.value >= 0 && cfg_track.value < track_list.count && track_list.folders)
        return track_list.folders[cfg_track.value];
    return cfg_track_name ? cfg_track_name : "";
}

}  // namespace

// A negative count becomes 0 and one above MSG_RING_LINES becomes that limit.
void config_set_message_lines(int lines)
{
    g_settings.message_lines = std::clamp(lines, 0, MSG_RING_LINES);
}

int config_parse_binding(control_binding* b, const char* value)
{
    while (*value == ' ' || *value == '\t' || *value == '\n' || *value == '\v' || *value == '\f' || *value == '\r')
        value++;
    // True for a parenthesised prefix other than "(k)". An opening parenthesis with no closing one
    // after it is taken as part of a bare key name.
    bool axis_form = value[0] == '(' && std::strchr(value, ')') && std::strncmp(value, "(k)", 3) != 0;
    double lo = 0, hi = 0;
    bool axis = false;
    if (value[0] == '(' && std::strchr(value, ')')) {
        const char* p;
        // For "(-1,1)x" this reads -1, sees the comma and reads 1. The finite test is made on the
        // float, as that is what gets stored: 1e39 is a valid double but overflows a float, so it
        // is refused. "(k)" fails at the first number and goes on as a key.
        if (ui_scan_double(value + 1, &lo, &p) && *p == ',' && ui_scan_double(p + 1, &hi, &p) &&
            std::isfinite(float(lo)) && std::isfinite(float(hi)))
            axis = true;
    }
    // A range that does not read is no key name either: keep what was bound.
    if (axis_form && !axis)
        return 1;
    // Both halves are cleared before one name is set, so a binding holds a key name or an axis
    // name but not both. This must come after the early return above, which promises to keep the
    // old binding.
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = nullptr;
    b->axis = nullptr;
    b->axis_min = 0.0f;
    b->axis_max = 1.0f;
    if (axis) {
        b->axis_min = float(lo);
        b->axis_max = float(hi);
        b->axis_name = str_intern(std::strchr(value, ')') + 1);
    } else {
        // Only the "(k)" mark is cut off, so "(k)a" and "a" bind the same name.
        b->key_name = str_intern(std::strncmp(value, "(k)", 3) == 0 ? value + 3 : value);
    }
    return 1;
}

void config_read()
{
    stream* s = fs_open("@config", "rb");
    if (!s)
        return;
    std::string line;
    bool too_long;
    while (next_line(s, &line, &too_long)) {
        if (too_long)
            continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The split is at the first '=', so a value may itself contain that character.
        std::string key = line.substr(0, eq);
        std::string value = line.substr(eq + 1);
        // Drops the CR that a file with CRLF line ends leaves behind, which would otherwise keep
        // option names from matching.
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n'))
            value.pop_back();
        // Text after a NUL byte is no part of the value, as for any C string.
        read_value(key.c_str(), value.c_str());
    }
    fs_close(s);
}

int config_write()
{
    // The whole text is built in memory before the file is opened, and goes out in a single write.
    std::string out;
    auto line = [&](const char* key, const char* value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    for (const config_key& k : keys()) {
        switch (k.kind) {
        case K_INT:
        case K_MESSAGE_LINES: line(k.key, std::to_string(*static_cast<int*>(k.target)).c_str()); break;
        case K_TRACK: line(k.key, track_folder_name()); break;
        case K_CHOICE:
        case K_GATE: line(k.key, ui_choice_text(static_cast<ui_choice*>(k.target))); break;
        case K_SLIDER:
            out += k.key;
            out += '=';
            put_number(&out, static_cast<ui_slider*>(k.target)->value);
            out += '\n';
            break;
        case K_SETUP: setup_write_text(&out); break;
        case K_TEXT: line(k.key, static_cast<ui_text_field*>(k.target)->text); break;
        case K_HISTORY: line(k.key, static_cast<char*>(k.target)); break;
        case K_BINDING: {
            const control_binding* b = static_cast<control_binding*>(k.target);
            // The "(k)" mark is written even for plain names, so a key name that itself begins
            // with a parenthesis is not read back as an axis range. A binding with neither name
            // gets no line, and reading the file then leaves that binding alone.
            if (b->key_name) {
                out += k.key;
                out += "=(k)";
                out += b->key_name;
                out += '\n';
            } else if (b->axis_name) {
                out += k.key;
                out += "=(";
                put_number(&out, b->axis_min);
                out += ',';
                put_number(&out, b->axis_max);
                out += ')';
                out += b->axis_name;
                out += '\n';
            }
            break;
        }
        }
    }
    stream* s = fs_open("@config", "wb");
    if (!s) {
        msg_print("Can't write the configuration \"@config\"\n");
        return 0;
    }
    fs_write(s, out.data(), int(out.size()));
    // The result of the close decides whether the save counts, so 1 is returned only after it has
    // succeeded.
    if (!fs_close(s)) {
        msg_print("Can't write the configuration \"@config\": the old one stays\n");
        return 0;
    }
    return 1;
}
