// "@config": lines to widget states (clamping, exact option texts, the
// binding forms, history lengths, the older framebuffer switch, lines that
// do not parse), the written file read and written again unchanged, and a
// write that fails keeping the old file, said where the player sees it, and
// never landing in the data folder.
#include "core/game_globals.h"
#include "game/settings/bike_setup.h"
#include "game/settings/config.h"
#include "game/settings/game_controls.h"
#include "tests/core/fs_test_env.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// The records a case may change, put back after each test.
struct saved_state {
    // The initialisers copy the globals when the record is built, which for the fixture's member
    // is before SetUp runs.
    ui_slider laps = cfg_laps, minutes = cfg_minutes, fov = cfg_fov;
    ui_choice skill = cfg_skill, render = cfg_render_texture, fbo = cfg_use_fbo, gate = cfg_gates[0];
    // Arrays can't be initialised from other arrays, so these three are filled by memcpy in the
    // constructor.
    control_binding bindings[BINDINGS];
    char history[CFG_SERVER_HISTORY][CFG_SERVER_CAPACITY + 1];
    char server[CFG_SERVER_CAPACITY + 1];
    settings s = g_settings;
    int spy = cfg_spy;
    // Only the pointer is kept, not the characters of the name.
    const char* track = cfg_track_name;
    saved_state()
    {
        std::memcpy(bindings, control_bindings, sizeof bindings);
        std::memcpy(history, cfg_server_history, sizeof history);
        std::memcpy(server, cfg_server_name.text, sizeof server);
    }
    // Changes nothing in the record, so it can be called again and again: the table test does so
    // before each case. The setup's widgets, such as the bike and the number, are not in the
    // record, and a test that changes them puts them back itself.
    void restore() const
    {
        cfg_laps = laps;
        cfg_minutes = minutes;
        cfg_fov = fov;
        cfg_skill = skill;
        cfg_render_texture = render;
        cfg_use_fbo = fbo;
        cfg_gates[0] = gate;
        std::memcpy(control_bindings, bindings, sizeof bindings);
        std::memcpy(cfg_server_history, history, sizeof history);
        std::memcpy(cfg_server_name.text, server, sizeof server);
        g_settings = s;
        cfg_spy = spy;
        cfg_track_name = track;
    }
};

struct ConfigTest : testing::Test {
    void SetUp() override
    {
        env = fs_fresh_folders("config");
        // As start-up leaves them before reading.
        setup_init_bike_choice();
        // The graphics list belongs to the chosen bike, so the bike choice has to be set up first.
        setup_refresh_bike_graphics();
        setup_apply_stability(int(cfg_stability.value));
    }
    void TearDown() override { saved.restore(); }
    // Replaces the whole config file in the user folder and reads it into the widgets. Keys that
    // the text lacks keep the value they had.
    void read_text(const std::string& text)
    {
        fs_put(env.user + "config", text);
        config_read();
    }
    // Uses EXPECT because ASSERT can't be used in a function that returns a value; after a failed
    // write the caller still gets whatever the file holds.
    std::string written()
    {
        EXPECT_EQ(config_write(), 1);
        return qv_test_read_file(env.user + "config");
    }
    fs_test_env env;
    saved_state saved;
};

// Gives a reference to the live binding, so the checks in the table see it as it is after the file
// was read.
const control_binding& throttle()
{
    return control_bindings[BIND_THROTTLE];
}

TEST_F(ConfigTest, LinesToWidgetStates)
{
    std::string history126(126, 'h'), history130(130, 'H');
    // The key and its = take 12 characters, so exactly CFG_LINE_CHARS characters stand before
    // laps=9. A reader that cut the line there would take the rest for a line of its own and set
    // laps to 9; the case expects 5.
    std::string long_server = "server_name=" + std::string(CFG_LINE_CHARS - 12, 'x') + "laps=9\n";
    // A number is read as far as it goes: 2,5 gives 2 and -2x gives -2. One that can't be read or
    // does not fit leaves the old value, so yres=99999999999 keeps 480. A number that reads but
    // lies out of range is clamped, so laps=70 gives 50.
    struct {
        const char* what;
        std::string file;
        std::function<bool()> holds;
    } cases[] = {
        {"laps 7 with CR LF", "laps=7\r\n", [] { return cfg_laps.value == 7; }},
        {"laps 70 is clamped to 50", "laps=70\n", [] { return cfg_laps.value == 50; }},
        {"a slider takes a fraction", "minutes=2.5\n", [] { return cfg_minutes.value == 2.5; }},
        {"decimal commas are no part of a number", "minutes=2,5\n", [] { return cfg_minutes.value == 2; }},
        {"expert in lower case is no option", "skill=expert\n", [] { return cfg_skill.value == 0; }},
        {"Expert is", "skill=Expert\n", [] { return cfg_skill.value == 2; }},
        {"a gate by option text", "slot00=Robot (4 stroke)\n", [] { return cfg_gates[0].value == 4; }},
        {"(k) binds a key", "throttle_key=(k)up\n",
         [] { return std::strcmp(throttle().key_name, "up") == 0 && !throttle().axis_name; }},
        {"a bare name binds a key", "throttle_key=up\n",
         [] { return std::strcmp(throttle().key_name, "up") == 0 && !throttle().axis_name; }},
        {"a range binds an axis", "throttle_key=(-1.000000,1.000000)joystick-a-x\n",
         [] {
             return !throttle().key_name && std::strcmp(throttle().axis_name, "joystick-a-x") == 0 &&
                    throttle().axis_min == -1 && throttle().axis_max == 1;
         }},
        {"(k) alone binds the empty key name", "throttle_key=(k)\n",
         [] { return throttle().key_name && throttle().key_name[0] == 0 && !throttle().axis_name; }},
        {"leading blanks before a binding", "throttle_key=  (k)m\n",
         [] { return std::strcmp(throttle().key_name, "m") == 0; }},
        {"a history line of 126 characters replaces its entry", "server_name_hist03=" + history126 + "\n",
         [=] { return cfg_server_history[3] == history126; }},
        {"one of 130 is ignored", "server_name_hist03=" + history130 + "\n",
         [] { return cfg_server_history[3][0] == 0; }},
        {"the server text is cut to 127", "server_name=" + history130 + "\n",
         [=] { return cfg_server_name.text == history130.substr(0, 127); }},
        {"use_fbo No after render_texture", "render_texture=Shaders/Direct\nuse_fbo=No\n",
         [] { return cfg_render_texture.value == CFG_RENDER_HARDWARE_COPY; }},
        {"use_fbo Yes", "use_fbo=Yes\n", [] { return cfg_render_texture.value == CFG_RENDER_HARDWARE_DIRECT; }},
        {"a later render_texture wins", "use_fbo=No\nrender_texture=Shaders/Copy\n",
         [] { return cfg_render_texture.value == CFG_RENDER_SHADERS_COPY; }},
        {"unknown keys change nothing", "colour=red\nground_texture_distance=3\nLaps=9\n",
         [] { return cfg_laps.value == 5; }},
        {"a line without = is skipped", "laps 7\nspy=1\n", [] { return cfg_laps.value == 5 && cfg_spy == 1; }},
        {"integers", "xres=800\nyres=-2x\n", [] { return g_settings.xres == 800 && g_settings.yres == -2; }},
        {"an integer that does not read", "xres=wide\nyres=99999999999\n",
         [] { return g_settings.xres == 640 && g_settings.yres == 480; }},
        {"nan, inf and overflow are no numbers", "laps=nan\nminutes=inf\nfov=1e999\n",
         [] { return cfg_laps.value == 5 && cfg_minutes.value == 0 && cfg_fov.value == 110; }},
        {"an axis range that does not read keeps the binding", "throttle_key=(nan,1)joystick-a-x\n",
         [] { return std::strcmp(throttle().key_name, "x") == 0 && !throttle().axis_name; }},
        {"an axis range beyond a float keeps the binding", "throttle_key=(-1e300,1)joystick-a-x\n",
         [] { return std::strcmp(throttle().key_name, "x") == 0; }},
        {"a line too long for the reader is dropped whole", long_server,
         [] { return cfg_laps.value == 5 && std::strcmp(cfg_server_name.text, "localhost") == 0; }},
        {"the line after a long one is read", long_server + "laps=8\n", [] { return cfg_laps.value == 8; }},
        {"message_lines within the message ring", "message_lines=5000\n",
         [] { return g_settings.message_lines == 1000; }},
        {"message_lines not below 0", "message_lines=-3\n", [] { return g_settings.message_lines == 0; }},
        {"the track name", "track=dunes\n", [] { return std::strcmp(cfg_track_name, "dunes") == 0; }},
        {"setup keys go to the setup", "number=12345\n", [] { return std::strcmp(cfg_number.text, "123") == 0; }},
    };
    for (const auto& c : cases) {
        // The cases share the global widgets, and many expect an untouched default such as laps 5
        // or the throttle key x, so nothing may be left over from the case before.
        saved.restore();
        read_text(c.file);
        EXPECT_TRUE(c.holds()) << c.what;
    }
    // The last case cut the number to 123, and restore does not cover it.
    std::strcpy(cfg_number.text, "999");
}

TEST_F(ConfigTest, NumbersIgnoreTheLocale)
{
    // A locale with decimal commas changes nothing: the file is C.
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    // The string that setlocale returns may be overwritten by the next call, so the name is copied
    // before the locale changes.
    std::string old = had ? had : "C";
    // The second locale is tried only when the first is not installed. With neither, the test
    // still runs in the locale it had, and the failure message says so.
    bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    // Under a decimal comma, a reader that followed the locale would stop at the point and give 2.
    read_text("minutes=2.5\n");
    EXPECT_EQ(cfg_minutes.value, 2.5);
    std::string text = written();
    // The locale belongs to the whole process, so it is put back as soon as the text is written.
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_NE(text.find("\nminutes=2.500000\n"), std::string::npos)
        << (comma ? "with" : "without") << " a comma locale";
}

TEST_F(ConfigTest, MissingFileLeavesDefaults)
{
    // SetUp made fresh folders and no config was put there, so the read finds nothing to apply.
    config_read();
    EXPECT_EQ(cfg_laps.value, 5);
    EXPECT_STREQ(cfg_server_name.text, CFG_DEFAULT_SERVER);
}

TEST_F(ConfigTest, WrittenReadAndWrittenAgainIsTheSame)
{
    std::string first = written();
    ASSERT_FALSE(first.empty());
    read_text(first);
    EXPECT_EQ(written(), first);

    // The order of the table: a few keys and their neighbours.
    auto at = [&](const char* line) { return first.find(line); };
    // A search backwards limited to position 0 matches only at the start, so these six keys must
    // open the file.
    EXPECT_EQ(first.rfind("xres=640\nyres=480\ndraw_fps=0\ndraw_time=0\ndraw_ping=1\nspy=0\n", 0), 0u);
    EXPECT_LT(at("\nlaps=5.000000\nslot00=Empty\n"), at("\nslot17=Robot\nslot18=Robot\nslot19=Human\n"));
    // The setup's block sits whole inside the configuration, from bike to rider_mass_distribution,
    // between time_trial_abort and video_mode.
    EXPECT_LT(at("\nslot39=Empty\nghost_fade_distance=10.000000\ntime_trial_abort=Yes\nbike=450sxf(2013)\n"),
              at("\nrider_mass_distribution=0.330000\nvideo_mode="));
    EXPECT_LT(at("\nserver_name=localhost\nserver_name_hist00=\n"), at("\nserver_name_hist15=\nground_detail="));
    EXPECT_LT(at("\nmessage_lines=5\nthrottle_key=(k)x\nfront_brake_key=(k)c\n"), at("\nscreenshot_key=(k)s\n"));
    std::string last = "\nscreenshot_key=(k)s\n";
    EXPECT_EQ(first.substr(first.size() - last.size()), last) << "the bindings close the file";
    // In the file this is a single backslash: the key's name is written as it is, with no
    // escaping.
    EXPECT_NE(at("\nrewind_key=(k)\\\n"), std::string::npos);
    // use_fbo is still read, but what it stands for is written as render_texture.
    EXPECT_EQ(at("use_fbo"), std::string::npos);
}

TEST_F(ConfigTest, APlayersEditsAreKeptAndClamped)
{
    std::string text = written();
    // The search texts include the line breaks on both sides, so only a whole line matches. The
    // ASSERT leaves just the lambda, which is enough to keep replace from throwing on a position
    // that was not found.
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    replace("\nlaps=5.000000\n", "\nlaps=12\n");
    replace("\nslot00=Empty\n", "\nslot00=Robot (2 stroke)\n");
    replace("\nthrottle_key=(k)x\n", "\nthrottle_key=(-0.5,1)joystick-a-y\n");
    replace("\nbike=450sxf(2013)\n", "\nbike=kx250f\n");
    replace("\nfov=110.000000\n", "\nfov=500\n");
    read_text(text);
    std::string again = written();
    // The file comes back in its written form: 12 as 12.000000, the short bike name in full, and
    // fov 500 as its limit of 170.
    for (const char* line :
         {"\nlaps=12.000000\n", "\nslot00=Robot (2 stroke)\n", "\nthrottle_key=(-0.500000,1.000000)joystick-a-y\n",
          "\nbike=kx250f(2008)\n", "\nfov=170.000000\n"})
        EXPECT_NE(again.find(line), std::string::npos) << line;
    // The bike is not part of saved_state, so the change to kx250f is undone here.
    ui_choice_set_by_name(&cfg_bike, "450sxf(2013)");
}

TEST_F(ConfigTest, AFailedWriteKeepsTheOldFileAndIsReported)
{
    std::string old = written();
    // Makes the new text differ from the old, otherwise the comparison with the old file could not
    // tell a kept file from a rewritten one.
    cfg_laps.value = 9;
    // Marks the place in the message ring, so that only messages from here on are compared.
    int mark = msg_ring.next;
    testing::internal::CaptureStderr();
    int result;
    {
        // The inner block holds just the write, so the limit of 200, less than the whole
        // configuration needs, is gone before the files are looked at.
        file_size_limit full(200);
        result = config_write();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qv_test_read_file(env.user + "config"), old);
    const std::string where = "Can't write \"config\" in the user folder (" + env.user + "): File too large";
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{where, "Can't write the configuration \"@config\": the old one stays\n"}));
    // Only the first message goes to stderr as well; the second one is in the ring alone.
    EXPECT_EQ(err, where + "\n") << "the last frame is gone when the configuration is written";
    // A write that breaks off must not leave its temporary file behind.
    for (const auto& entry : std::filesystem::directory_iterator(env.user))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// With the user folder read-only the configuration is not written at all:
// never into the data folder, where it would shadow the shipped one.
TEST_F(ConfigTest, AReadOnlyUserFolderKeepsTheDataFolderAsItIs)
{
    // A configuration in the data folder gives a wrong fallback something to overwrite, which the
    // comparison of its text would show.
    fs_put(env.data + "config", "laps=3\n");
    const std::vector<std::string> shipped = fs_files_below(env.data);
    int mark = msg_ring.next;
    testing::internal::CaptureStderr();
    // Declared outside the block so that the result outlives the read-only state, which ends
    // before the folders are checked.
    int result;
    {
        fs_read_only_folder read_only(env.user);
        result = config_write();
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(fs_files_below(env.data), shipped);
    EXPECT_EQ(qv_test_read_file(env.data + "config"), "laps=3\n");
    EXPECT_FALSE(std::filesystem::exists(env.user + "config"));
    const std::string where = "Can't write \"config\" in the user folder (" + env.user + "): Permission denied";
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{where, "Can't write the configuration \"@config\"\n"}));
    EXPECT_EQ(err, where + "\n");
}

}  // namespace
