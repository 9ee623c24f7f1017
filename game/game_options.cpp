/*
 * Turns the command line and QV_PASSWORD into changes of global settings, and reads the password
 * file. game_parse_options walks the arguments with an option_cursor; on each pass match_one tries
 * option after option through game_match_option until one consumes the argument. What no option
 * takes is either reported as a bad option or kept as the single file argument. The host, the
 * recording's path and the file argument point into argv and a password from a file into
 * password_from_file, so these must outlive their use.
 */
#include "game/game_options.h"

#include "bike/race_session.h"
#include "core/game_globals.h"
#include "game/net/net_client.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "platform/truv_log.h"
#include "track/ground_mmx.h"
#include "track/track_globals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Skips what isspace accepts in the C locale: the blank and the codes 9 to 13. The closing zero is
// none of them, so the loop stops at the end of the text.
const char* skip_blanks(const char* p)
{
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    return p;
}

// "%d" from the start of the text: false when no number can be read (or it
// does not fit an int).
bool scan_int(const char* text, int* out)
{
    if (!text)
        return false;
    const char* p = skip_blanks(text);
    // from_chars takes a minus sign but no plus, so one plus is stepped over here. In "+-5" it
    // stays, and from_chars then refuses the text instead of reading -5.
    if (*p == '+' && p[1] != '-')
        p++;
    const char* end = p + std::strlen(p);
    int v = 0;
    // Reading stops at the first character that is no digit, so "12abc" gives 12. A number beyond
    // int sets an error, and *out keeps its old value.
    auto r = std::from_chars(p, end, v);
    if (r.ec != std::errc())
        return false;
    *out = v;
    return true;
}

// "%f" from the start of the text: the program runs in the C locale, so
// strtof reads what "%f" reads (hexadecimal and tiny numbers too). A value
// that is not a finite number is as bad as none.
bool scan_float(const char* text, float* out, const char** rest = nullptr)
{
    if (!text)
        return false;
    char* end = nullptr;
    // strtof leaves end at text when it reads nothing. An overflow such as "1e99" comes back as
    // infinity, which the isfinite test turns away along with "inf" and "nan".
    float v = std::strtof(text, &end);
    if (end == text || !std::isfinite(v))
        return false;
    *out = v;
    if (rest)
        *rest = end;
    return true;
}

// The plain integer conversion: 0 when nothing reads.
int plain_int(const char* text)
{
    int v = 0;
    return scan_int(text, &v) ? v : 0;
}

bool bad_arg(const char* option)
{
    std::fprintf(stderr, "Bad arg for %s\n", option);
    return false;
}

// Reads three numbers parted by commas, as in "0,1.5,-2". strtof skips blanks ahead of a number
// but nothing skips them ahead of a comma, so "0 ,1,2" fails. Text after the third number is
// ignored.
bool chase_center_from(const char* text)
{
    // Collected here first, so that a bad second or third number leaves chase_center as it was.
    float v[3];
    const char* p = text;
    for (int i = 0; i < 3; i++) {
        if (i > 0) {
            if (*p != ',')
                return false;
            p++;
        }
        if (!scan_float(p, &v[i], &p))
            return false;
    }
    std::copy(v, v + 3, chase_center);
    return true;
}

void set_start_track(const char* folder)
{
    track_set_folder(folder);
}

// The password the options took from the file (net_password points here).
std::string password_from_file;

// The options as --help lists them, in the order they are matched.
const char* const OPTION_LINES[][2] = {
    {"--fugly", "flat shading"},
    {"--nosound", "no sound"},
    {"--novertexarrays", "draw without vertex arrays"},
    {"--learn", "write the robots' racing lines back at the end"},
    {"--nolearn", "do not write the racing lines back"},
    {"--nommx", "no MMX in the ground textures"},
    {"--debug", "more in the log"},
    {"--super-debug", "even more in the log"},
    {"--practice", "robots ride as testers"},
    {"--warp", "run offline races fast, each restarted once finished"},
    {"--texture-detail N", "texture levels dropped, 0 to 4"},
    {"--ground-texture-detail N", "ground texture levels dropped, 0 to 4"},
    {"--roostfrequency N", "dirt spray, 0 to 1000"},
    {"--erode X", "erosion of the ground, 0 to 100"},
    {"--detail X", "terrain detail (smaller is finer)"},
    {"--max-detail-distance X", "no effect"},
    {"--lod-scale X", "model detail distance scale"},
    {"--lod-bias X", "model detail distance bias"},
    {"--lock-fps X", "frames a second, 0 = as they come"},
    {"--fake-lag MS", "simulated network lag in milliseconds, up to 1000"},
    {"--fake-loss PERCENT", "simulated loss of datagrams"},
    {"--record-audio FILE", "the sound as raw 8-bit unsigned stereo at 88320 Hz"},
    {"--record-video", "every frame as a binary PPM picture on standard output"},
    {"--rotate-lineup N", "New Race moves the line-up by N gates"},
    {"--editor", "the track editor"},
    {"--hidden-pause", "no pause notice"},
    {"--hidden-hud", "no heads-up display"},
    {"--bikes X", "no effect"},
    {"--width N", "window width for the Windowed video mode"},
    {"--height N", "window height for the Windowed video mode"},
    {"--depth N", "colour bits of the window"},
    {"--draw-fps N", "1 shows the frame rate"},
    {"--draw-time N", "1 shows the race time"},
    {"--draw-ping N", "1 shows the riders' pings online"},
    {"--draw-render-stats N", "1 shows what each frame drew"},
    {"--accurate-skip", "skipping forward in a demo runs the race"},
    {"--track FOLDER", "the track raced behind the main menu at start"},
    {"--connect HOST[:PORT]", "join a race server (port 19800 unless given)"},
    {"--password TEXT", "the server's password (other users can see it: use QV_PASSWORD or --password-file)"},
    {"--password-file FILE", "the server's password, the first line of FILE"},
    {"--chase-center X,Y,Z", "the free camera's target on the bike"},
    {"--open-home", "open the user folder and exit"},
    {"--glfinish", "wait for the driver at the end of every frame"},
    {"--print-orientation", "print the rider camera's orientation every frame"},
    {"--help", "this list, then exit"},
};

bool take_password_file(const char* path)
{
    const char* password = nullptr;
    if (!game_read_password_file(path, &password))
        return false;
    net_password = password;
    return true;
}

// One pass over the table: true when an option matched (its effect applied
// or its error reported in *failed), false when none did.
bool match_one(option_cursor* c, int* result)
{
    const char* v = nullptr;
    auto flag = [&](const char* name) { return game_match_option(c, name, nullptr) == 1; };
    auto value = [&](const char* name) { return game_match_option(c, name, &v) == 1; };
    // Returns true although the option failed: the argument was consumed, and false would make
    // game_parse_options treat the next one as unmatched. The failure travels in *result.
    auto fail = [&](const char* name) {
        bad_arg(name);
        *result = GAME_OPTIONS_FAILED;
        return true;
    };
    int n = 0;
    float x = 0.0f;

    // The flags ahead of the first value option do not know "--". That value option consumes it
    // and closes the option part, after which every later test in the chain gives 0 and match_one
    // ends with false.
    if (flag("--fugly")) {
        g_settings.flat_shading = 1;
    } else if (flag("--nosound")) {
        sound_off = 1;
    } else if (flag("--novertexarrays")) {
        g_settings.immediate_mode = 1;
    } else if (flag("--learn")) {
        learn = 1;
    } else if (flag("--nolearn")) {
        learn = 0;
    } else if (flag("--nommx")) {
        if (ground_mmx)
            truv_log("Ignoring MMX\n");
        ground_mmx = 0;
    } else if (flag("--debug")) {
        g_settings.verbose = 1;
    } else if (flag("--super-debug")) {
        g_settings.verbose = 2;
    } else if (flag("--practice")) {
        g_settings.practice = 1;
    } else if (flag("--warp")) {
        warp_mode = 1;
    } else if (value("--texture-detail")) {
        if (!scan_int(v, &n))
            return fail("--texture-detail");
        // Sets both levels, so the order on the command line counts: "--texture-detail 3
        // --ground-texture-detail 1" gives 3 and 1, the reverse order gives 3 and 3.
        g_settings.texture_skip = g_settings.ground_min_level = std::clamp(n, 0, 4);
    } else if (value("--ground-texture-detail")) {
        if (!scan_int(v, &n))
            return fail("--ground-texture-detail");
        g_settings.ground_min_level = std::clamp(n, 0, 4);
    } else if (value("--roostfrequency")) {
        if (!scan_int(v, &n))
            return fail("--roostfrequency");
        g_settings.roost_frequency = std::clamp(n, 0, 1000);
    } else if (value("--erode")) {
        if (!scan_float(v, &x))
            return fail("--erode");
        g_settings.erosion_strength = std::clamp(x, 0.0f, 100.0f);
    } else if (value("--detail")) {
        if (!scan_float(v, &x))
            return fail("--detail");
        g_settings.ground_lod_tolerance = x;
    } else if (value("--max-detail-distance")) {
        if (!scan_float(v, &x))
            return fail("--max-detail-distance");
    } else if (value("--lod-scale")) {
        if (!scan_float(v, &x))
            return fail("--lod-scale");
        g_settings.lod_scale = std::clamp(x, 0.000001f, 1000000.0f);
    } else if (value("--lod-bias")) {
        if (!scan_float(v, &x))
            return fail("--lod-bias");
        g_settings.lod_bias = x;
    } else if (value("--lock-fps")) {
        if (!scan_float(v, &x))
            return fail("--lock-fps");
        lock_fps = x;
    } else if (value("--fake-lag")) {
        if (!scan_float(v, &x))
            return fail("--fake-lag");
        // Milliseconds become seconds and are held to one second: 250 gives 0.25, 5000 gives 1.0.
        net_fake_lag = std::clamp(x * 0.001, 0.0, 1.0);
    } else if (value("--fake-loss")) {
        if (!scan_int(v, &n))
            return fail("--fake-loss");
        net_fake_loss = std::clamp(n, 0, 100);
    } else if (value("--record-audio")) {
        if (v)
            record_audio_path = v;
    } else if (flag("--record-video")) {
        record_video = 1;
    } else if (value("--rotate-lineup")) {
        // No failure here: when the number is missing or unreadable, rotate_lineup keeps its
        // value. --width and --height below likewise keep the earlier size, while the options read
        // with plain_int fall to 0.
        scan_int(v, &rotate_lineup);
    } else if (flag("--editor")) {
        editor_mode = 1;
    } else if (flag("--hidden-pause")) {
        pause_notice_shown = 0;
    } else if (flag("--hidden-hud")) {
        hud_shown = 0;
    } else if (value("--bikes")) {
        std::fprintf(stderr, "--bikes doesn't do anything anymore\n");
    } else if (value("--width")) {
        scan_int(v, &g_settings.xres);
    } else if (value("--height")) {
        scan_int(v, &g_settings.yres);
    } else if (value("--depth")) {
        colour_bits = plain_int(v);
    } else if (value("--draw-fps")) {
        cfg_draw_fps = plain_int(v);
    } else if (value("--draw-time")) {
        cfg_draw_time = plain_int(v);
    } else if (value("--draw-ping")) {
        cfg_draw_ping = plain_int(v);
    } else if (value("--draw-render-stats")) {
        draw_render_stats = plain_int(v);
    } else if (flag("--accurate-skip")) {
        accurate_skip = 1;
    } else if (value("--track")) {
        if (v)
            set_start_track(v);
    } else if (value("--connect")) {
        // A leading "qorvath:" is skipped, so "qorvath:host:19800" and "host:19800" name the same
        // server.
        if (v)
            net_connect_host = std::strncmp(v, "qorvath:", 8) == 0 ? v + 8 : v;
    } else if (value("--password")) {
        if (v)
            net_password = v;
    } else if (value("--password-file")) {
        // A missing file name must stop here, since take_password_file hands the path straight on
        // to fopen and the messages.
        if (!v)
            return fail("--password-file");
        if (!take_password_file(v))
            *result = GAME_OPTIONS_FAILED;
    } else if (value("--chase-center")) {
        if (!v || !chase_center_from(v))
            return fail("--chase-center");
    } else if (flag("--open-home")) {
        *result = GAME_OPTIONS_OPEN_HOME;
    } else if (flag("--glfinish")) {
        gl_finish = 1;
    } else if (flag("--print-orientation")) {
        print_orientation = 1;
    } else if (flag("--help")) {
        *result = GAME_OPTIONS_HELP;
    } else {
        return false;
    }
    return true;
}

}  // namespace

option_cursor game_option_cursor(int argc, char** argv)
{
    // With argc 0 there is no program name to step over, so argv is left where it is.
    if (argc < 1)
        return option_cursor{argc, argv, 0};
    return option_cursor{argc - 1, argv + 1, 0};
}

int game_match_option(option_cursor* c, const char* name, const char** value)
{
    if (c->remaining < 1 || c->options_ended)
        return 0;
    const char* arg = *c->next;
    if (!value) {
        if (std::strcmp(arg, name) != 0)
            return 0;
        c->next++;
        c->remaining--;
        return 1;
    }
    if (std::strcmp(arg, "--") == 0) {
        c->options_ended = 1;
        c->next++;
        c->remaining--;
        return 0;
    }
    if (std::strcmp(arg, name) == 0) {
        // As the last argument the option is consumed with a null value, and the caller decides
        // whether that is an error.
        if (c->remaining == 1) {
            *value = nullptr;
            c->next++;
            c->remaining--;
            return 1;
        }
        *value = c->next[1];
        // The following argument is the value whatever it looks like: in "--password --help" the
        // password is "--help".
        c->next += 2;
        c->remaining -= 2;
        return 1;
    }
    size_t n = std::strlen(name);
    // Comparing n characters and then wanting "=" keeps --password from matching
    // "--password-file=x". The value starts after the sign and may be empty, as in "--track=".
    if (std::strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        c->next++;
        c->remaining--;
        return 1;
    }
    return 0;
}

int game_parse_options(int argc, char** argv)
{
    // The environment first, so that the command line overrides it.
    const char* env_password = std::getenv("QV_PASSWORD");
    if (env_password && env_password[0])
        net_password = env_password;
    option_cursor c = game_option_cursor(argc, argv);
    while (c.remaining > 0) {
        int result = GAME_OPTIONS_RUN;
        if (match_one(&c, &result)) {
            if (result != GAME_OPTIONS_RUN)
                return result;
            continue;
        }
        // True when "--" was the last argument: match_one consumed it without a match, and *c.next
        // would lie past the arguments.
        if (c.remaining < 1)
            break;
        const char* arg = *c.next;
        c.next++;
        c.remaining--;
        // Once "--" was seen a leading hyphen is allowed, so "-- -run1" names the file "-run1".
        // Before that, even a lone "-" counts as a bad option.
        if (arg[0] == '-' && !c.options_ended) {
            std::fprintf(stderr, "bad option '%s'\n", arg);
            return GAME_OPTIONS_FAILED;
        }
        if (file_argument) {
            std::fprintf(stderr, "Too many files!\n");
            return GAME_OPTIONS_FAILED;
        }
        file_argument = arg;
    }
    return GAME_OPTIONS_RUN;
}

void game_print_options()
{
    std::printf("Usage: qorvath [OPTION]... [DEMO]\n");
    for (const auto& line : OPTION_LINES)
        std::printf("  %-27s %s\n", line[0], line[1]);
    std::fflush(stdout);
}

int game_password_from_text(const std::string& text, std::string* password)
{
    // Without a line feed find gives npos, and substr then takes the whole text. In that case a
    // trailing carriage return belongs to the password: "abc\r\n" gives "abc", while "abc\r" keeps
    // all four characters.
    size_t end = text.find('\n');
    std::string line = text.substr(0, end);
    if (end != std::string::npos && !line.empty() && line.back() == '\r')
        line.pop_back();
    // The proof hashes the password as a C string: a zero byte would cut
    // it silently, so such a file is refused instead.
    if (line.size() > size_t(GAME_PASSWORD_MAX) || line.find('\0') != std::string::npos)
        return 0;
    *password = line;
    return 1;
}

int game_read_password_file(const char* path, const char** password)
{
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "Can't open the password file '%s'\n", path);
        return 0;
    }
    // Enough for the longest line, its line end and one byte more to tell a
    // longer line; the rest of the file is never read.
    char bytes[GAME_PASSWORD_MAX + 3];
    // The buffer is 1026 bytes: 1023 for the password, two for the line end, one spare. A longer
    // line thus still arrives with more than 1023 bytes and is refused, not silently shortened.
    size_t n = std::fread(bytes, 1, sizeof bytes, f);
    // ferror is asked before fclose, after which the stream may no longer be touched. A short read
    // alone is no error, just a short file.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    std::string text(bytes, n);
    if (failed) {
        std::fprintf(stderr, "Can't read the password file '%s'\n", path);
        return 0;
    }
    // On refusal password_from_file keeps its old content, so a pointer given out earlier stays
    // valid; only a later success changes the string behind it.
    if (!game_password_from_text(text, &password_from_file)) {
        std::fprintf(stderr, "The password file '%s' must start with a line of at most %d bytes, none of them zero\n",
                     path, GAME_PASSWORD_MAX);
        return 0;
    }
    *password = password_from_file.c_str();
    return 1;
}
