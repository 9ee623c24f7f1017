// The graphics screens in the real program: reached from the main menu with
// the keyboard, a preset pressed with the mouse, Advanced Graphics with its
// indicators, and the preset's values in "@config" after the shutdown; a
// picture of each screen (pictures/menu_graphics_*.png).
#include "game_desktop.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class MenuGraphicsDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!game_desktop_available())
            GTEST_SKIP() << "needs an X display, xdotool, xwd and netpbm (scripts/setup.sh)";
    }
};

TEST_F(MenuGraphicsDesktop, APresetByMouseAndBothScreensByKeyboard)
{
    game_desktop g("menu_graphics");
    ASSERT_TRUE(g.start());
    game_picture menu = g.picture("main_menu");

    // Graphics/Sound Setup is the main menu's row 6.
    ASSERT_TRUE(g.key("Down", 6));
    ASSERT_TRUE(g.key("Return"));
    game_picture graphics = g.wait_changed(menu, "graphics");
    EXPECT_GT(menu.differing_pixels(graphics), long(graphics.width) * graphics.height / 50);

    // "Use High FPS Settings", row 3: 10.67 units in, 20.66 wide, its row
    // spanning 8.125 to 9.125 units down the panel.
    ASSERT_TRUE(g.click_panel(32, 21.0f, 8.625f));
    game_picture high_fps = g.wait_changed(graphics, "graphics_high_fps", 4000);
    EXPECT_GT(graphics.differing_pixels(high_fps), 0) << "the readout and the focus changed";

    // Up to row 1, Advanced Graphics Setup.
    ASSERT_TRUE(g.key("Up", 2));
    ASSERT_TRUE(g.key("Return"));
    game_picture advanced = g.wait_changed(high_fps, "advanced");
    EXPECT_GT(high_fps.differing_pixels(advanced), long(advanced.width) * advanced.height / 50);
    // Focus the rendering method, which High FPS set to Hardware/Direct.
    ASSERT_TRUE(g.key("Down", 6));
    g.picture("advanced_render_method");
    // Back, by its row 0.
    ASSERT_TRUE(g.key("Up", 6));
    ASSERT_TRUE(g.key("Return"));
    game_picture back = g.wait_picture("graphics_again", [&](const game_picture& p) {
        return high_fps.differing_pixels(p) < advanced.differing_pixels(p);
    });
    EXPECT_LT(high_fps.differing_pixels(back), advanced.differing_pixels(back)) << "Graphics/Sound again";
    ASSERT_TRUE(g.key("Escape"));

    EXPECT_NE(g.stop(), -1);
    EXPECT_TRUE(g.ended_well()) << g.diagnostics();
    std::string config = g.user_file("config");
    for (const char* line : {"\nuse_shader=No\n", "\nrender_texture=Hardware/Direct\n", "\nlens_flare=No\n",
                             "\nreflections=No\n", "\ntexture_compress=Yes\n"})
        EXPECT_NE(config.find(line), std::string::npos) << line << " in\n" << config;
}

}  // namespace
