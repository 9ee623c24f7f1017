// The smaller screens played whole, the way a player does: the real
// program on the test display, real keys and pointer clicks, a picture of
// every screen on the way (pictures/menu_options_*.png). A binding learnt
// from a key and another started by a click and cancelled with Esc, a
// connection to the tests' race server made from Multiplayer (with its
// riders table) and left again, the console opened with the Chat key and
// given commands, and the program ended from the quit screen.
//
// A joystick held over while a binding starts is left out of it: the host
// layer's test joystick lives inside one process, so that case is tested
// against the host layer directly (test_menu_options), not here.
#include "game_desktop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace {

// Main menu rows: the centre of row n, 15 units wide.
const float MAIN_ROW_X = 7.5f;
float main_row_y(int row)
{
    return 4.0f + 1.375f * row;
}
const int MAIN_MULTIPLAYER = 4, MAIN_CONTROLS = 7, MAIN_QUIT = 8;

// Controls rows 1..20 below Back, 1.875 and then 1.375 apart; the value
// box lies right of the quarter split of 42 units.
float controls_row_y(int row)
{
    return 4.5f + 1.375f * float(row - 1);
}
const float CONTROLS_VALUE_X = 25.0f;

void expect_changed(const game_picture& before, const game_picture& after, const char* what, long parts = 50)
{
    ASSERT_FALSE(before.empty()) << what;
    ASSERT_FALSE(after.empty()) << what;
    EXPECT_GT(before.differing_pixels(after), long(after.width) * after.height / parts) << what;
}

void expect_same(const game_picture& before, const game_picture& after, const char* what)
{
    ASSERT_FALSE(before.empty()) << what;
    ASSERT_FALSE(after.empty()) << what;
    EXPECT_LT(before.differing_pixels(after), long(after.width) * after.height / 500) << what;
}

// Pixels that differ between the pictures inside a panel rectangle (panel
// units from the top-left corner of a 32-unit panel, y downward).
long changed_in(const game_picture& a, const game_picture& b, float x0, float y0, float x1, float y1)
{
    if (a.empty() || b.empty() || a.width != b.width || a.height != b.height)
        return -1;
    int px0, py0, px1, py1;
    game_panel_point(a.width, a.height, 32, x0, y0, &px0, &py0);
    game_panel_point(a.width, a.height, 32, x1, y1, &px1, &py1);
    long n = 0;
    for (int y = std::max(py0, 0); y < std::min(py1, a.height); y++)
        for (int x = std::max(px0, 0); x < std::min(px1, a.width); x++)
            for (int c = 0; c < 3; c++)
                if (std::abs(int(a.at(x, y)[c]) - int(b.at(x, y)[c])) > 8) {
                    n++;
                    break;
                }
    return n;
}

// Pixels of a panel rectangle that are white in every channel.
long white_in(const game_picture& a, float x0, float y0, float x1, float y1)
{
    if (a.empty())
        return -1;
    int px0, py0, px1, py1;
    game_panel_point(a.width, a.height, 32, x0, y0, &px0, &py0);
    game_panel_point(a.width, a.height, 32, x1, y1, &px1, &py1);
    long n = 0;
    for (int y = std::max(py0, 0); y < std::min(py1, a.height); y++)
        for (int x = std::max(px0, 0); x < std::min(px1, a.width); x++) {
            const unsigned char* c = a.at(x, y);
            n += c[0] >= 245 && c[1] >= 245 && c[2] >= 245;
        }
    return n;
}

// The "key=value" line of a configuration text, "" when absent.
std::string config_value(const std::string& config, const std::string& key)
{
    size_t at = ("\n" + config).find("\n" + key + "=");
    if (at == std::string::npos)
        return "";
    size_t start = at + key.size() + 1;
    size_t end = config.find('\n', start);
    return config.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The tests' race server as its own program on a port the system picks.
struct server_process {
    pid_t pid = 0;
    std::string out;
    std::string host;  // "127.0.0.1:N" once it listens

    bool start(const std::string& dir, const std::vector<std::string>& options)
    {
        out = dir + "/race_server.txt";
        std::vector<std::string> words = {std::string(QV_BIN_DIR) + "/race_server", "--seconds", "240"};
        words.insert(words.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int r = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&files);
        if (r != 0) {
            pid = 0;
            return false;
        }
        int64_t until = truv_clock_ms() + 10000;
        while (truv_clock_ms() < until) {
            std::string text = qv_test_read_file(out);
            const std::string lead = "listening on ";
            size_t at = text.find(lead);
            size_t end = at == std::string::npos ? at : text.find('\n', at);
            if (end != std::string::npos) {
                host = text.substr(at + lead.size(), end - at - lead.size());
                return true;
            }
            usleep(20000);
        }
        return false;
    }
    ~server_process()
    {
        if (pid) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

class MenuOptionsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!game_desktop_available())
            GTEST_SKIP() << "needs an X display, xdotool, xwd and netpbm (scripts/setup.sh)";
    }
};

TEST_F(MenuOptionsDesktop, ControlsLearnAKeyAndEscCancelsABinding)
{
    game_desktop g("menu_options_controls");
    ASSERT_TRUE(g.start());
    game_picture menu = g.picture("main_menu");
    ASSERT_TRUE(g.key("Down", MAIN_CONTROLS));
    ASSERT_TRUE(g.key("Return"));
    game_picture controls = g.picture("controls");
    expect_changed(menu, controls, "Customize Controls opened");

    // Row 1 is Throttle: Enter starts learning it, the next key becomes it.
    ASSERT_TRUE(g.keys({"Down", "Return"}));
    game_picture learning = g.picture("controls_press_a_key");
    expect_changed(controls, learning, "the row shows <<PRESS A KEY>>", 2000);
    ASSERT_TRUE(g.key("k"));
    game_picture learnt = g.picture("controls_learnt");
    expect_changed(learning, learnt, "the row shows the new key", 2000);

    // A click on the Front Brake row starts it; Esc cancels the binding and
    // leaves the screen shown.
    ASSERT_TRUE(g.click_panel(32, CONTROLS_VALUE_X, controls_row_y(2)));
    game_picture clicked = g.picture("controls_clicked");
    expect_changed(learnt, clicked, "the clicked row waits for a key", 2000);
    ASSERT_TRUE(g.key("Escape"));
    game_picture cancelled = g.picture("controls_cancelled");
    expect_changed(clicked, cancelled, "the binding was cancelled", 2000);
    // Only the focus and the pointer differ from before the click.
    EXPECT_LT(learnt.differing_pixels(cancelled), long(learnt.width) * learnt.height / 10);

    ASSERT_TRUE(g.key("Escape"));
    game_picture closed = g.picture("controls_closed");
    expect_changed(cancelled, closed, "Esc closed the menu");
    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
    const std::string config = g.user_file("config");
    EXPECT_EQ(config_value(config, "throttle_key"), "(k)K") << config;
    EXPECT_EQ(config_value(config, "front_brake_key"), "(k)c") << "cancelled, the old key stays\n" << config;
}

TEST_F(MenuOptionsDesktop, MultiplayerConnectsToTheRaceServerAndLeaves)
{
    // The server checks the track's digest: the game says it when it loads
    // the starter track.
    std::string digest;
    {
        game_desktop probe("menu_options_digest");
        ASSERT_TRUE(probe.start({"--track", "starter"}));
        ASSERT_TRUE(probe.wait_log("Track digest ", 60000)) << probe.diagnostics();
        std::string log = probe.log_text();
        size_t at = log.find("Track digest ") + 13;
        digest = log.substr(at, 40);
        EXPECT_NE(probe.stop(), -1);
    }
    ASSERT_EQ(digest.size(), 40u);

    game_desktop g("menu_options_multiplayer");
    server_process server;
    ASSERT_TRUE(server.start(g.root, {"--track", "starter", "--digest", digest})) << qv_test_read_file(server.out);
    g.write_config("server_name=" + server.host + "\n");
    ASSERT_TRUE(g.start());
    game_picture menu = g.picture("main_menu");
    ASSERT_TRUE(g.click_panel(32, MAIN_ROW_X, main_row_y(MAIN_MULTIPLAYER)));
    game_picture offline = g.picture("multiplayer");
    expect_changed(menu, offline, "Multiplayer opened");

    // Connect: the menu closes and the client walks to the race.
    ASSERT_TRUE(g.keys({"Down", "Return"}));
    ASSERT_TRUE(g.wait_log("Contacting server\n", 20000)) << g.diagnostics();
    ASSERT_TRUE(g.wait_log("Sending track acknowledgment\n", 20000)) << g.diagnostics();
    g.pause_ms(5000);
    g.picture("online_race");

    // Back in Multiplayer (by keys: the pointer has not moved since it
    // chose the screen, so it focuses nothing) the button says Disconnect
    // and the riders of the race are listed below the Server field.
    ASSERT_TRUE(g.key("Escape"));
    ASSERT_TRUE(g.key("Down", MAIN_MULTIPLAYER));
    ASSERT_TRUE(g.key("Return"));
    g.pause_ms(500);
    game_picture online = g.picture("multiplayer_online");
    EXPECT_GT(changed_in(offline, online, 0, 3.5f, 15, 4.5f), 50) << "Connect became Disconnect";
    // Under the dimmed backdrop only text is white: the table's header and
    // its two riders (the player and the server's ghost).
    EXPECT_LT(white_in(offline, 0.5f, 10.1f, 39.5f, 13.1f), 20) << "no table offline";
    EXPECT_GT(white_in(online, 0.5f, 10.1f, 39.5f, 11.1f), 100) << "the header";
    EXPECT_GT(white_in(online, 0.5f, 11.1f, 39.5f, 12.1f), 25) << "the first rider";
    EXPECT_GT(white_in(online, 0.5f, 12.1f, 39.5f, 13.1f), 25) << "the second rider";

    // Disconnect: the client says goodbye until the server answers; the
    // screen stays and the button says Connect again.
    ASSERT_TRUE(g.keys({"Down", "Return"}));
    g.pause_ms(3000);
    game_picture left = g.picture("multiplayer_disconnected");
    EXPECT_GT(changed_in(online, left, 0, 3.5f, 15, 4.5f), 50) << "Disconnect became Connect";
    EXPECT_LT(white_in(left, 0.5f, 10.1f, 39.5f, 13.1f), 20) << "no table offline";
    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
    const std::string log = g.log_text();
    EXPECT_NE(log.find("Disconnecting\n"), std::string::npos) << g.diagnostics();
    EXPECT_EQ(log.find("does not match server's track"), std::string::npos) << g.diagnostics();
    const std::string config = g.user_file("config");
    EXPECT_EQ(config_value(config, "server_name_hist00"), server.host) << config;
}

TEST_F(MenuOptionsDesktop, ConsoleOpensWithTheChatKeyAndRunsCommands)
{
    game_desktop g("menu_options_console");
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.key("Escape"));
    game_picture none = g.picture("no_menu");
    ASSERT_TRUE(g.key("t"));
    game_picture console = g.picture("console");
    expect_changed(none, console, "the console opened");

    // The key that opened it typed nothing: the line holds only what
    // follows.
    ASSERT_TRUE(g.type("/writesetup e2e"));
    ASSERT_TRUE(g.key("Return"));
    ASSERT_TRUE(g.wait_file(g.user + "/setups/e2e", 5000)) << g.diagnostics();
    EXPECT_NE(g.user_file("setups/e2e").find("stability="), std::string::npos);
    ASSERT_TRUE(g.wait_log("Setup written", 5000)) << g.diagnostics();

    ASSERT_TRUE(g.type("/togglefps"));
    ASSERT_TRUE(g.key("Return"));
    ASSERT_TRUE(g.wait_log("FPS display ON", 5000)) << g.diagnostics();
    game_picture answered = g.picture("console_answered");
    expect_changed(console, answered, "the console shows the answers", 2000);

    // Up brings the last line back; a line that is no command stays.
    ASSERT_TRUE(g.key("Up"));
    game_picture browsed = g.picture("console_history");
    expect_changed(answered, browsed, "the earlier line is back in the input", 5000);
    ASSERT_TRUE(g.type("x"));
    ASSERT_TRUE(g.key("Return"));
    g.picture("console_refused");

    ASSERT_TRUE(g.key("Prior", 10));
    game_picture scrolled = g.picture("console_scrolled");
    expect_changed(browsed, scrolled, "scrolled back with the row of carets", 5000);

    ASSERT_TRUE(g.key("Escape"));
    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
    EXPECT_EQ(config_value(g.user_file("config"), "draw_fps"), "1");
    EXPECT_EQ(g.log_count("FPS display ON"), 1) << "the refused line ran nothing";
}

TEST_F(MenuOptionsDesktop, QuitScreenEndsTheProgram)
{
    game_desktop g("menu_options_quit");
    ASSERT_TRUE(g.start());
    game_picture menu = g.picture("main_menu");
    ASSERT_TRUE(g.key("Down", MAIN_QUIT));
    ASSERT_TRUE(g.key("Return"));
    game_picture quit = g.picture("quit");
    expect_changed(menu, quit, "the quit screen", 200);

    // Esc keeps playing: no menu.
    ASSERT_TRUE(g.key("Escape"));
    game_picture kept = g.picture("quit_kept_playing");
    expect_changed(quit, kept, "Esc left the quit screen", 200);
    EXPECT_TRUE(g.running());

    // Back to it with the mouse, then any key ends the program.
    ASSERT_TRUE(g.key("Escape"));
    ASSERT_TRUE(g.click_panel(32, MAIN_ROW_X, main_row_y(MAIN_QUIT)));
    game_picture again = g.picture("quit_again");
    expect_same(quit, again, "the same quit screen");
    ASSERT_TRUE(g.key("q"));
    EXPECT_NE(g.wait_exit(30000), -1) << g.diagnostics();
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
}

}  // namespace
