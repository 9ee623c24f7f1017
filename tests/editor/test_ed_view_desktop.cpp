// The editor's view in the real program, reached from a race with Tab: the
// race's drawing leaves GL state behind (back faces culled), and the panel's
// boxes must still show over the view (pictures/editor_view_panel.png).
#include "platform/truv_clock.h"
#include "tests/game/game_desktop.h"

#include <gtest/gtest.h>

namespace {

int brightness(const game_picture& p, int x, int y)
{
    const unsigned char* c = p.at(x, y);
    return c[0] + c[1] + c[2];
}

TEST(EditorViewDesktop, ThePanelShowsItsBoxesAfterTheRace)
{
    if (!game_desktop_available())
        GTEST_SKIP() << "needs an X display, xdotool, xwd and netpbm (scripts/setup.sh)";
    game_desktop g("editor_view");
    // Full screen, as a player starts it: the race drawn there leaves the
    // state the panel once lost its boxes to.
    g.write_config("video_mode=Default Fullscreen\n");
    ASSERT_TRUE(g.start({"--editor", "--track", "starter"}));
    // Esc closes the main menu, Tab switches from the race to the editor.
    ASSERT_TRUE(g.key("Escape"));
    ASSERT_TRUE(g.key("Tab"));
    // "1" chooses Smooth, whose button is then drawn in the focus box: the
    // panel's third row, 0.5 to 20.5 units across, about 3.5 to 4.5 units
    // down, a unit being 1/64 of the window's height; its right half holds
    // no text, and the game's messages at the top do not reach down there.
    ASSERT_TRUE(g.key("1"));
    game_picture p;
    bool lit = false;
    int64_t until = truv_clock_ms() + 30000;
    while (!lit && truv_clock_ms() < until) {
        p = g.picture("panel");
        if (p.empty())
            continue;
        float unit = p.height / 64.0f;
        lit = brightness(p, int(15 * unit), int(4.0f * unit)) > 450 &&
              brightness(p, int(18 * unit), int(4.0f * unit)) > 450;
    }
    EXPECT_TRUE(lit) << "the Smooth button's focus box over the editor's view";
    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
}

}  // namespace
