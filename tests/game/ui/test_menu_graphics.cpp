// The graphics and sound screens through their keys: the preset readout,
// each preset applied by its button and read back setting by setting, the
// two capability indicators, the video mode switch, and the two detail
// settings that reach the running game at once.
#include "core/game_globals.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/ui/menu.h"
#include "game/ui/menu_graphics.h"
#include "game/ui/menu_graphics_test.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The code is looked up at each call, so it is meaningful only once SetUp has filled nav_keys.
uint32_t key(int nav)
{
    return nav_keys[nav];
}

// One recorded call of the mode switch hook, with its arguments as the menu passed them.
struct mode_request {
    window* w;
    int width, height;
    unsigned flags;
};
std::vector<mode_request> mode_requests;

// Takes the place of menu_request_mode during a test: it keeps the arguments for the checks and
// returns 1, so no real window changes its mode.
int fake_request_mode(window* w, int width, int height, unsigned flags)
{
    mode_requests.push_back({w, width, height, flags});
    return 1;
}

// The twelve detail settings in the presets' order, each read as a number.
struct detail {
    const char* name;
    // The widgets hold a mix of number types. Reading each one as a double lets a single loop
    // compare them all with the preset table.
    double (*read)();
};
// The position in this array is the column number in the preset test's table, so an entry added or
// moved here needs the same change in each row there. The Advanced Graphics screen has its own
// order near the end: Roost Density is last here but on row 10 there.
const detail DETAILS[] = {
    {"Ground Geometric Detail", [] { return cfg_ground_detail.value; }},
    {"Ground Texture Levels", [] { return cfg_ground_texture_detail.value; }},
    {"Ground Texture Resolution", [] { return double(cfg_ground_texture_dim.value); }},
    {"Enable Ground Mipmaps", [] { return double(cfg_ground_mipmaps.value); }},
    {"Compress Textures", [] { return double(cfg_texture_compress.value); }},
    {"Terrain Rendering Method", [] { return double(cfg_render_texture.value); }},
    {"Use Shader Programs", [] { return double(cfg_use_shader.value); }},
    {"Model Geometric Detail", [] { return cfg_model_detail.value; }},
    {"Model Texture Detail", [] { return cfg_model_texture_detail.value; }},
    {"Enable Lens Flares", [] { return double(cfg_lens_flare.value); }},
    {"Enable Reflections", [] { return double(cfg_reflections.value); }},
    {"Roost Density", [] { return cfg_roost_density.value; }},
};

struct MenuGraphics : testing::Test {
    // The mode list and the video mode widget are given pointers to this array and the next one,
    // so both must outlive every key press. TearDown drops those pointers before the fixture goes
    // away.
    const char* modes[3] = {"Default Fullscreen", "Windowed", "800x600"};
    int sizes[3][2] = {{0, 0}, {0, 0}, {800, 600}};

    void SetUp() override
    {
        // Each navigation key gets a code of its own from 1000 up, clear of the character codes.
        for (int i = 0; i < NAV_KEYS; i++)
            nav_keys[i] = 1000 + i;
        // The cursor is parked off the screen so that the keys alone decide which row is current.
        screen_state.mouse_x = screen_state.mouse_y = -100;
        mode_requests.clear();
        menu_request_mode = fake_request_mode;
        menu_apply_graphics_preset(GRAPHICS_PRESET_COMPATIBILITY);
        video_mode_list = {3, modes, sizes};
        cfg_video_mode.options = modes;
        cfg_video_mode.count = 3;
        cfg_video_mode.value = 0;
        video_mode_used = 0;
        // The Windowed choice has no size in the list (0 by 0). It is expected to ask for this 640
        // by 480 instead.
        g_settings.xres = 640;
        g_settings.yres = 480;
    }
    void TearDown() override
    {
        // The hook is a global, so the real function goes back in for whatever test runs next.
        menu_request_mode = truv_window_request_mode;
        video_mode_list = {0, nullptr, nullptr};
        cfg_video_mode.options = nullptr;
        cfg_video_mode.count = 0;
        cfg_video_mode.value = 0;
        menu_current = MENU_NONE;
        menu_screen_changed = 0;
        menu_apply_graphics_preset(GRAPHICS_PRESET_COMPATIBILITY);
    }
    // Opening a screen may leave menu_screen_changed set. It is cleared so that the first key
    // pressed afterwards counts as one from a later frame.
    static void open(int32_t screen)
    {
        menu_open(screen);
        menu_screen_changed = 0;
    }
    // One key as a new frame's first key.
    static void press(uint32_t code, int times = 1)
    {
        // The flag is cleared before each repeat, not once before the loop, so that a key that
        // changes the screen does not hold up the one after it.
        for (int i = 0; i < times; i++) {
            menu_screen_changed = 0;
            menu_handle_key(code);
        }
    }
    static void to_row(int row)
    {
        // Up stops at row 0, and the longest screen here ends at row 15, so 20 presses reach the
        // top from anywhere. The Down presses then count from a known row.
        press(key(NAV_UP), 20);
        press(key(NAV_DOWN), row);
        ASSERT_EQ(menu_row, row);
    }
};

// Indexed by preset number, so the order must follow the GRAPHICS_PRESET_ values.
const char* const READOUTS[GRAPHICS_PRESETS] = {
    "Current Settings: Compatibility",
    "Current Settings: High FPS",
    "Current Settings: Normal",
    "Current Settings: High Detail",
};

TEST_F(MenuGraphics, TheDefaultsAreTheCompatibilityPreset)
{
    // The widgets' own initial values, as a run without a configuration
    // file has them.
    EXPECT_STREQ(menu_graphics_readout(), READOUTS[GRAPHICS_PRESET_COMPATIBILITY]);
}

TEST_F(MenuGraphics, EachPresetButtonSetsItsColumnAndTheReadoutNamesIt)
{
    // One row for each preset, with its values in the order of DETAILS. The second row is High
    // FPS: ground detail 50, seven texture levels, and so on to a roost density of 0.
    const double columns[GRAPHICS_PRESETS][12] = {
        {70, 9, 1, 1, 0, 0, 1, 50, 9, 1, 1, 1000},
        {50, 7, 1, 1, 1, 2, 0, 25, 7, 0, 0, 0},
        {70, 9, 2, 1, 1, 4, 1, 50, 9, 1, 1, 1000},
        {90, 10, 3, 1, 0, 4, 1, 75, 10, 1, 1, 1000},
    };
    open(MENU_GRAPHICS);
    // From the last preset back, so every press changes something.
    for (int p = GRAPHICS_PRESETS - 1; p >= 0; p--) {
        // No preset has a roost density of 123, so a press that passed its density on to the
        // running game would show up in the last check of the loop.
        g_settings.roost_frequency = 123;
        // The preset buttons sit on rows 2 to 5 in preset order: p = 3, High Detail, is row 5.
        to_row(2 + p);
        press(key(NAV_ENTER));
        EXPECT_EQ(menu_current, MENU_GRAPHICS);
        EXPECT_STREQ(menu_graphics_readout(), READOUTS[p]);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(DETAILS[i].read(), columns[p][i]) << READOUTS[p] << ": " << DETAILS[i].name;
        EXPECT_EQ(g_settings.roost_frequency, 123) << "a preset changes only the widgets";
    }
}

// Any one of the twelve moved off the preset makes it Custom; the camera
// and sound settings on the same screen do not count.
TEST_F(MenuGraphics, MovingADetailSettingMakesTheReadoutCustom)
{
    for (int row = 1; row <= 12; row++) {
        // Applied again for each row so that one setting at a time is off the preset. Without it,
        // the change left by row 1 would make the readout Custom for all later rows.
        menu_apply_graphics_preset(GRAPHICS_PRESET_HIGH_FPS);
        open(MENU_ADV_GRAPHICS);
        to_row(row);
        ASSERT_STREQ(menu_graphics_readout(), READOUTS[GRAPHICS_PRESET_HIGH_FPS]);
        press(key(NAV_RIGHT));
        EXPECT_STREQ(menu_graphics_readout(), "Current Settings: Custom") << "Advanced Graphics row " << row;
    }
    menu_apply_graphics_preset(GRAPHICS_PRESET_HIGH_FPS);
    open(MENU_GRAPHICS);
    // Here the changes are left to pile up: even with all eight rows moved, the readout must still
    // name the preset.
    for (int row = 8; row <= 15; row++) {
        to_row(row);
        press(key(NAV_RIGHT));
        EXPECT_STREQ(menu_graphics_readout(), READOUTS[GRAPHICS_PRESET_HIGH_FPS]) << "Graphics/Sound row " << row;
    }
}

TEST_F(MenuGraphics, TheIndicatorsWarnOfWhatTheDriverLacks)
{
    // Of these cases, only the direct hardware method without framebuffer objects fails the method
    // check; the copy method passes without them. The shader result follows the shaders column in
    // each case.
    const struct {
        int method, fbo, shaders;
        int method_ok, shaders_ok;
    } cases[] = {
        {CFG_RENDER_HARDWARE_DIRECT, 0, 1, 0, 1}, {CFG_RENDER_HARDWARE_DIRECT, 1, 0, 1, 0},
        {CFG_RENDER_SHADERS_DIRECT, 0, 0, 1, 0},  {CFG_RENDER_SOFTWARE, 0, 0, 1, 0},
        {CFG_RENDER_HARDWARE_COPY, 0, 1, 1, 1},   {CFG_RENDER_SHADERS_COPY, 1, 1, 1, 1},
    };
    // The fixture does not restore these two driver flags, so the test keeps them and puts them
    // back itself.
    int old_fbo = fbo_available, old_shaders = shaders_available;
    for (const auto& c : cases) {
        cfg_render_texture.value = c.method;
        fbo_available = c.fbo;
        shaders_available = c.shaders;
        // Both choices must give the same answers: the indicators tell what the driver can do, not
        // what the player picked.
        for (int use : {CFG_NO, CFG_YES}) {
            cfg_use_shader.value = use;
            // Number 6 answers for the rendering method and 7 for shader programs, the same
            // numbers as their rows on the screen.
            EXPECT_EQ(menu_adv_graphics_available(6), c.method_ok) << "method " << c.method << " fbo " << c.fbo;
            EXPECT_EQ(menu_adv_graphics_available(7), c.shaders_ok) << "shaders " << c.shaders << " choice " << use;
        }
    }
    fbo_available = old_fbo;
    shaders_available = old_shaders;
}

TEST_F(MenuGraphics, RoostDensityAndReflectionsTakeEffectAtOnce)
{
    open(MENU_ADV_GRAPHICS);
    ui_slider_set(&cfg_roost_density, 250);
    // Set apart from the slider's 250 on purpose. One press moves the slider by 10, so a 260 here
    // can only have come from the widget.
    g_settings.roost_frequency = 1000;
    to_row(10);
    press(key(NAV_RIGHT));
    EXPECT_EQ(cfg_roost_density.value, 260);
    EXPECT_EQ(g_settings.roost_frequency, 260);

    // The widget and the running setting start out agreeing, so a later difference comes from the
    // key presses below.
    cfg_reflections.value = CFG_YES;
    g_settings.reflections = 1;
    to_row(11);
    press(key(NAV_RIGHT));
    EXPECT_EQ(g_settings.reflections, 1) << "Lens Flares waits for the next start";
    to_row(12);
    press(key(NAV_RIGHT));
    EXPECT_EQ(cfg_reflections.value, CFG_NO);
    EXPECT_EQ(g_settings.reflections, 0);

    // Other detail settings wait for the next start.
    to_row(1);
    // The slider still stands at 260, so a 7 that survives the press shows that row 1 did not pass
    // the density on again.
    g_settings.roost_frequency = 7;
    press(key(NAV_RIGHT));
    EXPECT_EQ(g_settings.roost_frequency, 7);
}

TEST_F(MenuGraphics, SwitchToSelectedModeAsksForTheChosenMode)
{
    // The order suits the Right key, starting from option 0: one step to 1, one to 2, then round
    // the end back to 0.
    const struct {
        int option;
        int width, height;
        unsigned flags;
    } cases[] = {
        {1, 640, 480, 0},
        {2, 800, 600, WIN_FULLSCREEN},
        {0, 0, 0, WIN_FULLSCREEN},
    };
    open(MENU_GRAPHICS);
    for (const auto& c : cases) {
        to_row(6);
        // This ends only because the choice wraps after its last option; a choice that stopped at
        // 2 would loop here for ever in the third case.
        while (cfg_video_mode.value != c.option)
            press(key(NAV_RIGHT));
        EXPECT_TRUE(mode_requests.empty()) << "stepping the choice switches nothing";
        to_row(7);
        press(key(NAV_ENTER));
        ASSERT_EQ(mode_requests.size(), 1u) << modes[c.option];
        EXPECT_EQ(mode_requests[0].width, c.width) << modes[c.option];
        EXPECT_EQ(mode_requests[0].height, c.height) << modes[c.option];
        EXPECT_EQ(mode_requests[0].flags, c.flags) << modes[c.option];
        EXPECT_EQ(video_mode_used, c.option);
        // Emptied so that the next round's check that stepping asks for nothing starts from no
        // requests.
        mode_requests.clear();
    }
    // No modes listed: nothing to switch to.
    video_mode_list = {0, nullptr, nullptr};
    // The cursor is still on row 7 from the last round, so this is the same button as before and
    // the empty list is all that differs.
    press(key(NAV_ENTER));
    EXPECT_TRUE(mode_requests.empty());
}

TEST_F(MenuGraphics, RowsAndButtonsLeadWhereTheySay)
{
    open(MENU_GRAPHICS);
    // More presses than there are rows, to show that Down stops at the last row and does not wrap.
    press(key(NAV_DOWN), 30);
    EXPECT_EQ(menu_row, 15);
    int n = 0;
    // The list ends with a null pointer. It should hold one rectangle for each row, 16 for rows 0
    // to 15, so a row added without its rectangle fails here.
    for (ui_rect* const* r = menu_hit_list(MENU_GRAPHICS); *r; r++)
        n++;
    EXPECT_EQ(n, 16);
    to_row(1);
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_ADV_GRAPHICS);
    EXPECT_EQ(menu_row, 0);
    press(key(NAV_DOWN), 30);
    EXPECT_EQ(menu_row, 12);
    n = 0;
    for (ui_rect* const* r = menu_hit_list(MENU_ADV_GRAPHICS); *r; r++)
        n++;
    EXPECT_EQ(n, 13);
    to_row(0);
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_GRAPHICS);
    // There is no to_row before this press: it relies on Graphics having opened on row 0, its way
    // back to the main menu.
    press(key(NAV_ENTER));
    EXPECT_EQ(menu_current, MENU_MAIN);
}

}  // namespace
