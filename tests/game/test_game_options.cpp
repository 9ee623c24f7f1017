// The command line: the matcher's forms, the table's clamps and messages,
// the file argument and the end of options.
#include "bike/race_session.h"
#include "core/game_globals.h"
#include "game/game_options.h"
#include "game/net/net_client.h"
#include "game/settings/config.h"
#include "game/settings/option_values.h"
#include "qv_test.h"
#include "track/ground_mmx.h"
#include "track/track_globals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Puts every value an option writes back to its start-up value.
void reset_option_values()
{
    // The parser writes straight to these globals, so what one parse set would still be there for
    // the next. A reset before a parse makes the checks see that parse alone; one at the end of a
    // test keeps its values from the tests that follow.
    g_settings.flat_shading = 0;
    g_settings.immediate_mode = 0;
    g_settings.verbose = 0;
    g_settings.practice = 0;
    g_settings.texture_skip = 0;
    g_settings.ground_min_level = 0;
    g_settings.roost_frequency = 1000;
    g_settings.erosion_strength = 0;
    g_settings.ground_lod_tolerance = 0.02f;
    g_settings.lod_scale = 1;
    g_settings.lod_bias = 0;
    g_settings.xres = 640;
    g_settings.yres = 480;
    sound_off = learn = warp_mode = record_video = rotate_lineup = editor_mode = 0;
    lock_fps = 0;
    record_audio_path = nullptr;
    // These two start on because their options switch them off; from 0, the checks on
    // --hidden-pause and --hidden-hud would pass with nothing parsed.
    pause_notice_shown = hud_shown = 1;
    colour_bits = 16;
    accurate_skip = gl_finish = print_orientation = draw_render_stats = 0;
    chase_center[0] = 0;
    chase_center[1] = 2.52f;
    chase_center[2] = 0.52f;
    cfg_draw_fps = cfg_draw_time = 0;
    cfg_draw_ping = 1;
    net_connect_host = net_password = nullptr;
    net_fake_lag = 0;
    net_fake_loss = 0;
    file_argument = nullptr;
    track_set_folder(nullptr);
}

struct parsed {
    int status;
    std::string err;
};

// Calls the parser the way main's arguments arrive, with a program name in front and a null
// pointer behind. It resets nothing itself: a caller that checks globals has to call
// reset_option_values first.
parsed parse(std::vector<std::string> args)
{
    // The strings must outlive the parse: the options keep pointers into them.
    static std::vector<std::vector<std::string>> keep;
    // The list of lists grows by one entry a call. When it reallocates, the inner vectors are
    // moved and keep their buffers, so pointers from earlier calls stay valid.
    keep.push_back(args);
    // The name goes in before the pointers are taken, as the insertion shifts the strings and can
    // reallocate them.
    keep.back().insert(keep.back().begin(), "qorvath");
    std::vector<char*> argv;
    for (std::string& a : keep.back())
        argv.push_back(&a[0]);
    // The null is not counted: two arguments make three strings, four pointers and a count of 3.
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = game_parse_options(static_cast<int>(argv.size()) - 1, argv.data());
    return {status, testing::internal::GetCapturedStderr()};
}

// Building a std::string from a null pointer is undefined, so null gets a text of its own. That
// text differs from "", which lets a check tell no value from an empty one.
std::string text(const char* s)
{
    return s ? s : "<null>";
}

// Clamping works at both ends: --texture-detail 9 becomes 4 and --ground-texture-detail=-2 becomes
// 0, while --detail 0.5 is stored as given. --fake-lag converts its unit, so 250 milliseconds are
// held as 0.25 seconds and compared with a small tolerance.
TEST(Options, TableOfEffectsAndErrors)
{
    // Checked numbers refuse plain text, nan, inf and 1e39, which is beyond a float's largest
    // value of about 3.4e38; 1e-50 underflows and counts as 0. The unchecked integers do not
    // complain: "wide" leaves the width at 640, and "deep" turns the depth into 0.
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* err;  // what standard error holds ("" = nothing)
        // Called after the parse. The lambdas capture nothing, so they read the globals as they
        // are at the call, not as they were when the table was built.
        std::function<bool()> holds;
    } cases[] = {
        {"no arguments", {}, GAME_OPTIONS_RUN, "", [] { return !file_argument && !track_folder; }},
        {"flags",
         {"--fugly", "--nosound", "--novertexarrays", "--practice", "--warp", "--record-video", "--editor"},
         GAME_OPTIONS_RUN,
         "",
         [] {
             return g_settings.flat_shading && sound_off && g_settings.immediate_mode && g_settings.practice &&
                    warp_mode && record_video && editor_mode;
         }},
        {"later flag wins",
         {"--learn", "--nolearn", "--debug", "--super-debug"},
         GAME_OPTIONS_RUN,
         "",
         [] { return learn == 0 && g_settings.verbose == 2; }},
        {"hidden notices",
         {"--hidden-pause", "--hidden-hud", "--glfinish", "--print-orientation", "--accurate-skip"},
         GAME_OPTIONS_RUN,
         "",
         [] { return !pause_notice_shown && !hud_shown && gl_finish && print_orientation && accurate_skip; }},
        {"track as two arguments",
         {"--track", "foo"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(track_folder) == "foo"; }},
        {"track with =", {"--track=foo"}, GAME_OPTIONS_RUN, "", [] { return text(track_folder) == "foo"; }},
        {"flag with = is a bad option",
         {"--fugly=1"},
         GAME_OPTIONS_FAILED,
         "bad option '--fugly=1'\n",
         [] { return !g_settings.flat_shading; }},
        {"unknown option", {"-x"}, GAME_OPTIONS_FAILED, "bad option '-x'\n", [] { return true; }},
        {"-- makes a dash name the file",
         {"--", "-x.qvdemo"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(file_argument) == "-x.qvdemo"; }},
        {"-- last ends with no file",
         {"--fugly", "--"},
         GAME_OPTIONS_RUN,
         "",
         [] { return !file_argument && g_settings.flat_shading; }},
        {"-- before a flag",
         {"--", "--fugly"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(file_argument) == "--fugly" && !g_settings.flat_shading; }},
        {"a file argument",
         {"race.qvdemo", "--warp"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(file_argument) == "race.qvdemo" && warp_mode; }},
        {"two files", {"a.qvdemo", "b.qvdemo"}, GAME_OPTIONS_FAILED, "Too many files!\n", [] { return true; }},
        {"roost clamped",
         {"--roostfrequency", "5000"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.roost_frequency == 1000; }},
        {"texture detail sets both skips",
         {"--texture-detail", "9"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.texture_skip == 4 && g_settings.ground_min_level == 4; }},
        {"ground texture detail alone",
         {"--ground-texture-detail=-2"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.texture_skip == 0 && g_settings.ground_min_level == 0; }},
        {"lod scale floor",
         {"--lod-scale", "0"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.lod_scale == 0.000001f; }},
        {"lod bias", {"--lod-bias", "-2.5"}, GAME_OPTIONS_RUN, "", [] { return g_settings.lod_bias == -2.5f; }},
        {"detail taken as it is",
         {"--detail", "0.5"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.ground_lod_tolerance == 0.5f; }},
        {"erode clamped",
         {"--erode", "250"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.erosion_strength == 100.0f; }},
        {"fake lag in ms",
         {"--fake-lag", "250"},
         GAME_OPTIONS_RUN,
         "",
         [] { return std::fabs(net_fake_lag - 0.25) < 1e-9; }},
        {"fake loss clamped", {"--fake-loss", "-3"}, GAME_OPTIONS_RUN, "", [] { return net_fake_loss == 0; }},
        {"lock fps", {"--lock-fps", "30"}, GAME_OPTIONS_RUN, "", [] { return lock_fps == 30.0f; }},
        {"a number with a tail reads its start",
         {"--roostfrequency", "12abc"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.roost_frequency == 12; }},
        {"a hexadecimal number reads as %f reads it",
         {"--lock-fps", "0x1e"},
         GAME_OPTIONS_RUN,
         "",
         [] { return lock_fps == 30.0f; }},
        {"a number below the float range reads as 0",
         {"--lod-bias=1e-50"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.lod_bias == 0.0f; }},
        {"a number above the float range is no number",
         {"--erode", "1e39"},
         GAME_OPTIONS_FAILED,
         "Bad arg for --erode\n",
         [] { return g_settings.erosion_strength == 0; }},
        {"not a number",
         {"--roostfrequency", "lots"},
         GAME_OPTIONS_FAILED,
         "Bad arg for --roostfrequency\n",
         [] { return g_settings.roost_frequency == 1000; }},
        {"nan is not a number",
         {"--erode", "nan"},
         GAME_OPTIONS_FAILED,
         "Bad arg for --erode\n",
         [] { return g_settings.erosion_strength == 0; }},
        {"inf is not a number",
         {"--lock-fps=inf"},
         GAME_OPTIONS_FAILED,
         "Bad arg for --lock-fps\n",
         [] { return lock_fps == 0; }},
        {"number option last", {"--detail"}, GAME_OPTIONS_FAILED, "Bad arg for --detail\n", [] { return true; }},
        {"text option last is ignored", {"--track"}, GAME_OPTIONS_RUN, "", [] { return !track_folder; }},
        {"record audio last is ignored", {"--record-audio"}, GAME_OPTIONS_RUN, "", [] { return !record_audio_path; }},
        {"record audio path",
         {"--record-audio", "out.raw"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(record_audio_path) == "out.raw"; }},
        {"connect with the prefix",
         {"--connect", "qorvath:example.org:19800"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(net_connect_host) == "example.org:19800"; }},
        {"connect without it",
         {"--connect=example.org:19800", "--password", "pw"},
         GAME_OPTIONS_RUN,
         "",
         [] { return text(net_connect_host) == "example.org:19800" && text(net_password) == "pw"; }},
        {"chase centre",
         {"--chase-center", "1,2.5,-3"},
         GAME_OPTIONS_RUN,
         "",
         [] { return chase_center[0] == 1 && chase_center[1] == 2.5f && chase_center[2] == -3; }},
        {"chase centre with blanks before the numbers",
         {"--chase-center= 1, 2, 3"},
         GAME_OPTIONS_RUN,
         "",
         [] { return chase_center[0] == 1 && chase_center[1] == 2 && chase_center[2] == 3; }},
        {"chase centre of two numbers",
         {"--chase-center", "1,2"},
         GAME_OPTIONS_FAILED,
         "Bad arg for --chase-center\n",
         [] { return chase_center[1] == 2.52f; }},
        {"bikes only says so",
         {"--bikes", "12"},
         GAME_OPTIONS_RUN,
         "--bikes doesn't do anything anymore\n",
         [] { return !file_argument; }},
        {"unchecked %d keeps the old value",
         {"--width", "wide", "--height", "600"},
         GAME_OPTIONS_RUN,
         "",
         [] { return g_settings.xres == 640 && g_settings.yres == 600; }},
        {"unchecked integers take 0",
         {"--depth", "deep", "--draw-ping", "x", "--draw-fps", "1"},
         GAME_OPTIONS_RUN,
         "",
         [] { return colour_bits == 0 && cfg_draw_ping == 0 && cfg_draw_fps == 1; }},
        {"rotate lineup",
         {"--rotate-lineup", "3", "--draw-render-stats", "1"},
         GAME_OPTIONS_RUN,
         "",
         [] { return rotate_lineup == 3 && draw_render_stats == 1; }},
        {"open home stops parsing",
         {"--open-home", "--fugly"},
         GAME_OPTIONS_OPEN_HOME,
         "",
         [] { return !g_settings.flat_shading; }},
    };
    // The order is reset, parse, check. Rows that expect a value unchanged depend on the reset,
    // such as --fugly=1, which must leave flat_shading at 0.
    for (const auto& c : cases) {
        reset_option_values();
        parsed p = parse(c.args);
        EXPECT_EQ(p.status, c.status) << c.what;
        // The whole of standard error is compared, so a row with "" also fails on a stray message.
        EXPECT_EQ(p.err, c.err) << c.what;
        EXPECT_TRUE(c.holds()) << c.what;
    }
    reset_option_values();
}

TEST(Options, NoMmxClearsTheCompositorFlag)
{
    reset_option_values();
    // Set first because the flag may already be 0, and the check would then pass without the
    // option doing its work.
    ground_mmx = 1;
    EXPECT_EQ(parse({"--nommx"}).status, GAME_OPTIONS_RUN);
    EXPECT_EQ(ground_mmx, 0);
}

// Five arguments include the program name, which the cursor steps over, so four are left to match.
// The name and value pair takes two and leaves 2, the form with = takes one, and the bare name at
// the end takes the last.
TEST(Options, MatcherConsumesWhatItMatches)
{
    char a0[] = "prog", a1[] = "--lod-bias", a2[] = "3", a3[] = "--lod-bias=4", a4[] = "--lod-bias";
    char* argv[] = {a0, a1, a2, a3, a4, nullptr};
    option_cursor c = game_option_cursor(5, argv);
    const char* v = "unset";
    // A failed match must leave the cursor where it is, so that the same argument can be offered
    // to the next name, as the following match does.
    EXPECT_EQ(game_match_option(&c, "--lod", &v), 0) << "a prefix of the name is no match";
    ASSERT_EQ(game_match_option(&c, "--lod-bias", &v), 1);
    EXPECT_EQ(text(v), "3");
    // The value is consumed along with its name; left behind, the "3" would be taken for a file
    // argument.
    EXPECT_EQ(c.remaining, 2);
    ASSERT_EQ(game_match_option(&c, "--lod-bias", &v), 1);
    EXPECT_EQ(text(v), "4");
    ASSERT_EQ(game_match_option(&c, "--lod-bias", &v), 1);
    // A name in last place still matches, with a null value. What follows depends on the option:
    // --detail reports a bad argument, while --track is ignored.
    EXPECT_EQ(v, nullptr) << "the last argument has no value";
    EXPECT_EQ(c.remaining, 0);
    EXPECT_EQ(game_match_option(&c, "--lod-bias", &v), 0);

    // A count of 0 has not even a program name to step over, so the number left has to stay at 0
    // and not drop to -1.
    option_cursor none = game_option_cursor(0, argv);
    EXPECT_EQ(none.remaining, 0);
    EXPECT_EQ(game_match_option(&none, "--fugly", nullptr), 0);
}

// Ties the printed help to the parser: each option line is turned back into arguments and parsed,
// so an option that the help names and the parser refuses fails here.
TEST(Options, HelpListsEveryOptionTheParserTakes)
{
    reset_option_values();
    // --fugly is handled before --help is met, and --nosound is not reached.
    EXPECT_EQ(parse({"--fugly", "--help", "--nosound"}).status, GAME_OPTIONS_HELP);
    EXPECT_EQ(sound_off, 0) << "--help stops the parsing";
    EXPECT_EQ(parse({"--help=1"}).status, GAME_OPTIONS_FAILED) << "a flag";

    testing::internal::CaptureStdout();
    game_print_options();
    std::string out = testing::internal::GetCapturedStdout();
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line.rfind("Usage: qorvath", 0), 0u);
    // A value each placeholder stands for.
    const std::string file = qv_test_make_dir("help") + "/password";
    // --password-file reads its file during the parse, so the FILE placeholder needs one that
    // exists and starts with a usable line.
    qv_test_write_file(file, "pw\n");
    // The keys are the second word of a help line exactly as printed: "--track FOLDER" is parsed
    // as --track starter. A new kind of placeholder needs an entry here, or its option is tried
    // without a value.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"N", "2"},       {"X", "1.5"},          {"MS", "10"},
        {"PERCENT", "5"}, {"FOLDER", "starter"}, {"HOST[:PORT]", "host:1"},
        {"TEXT", "pw"},   {"X,Y,Z", "1,2,3"},    {"FILE", file}};
    int listed = 0;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, value;
        words >> name;
        ASSERT_EQ(name.rfind("--", 0), 0u) << "one option a line: " << line;
        std::vector<std::string> args = {name};
        // For a flag this is a word of the description, which is expected to match no key, so the
        // name is parsed alone.
        words >> value;
        for (const auto& v : values)
            if (v.first == value)
                args.push_back(v.second);
        reset_option_values();
        parsed p = parse(args);
        int want = name == "--help"        ? GAME_OPTIONS_HELP
                   : name == "--open-home" ? GAME_OPTIONS_OPEN_HOME
                                           : GAME_OPTIONS_RUN;
        EXPECT_EQ(p.status, want) << line;
        // A value that the option did not take would be left over as a plain argument and end up
        // here.
        EXPECT_EQ(file_argument, nullptr) << line << ": the value is the option's";
        if (name != "--bikes") {
            EXPECT_EQ(p.err, "") << line;
        }
        listed++;
    }
    // Catches a line lost from the help or a loop that ended early. Adding or removing an option
    // line means changing this count.
    EXPECT_EQ(listed, 45);
    reset_option_values();
}

// The environment ranks lowest. On the command line the later of --password and --password-file
// wins, and only the first line of a file is the password.
TEST(Options, ThePasswordFromTheEnvironmentTheFileOrTheCommandLine)
{
    const std::string dir = qv_test_make_dir("password");
    // The carriage return has to go as well as the second line, which leaves "from file".
    qv_test_write_file(dir + "/crlf", "from file\r\nsecond line\n");
    qv_test_write_file(dir + "/bare", "no line end");
    qv_test_write_file(dir + "/empty", "");
    // The line end does not count towards the limit: GAME_PASSWORD_MAX bytes and a newline are
    // accepted, and one byte more is refused.
    qv_test_write_file(dir + "/longest", std::string(GAME_PASSWORD_MAX, 'p') + "\n");
    qv_test_write_file(dir + "/long", std::string(GAME_PASSWORD_MAX + 1, 'p') + "\n");
    // The length of 10 covers four letters, the zero, four letters and the newline; without it the
    // file would hold just "pass".
    qv_test_write_file(dir + "/zero", std::string("pass\0word\n", 10));
    const struct {
        const char* what;
        const char* env;  // QV_PASSWORD, null = unset
        std::vector<std::string> args;
        int status;
        // Compared with text(net_password), so "" is a real, empty password. The empty-file row
        // expects it even though the environment offers another one.
        std::string password;  // "<null>" = none
        const char* err;
    } cases[] = {
        {"none", nullptr, {}, GAME_OPTIONS_RUN, "<null>", ""},
        {"environment", "from env", {}, GAME_OPTIONS_RUN, "from env", ""},
        {"empty environment is unset", "", {}, GAME_OPTIONS_RUN, "<null>", ""},
        {"command line over environment", "from env", {"--password", "typed"}, GAME_OPTIONS_RUN, "typed", ""},
        {"file over environment", "from env", {"--password-file", dir + "/crlf"}, GAME_OPTIONS_RUN, "from file", ""},
        {"the later of file and text",
         nullptr,
         {"--password-file", dir + "/crlf", "--password=typed"},
         GAME_OPTIONS_RUN,
         "typed",
         ""},
        {"the later of text and file",
         nullptr,
         {"--password", "typed", "--password-file=" + dir + "/crlf"},
         GAME_OPTIONS_RUN,
         "from file",
         ""},
        {"no line end", nullptr, {"--password-file", dir + "/bare"}, GAME_OPTIONS_RUN, "no line end", ""},
        {"an empty file is the empty password",
         "from env",
         {"--password-file", dir + "/empty"},
         GAME_OPTIONS_RUN,
         "",
         ""},
        {"longest line",
         nullptr,
         {"--password-file", dir + "/longest"},
         GAME_OPTIONS_RUN,
         std::string(GAME_PASSWORD_MAX, 'p'),
         ""},
        {"line too long",
         nullptr,
         {"--password-file", dir + "/long"},
         GAME_OPTIONS_FAILED,
         "<null>",
         "must start with a line of at most 1023 bytes"},
        {"zero byte", nullptr, {"--password-file", dir + "/zero"}, GAME_OPTIONS_FAILED, "<null>", "none of them zero"},
        {"missing file",
         nullptr,
         {"--password-file", dir + "/missing"},
         GAME_OPTIONS_FAILED,
         "<null>",
         "Can't open the password file"},
        {"a folder", nullptr, {"--password-file", dir}, GAME_OPTIONS_FAILED, "<null>", "Can't read the password file"},
        {"no file named", nullptr, {"--password-file"}, GAME_OPTIONS_FAILED, "<null>", "Bad arg for --password-file\n"},
    };
    for (const auto& c : cases) {
        reset_option_values();
        // Has to be in place before the parse, which takes the password from this variable when no
        // option gives one.
        qv_env_guard env("QV_PASSWORD", c.env);
        parsed p = parse(c.args);
        EXPECT_EQ(p.status, c.status) << c.what;
        // A search for "" succeeds at once, so the rows that expect silence need the exact
        // comparison below.
        EXPECT_NE(p.err.find(c.err), std::string::npos) << c.what << ": " << p.err;
        if (c.err[0] == 0) {
            EXPECT_EQ(p.err, "") << c.what;
        }
        // Failed rows are judged by status and message alone; their "<null>" is not compared.
        if (c.status == GAME_OPTIONS_RUN) {
            EXPECT_EQ(text(net_password), c.password) << c.what;
        }
    }
    reset_option_values();
}

}  // namespace
