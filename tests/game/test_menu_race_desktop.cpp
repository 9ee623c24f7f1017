// The race menus played whole, the way a player does: the real program on
// the test display, real keys and pointer clicks, a picture of every screen
// passed on the way (pictures/menu_race_*.png). A race from New Race with the
// keyboard, a time trial with the mouse alone, and a demo recorded in one
// run and played back from Playback Race in the next.
#include "game_desktop.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

// The log line of every race start, once the riders are on the track.
const char RACE_STARTED[] = "MB texture memory used\n";

// Main menu rows: a panel started 4.5 units down, rows 1.375 apart, 15 wide;
// the centre of row n.
const float MAIN_ROW_X = 7.5f;
float main_row_y(int row)
{
    return 4.0f + 1.375f * row;
}

// A screen with the common start: row 0 (Back) at 2.125 to 3.125 units down,
// the Start button one row step below it.
const float START_ROW_Y = 4.0f;

// Most of the window changed between the two pictures: the screen really
// moved on.
void expect_changed(const game_picture& before, const game_picture& after, const char* what)
{
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    EXPECT_GT(before.differing_pixels(after), long(after.width) * after.height / 20) << what;
}

// A race seen from its rider is not the grey of a menu: some pixel of the
// lower half has a strong colour.
bool has_scenery(const game_picture& p)
{
    for (int y = p.height / 2; y < p.height; y += 4)
        for (int x = 0; x < p.width; x += 4) {
            const unsigned char* c = p.at(x, y);
            int lo = std::min({c[0], c[1], c[2]}), hi = std::max({c[0], c[1], c[2]});
            if (hi - lo > 40)
                return true;
        }
    return false;
}

class MenuRaceDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!game_desktop_available())
            GTEST_SKIP() << "needs an X display, xdotool, xwd and netpbm (scripts/setup.sh)";
    }
};

TEST_F(MenuRaceDesktop, NewRaceStartsARaceFromTheKeyboard)
{
    game_desktop g("menu_race_new_race");
    ASSERT_TRUE(g.start());
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    game_picture menu = g.picture("main_menu");
    // The focused row's box shows over the title screen: light grey past
    // the end of "New Race", near the row's right end.
    ASSERT_FALSE(menu.empty());
    int bx, by;
    game_panel_point(menu.width, menu.height, 32, 14.0f, main_row_y(0), &bx, &by);
    const unsigned char* box = menu.at(bx, by);
    EXPECT_GT(std::min({box[0], box[1], box[2]}), 170) << "the focus box at " << bx << "," << by;
    EXPECT_LT(std::max({box[0], box[1], box[2]}) - std::min({box[0], box[1], box[2]}), 40);

    ASSERT_TRUE(g.key("Return"));
    game_picture new_race = g.wait_changed(menu, "new_race", 20);
    expect_changed(menu, new_race, "New Race opened over the main menu");
    EXPECT_EQ(g.log_count(RACE_STARTED), 0) << "no race before Start";

    ASSERT_TRUE(g.keys({"Down", "Return"}));
    ASSERT_TRUE(g.wait_log(RACE_STARTED, 60000)) << g.diagnostics();
    game_picture race = g.wait_picture("race", has_scenery, 60000);
    expect_changed(new_race, race, "the menu closed on the race");
    EXPECT_TRUE(has_scenery(race));

    // Esc brings the main menu back over the race, and closes it again.
    ASSERT_TRUE(g.key("Escape"));
    game_picture over = g.wait_changed(race, "main_menu_over_race", 20);
    ASSERT_TRUE(g.key("Escape"));

    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
    EXPECT_EQ(g.log_count(RACE_STARTED), 1) << g.diagnostics();
}

TEST_F(MenuRaceDesktop, TimeTrialStartsWithTheMouseAlone)
{
    game_desktop g("menu_race_time_trial");
    ASSERT_TRUE(g.start());
    game_picture menu = g.picture("main_menu");

    // The pointer goes to the row and clicks at once: the row under it takes
    // the click.
    ASSERT_TRUE(g.click_panel(32, MAIN_ROW_X, main_row_y(3)));
    game_picture trial = g.wait_changed(menu, "time_trial", 20);
    expect_changed(menu, trial, "Time Trial opened");
    EXPECT_EQ(g.log_count(RACE_STARTED), 0);

    ASSERT_TRUE(g.click_panel(32, MAIN_ROW_X, START_ROW_Y));
    ASSERT_TRUE(g.wait_log(RACE_STARTED, 60000)) << g.diagnostics();
    game_picture race = g.wait_picture("race", has_scenery, 60000);
    expect_changed(trial, race, "the menu closed on the time trial");
    EXPECT_TRUE(has_scenery(race));

    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
}

// Recording writes "@demos/default.qvdemo"; the next run lists it in
// Playback Race, and picking it plays it.
TEST_F(MenuRaceDesktop, ARecordedDemoPlaysBackFromPlaybackRace)
{
    game_desktop rec("menu_race_record");
    rec.write_config("record=Yes\n");
    ASSERT_TRUE(rec.start());
    game_picture rec_menu = rec.picture("main_menu");
    // New Race first: a key in the frame that opens it would be dropped.
    ASSERT_TRUE(rec.key("Return"));
    rec.wait_changed(rec_menu, "new_race", 20);
    ASSERT_TRUE(rec.keys({"Down", "Return"}));
    ASSERT_TRUE(rec.wait_log(RACE_STARTED, 60000)) << rec.diagnostics();
    rec.wait_picture("recording", has_scenery, 60000);
    // Some seconds of the race in the demo.
    rec.pause_ms(4000);
    EXPECT_NE(rec.stop(), -1);
    EXPECT_TRUE(rec.ended_well()) << rec.diagnostics();
    std::string demo = rec.user_file("demos/default.qvdemo");
    ASSERT_GT(demo.size(), 1000u) << "the recorded race";

    // The same user folder for the playback run, without recording.
    game_desktop play("menu_race_playback");
    std::filesystem::create_directories(play.user + "/demos");
    qv_test_write_file(play.user + "/demos/default.qvdemo", demo);
    ASSERT_TRUE(play.start());
    game_picture menu = play.picture("main_menu");
    ASSERT_TRUE(play.keys({"Down", "Return"}));
    game_picture list = play.wait_changed(menu, "playback_race", 20);
    expect_changed(menu, list, "Playback Race opened");

    // Row 3 is the first demo of the list: the only one.
    ASSERT_TRUE(play.keys({"Down", "Down", "Down"}));
    play.picture("playback_race_demo_focused");
    ASSERT_TRUE(play.key("Return"));
    ASSERT_TRUE(play.wait_log(RACE_STARTED, 60000)) << play.diagnostics();
    game_picture shown = play.wait_picture("playing", has_scenery, 60000);
    expect_changed(list, shown, "the demo plays");
    EXPECT_TRUE(has_scenery(shown));
    EXPECT_NE(play.stop(), -1);
    EXPECT_TRUE(play.ended_well()) << play.diagnostics();
    // Playing back records nothing over the file it played.
    EXPECT_EQ(play.user_file("demos/default.qvdemo"), demo);
}

// A test program that dies without its destructors (a crash, or killed by
// its time limit) takes its game with it, so no game is left holding the
// display for the tests after it.
TEST_F(MenuRaceDesktop, AGameEndsWithTheTestThatStartedIt)
{
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    pid_t helper = fork();
    ASSERT_GE(helper, 0);
    if (helper == 0) {
        close(pipe_fds[0]);
        game_desktop* g = new game_desktop("menu_race_orphan");
        pid_t game = g->start() ? g->pid : 0;
        ssize_t n = write(pipe_fds[1], &game, sizeof game);
        (void)n;
        _exit(0);  // no destructor runs
    }
    close(pipe_fds[1]);
    pid_t game = 0;
    ssize_t n = read(pipe_fds[0], &game, sizeof game);
    close(pipe_fds[0]);
    int status = 0;
    waitpid(helper, &status, 0);
    ASSERT_EQ(n, ssize_t(sizeof game));
    ASSERT_GT(game, 0) << "the helper's game did not start";
    bool gone = false;
    for (int i = 0; i < 600 && !gone; i++) {
        // Ended, even when nobody has reaped it yet.
        std::string stat = qv_test_read_file("/proc/" + std::to_string(game) + "/stat");
        size_t paren = stat.rfind(')');
        gone = kill(game, 0) != 0 || paren == std::string::npos ||
               (paren + 2 < stat.size() && stat[paren + 2] == 'Z');
        if (!gone)
            usleep(50000);
    }
    if (!gone)
        kill(game, SIGKILL);
    EXPECT_TRUE(gone) << "the game outlived the test that started it";
}

}  // namespace
