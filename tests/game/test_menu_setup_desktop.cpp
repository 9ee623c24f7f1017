// The bike setup screens played whole: the real program on the test
// display, a race recorded from New Race, then, over the running race, the
// Bike Setup screen reached with the keyboard and the softest fork set on
// Suspension and Gearing with pointer clicks. The rider standing at the gate
// sinks deeper into its fork from then on, as its recorded frames show; a
// picture of each setup screen is saved on the way
// (pictures/menu_setup_*.png).
#include "game_desktop.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

const char RACE_STARTED[] = "MB texture memory used\n";
const int FRAME_BYTES = 39;
// The fork's slider position in a frame (its low bit is a flag).
const int FORK_BYTE = 19;

// Centres of rows in panel units (x to the right, y downward), from the
// common start: Back spans 2.125 to 3.125 down, rows follow 1.375 apart.
const float BUTTON_X = 7.5f;
float button_row_y(int row)
{
    return 2.625f + 1.375f * row;
}
// Suspension and Gearing: row 1 is 2.875 below Back; its bars start just
// right of the middle of the 41.99667-unit row.
const float SUSPENSION_BAR_START = 41.99667f / 2 + 0.125f;
float suspension_row_y(int row)
{
    return 2.625f + 2.875f + 1.375f * (row - 1);
}

// A recorded demo: its header's rider count and the rows after the header.
struct recorded {
    int riders = 0;
    size_t header = 0;
    std::string bytes;

    size_t rows() const { return riders > 0 ? (bytes.size() - header) / (size_t(riders) * FRAME_BYTES) : 0; }
    // The byte of rider 0's frame in a row.
    int frame_byte(size_t row, int offset) const
    {
        return static_cast<unsigned char>(bytes[header + row * size_t(riders) * FRAME_BYTES + size_t(offset)]);
    }
    // Rider 0's fork position averaged over rows first..last - 1 (the low
    // bit dropped).
    double fork(size_t first, size_t last) const
    {
        double sum = 0;
        for (size_t r = first; r < last; r++)
            sum += frame_byte(r, FORK_BYTE) >> 1;
        return last > first ? sum / double(last - first) : 0;
    }
};

// The header is a first line "QV05 riders duration laps start", the track
// folder, and two lines per rider.
bool read_demo(const std::string& bytes, recorded* out)
{
    int version = 0, riders = 0, duration = 0, laps = 0, start = 0;
    if (std::sscanf(bytes.c_str(), "QV%d %d %d %d %d", &version, &riders, &duration, &laps, &start) != 5 ||
        riders < 1)
        return false;
    size_t at = 0;
    for (int line = 0; line < 2 + 2 * riders; line++) {
        at = bytes.find('\n', at);
        if (at == std::string::npos)
            return false;
        at++;
    }
    out->riders = riders;
    out->header = at;
    out->bytes = bytes;
    return true;
}

// Waits until the recording holds that many rows; false after the time.
bool wait_rows(game_desktop& g, size_t rows, int ms)
{
    int64_t until = truv_clock_ms() + ms;
    for (;;) {
        recorded r;
        if (read_demo(g.recording(), &r) && r.rows() >= rows)
            return true;
        if (truv_clock_ms() > until || !g.running())
            return false;
        g.pause_ms(100);
    }
}

// The configuration of the run: one player at the first gate, no robots,
// the race recorded.
std::string one_player_recorded()
{
    std::string c = "record=Yes\ntrack=starter\nslot00=Human\n";
    char line[32];
    for (int i = 1; i < 40; i++) {
        std::snprintf(line, sizeof line, "slot%02d=Empty\n", i);
        c += line;
    }
    return c;
}

class MenuSetupDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!game_desktop_available())
            GTEST_SKIP() << "needs an X display, xdotool, xwd and netpbm (scripts/setup.sh)";
    }
};

TEST_F(MenuSetupDesktop, ASofterForkSetOverTheRaceReachesTheRider)
{
    game_desktop g("menu_setup");
    g.write_config(one_player_recorded());
    ASSERT_TRUE(g.start());
    ASSERT_TRUE(g.keys({"Return", "Down", "Return"}));
    ASSERT_TRUE(g.wait_log(RACE_STARTED, 60000)) << g.diagnostics();
    // Three seconds of race: the rider has settled at the gate.
    ASSERT_TRUE(wait_rows(g, 3 * 128, 120000)) << g.diagnostics();

    // Esc brings the main menu over the race, which then stands still;
    // Bike Setup is its sixth row.
    ASSERT_TRUE(g.key("Escape"));
    ASSERT_TRUE(g.keys({"Down", "Down", "Down", "Down", "Down", "Return"}));
    g.pause_ms(500);
    recorded before;
    ASSERT_TRUE(read_demo(g.recording(), &before));
    ASSERT_EQ(before.riders, 1) << "the player alone is recorded";
    const game_picture bike_setup = g.picture("bike_setup");
    ASSERT_FALSE(bike_setup.empty());

    // Advanced Stability Setup and back, by the pointer.
    ASSERT_TRUE(g.click_panel(32, BUTTON_X, button_row_y(2)));
    const game_picture stability = g.picture("stability");
    EXPECT_GT(bike_setup.differing_pixels(stability), long(g.width) * g.height / 20) << "a screen of its own";
    ASSERT_TRUE(g.click_panel(32, BUTTON_X, button_row_y(0)));

    // Suspension and Gearing: a click just left of the Fork Spring Rate and
    // Fork Preload bars takes each to its softest.
    ASSERT_TRUE(g.click_panel(32, BUTTON_X, button_row_y(1)));
    const game_picture suspension_before = g.picture("suspension");
    EXPECT_GT(bike_setup.differing_pixels(suspension_before), long(g.width) * g.height / 20);
    const float left_of_bar = SUSPENSION_BAR_START - 0.25f;
    ASSERT_TRUE(g.click_panel(32, left_of_bar, suspension_row_y(3)));
    ASSERT_TRUE(g.click_panel(32, left_of_bar, suspension_row_y(4)));
    const game_picture suspension_after = g.picture("suspension_softest_fork");
    EXPECT_GT(suspension_before.differing_pixels(suspension_after), 200) << "the two bars and their figures moved";

    recorded paused;
    ASSERT_TRUE(read_demo(g.recording(), &paused));
    EXPECT_EQ(paused.rows(), before.rows()) << "the race stood still under the menu";

    // Back to the race; two more seconds of it.
    ASSERT_TRUE(g.key("Escape"));
    ASSERT_TRUE(wait_rows(g, paused.rows() + 2 * 128, 120000)) << g.diagnostics();
    g.picture("race_after");
    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();

    recorded after;
    ASSERT_TRUE(read_demo(g.user_file("demos/default.qvdemo"), &after));
    const size_t change = paused.rows();
    ASSERT_GT(after.rows(), change + 256);
    // The second before the menu, against the last second.
    const double stiff = after.fork(change - 128, change);
    const double soft = after.fork(after.rows() - 128, after.rows());
    EXPECT_LT(soft, stiff - 2) << "the fork sank deeper: " << stiff << " before the change, " << soft << " after";

    // The widgets kept the change for the next run.
    const std::string config = g.user_file("config");
    EXPECT_NE(config.find("\nfork_spring_rate_adjustment=0.000000\n"), std::string::npos) << config;
    EXPECT_NE(config.find("\nfork_preload_adjustment=0.000000\n"), std::string::npos) << config;
}

}  // namespace
