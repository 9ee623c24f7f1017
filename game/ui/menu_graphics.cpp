/*
 * Draws and drives two settings screens, the graphics and sound setup and the advanced one opened
 * from it, and fills the detail settings from four presets. A key first moves the focus in
 * menu_row, then goes to the slider, choice or button on the focused row. Row numbers tie the
 * drawing order, the hit lists and the key branches together, so a row added to one needs the same
 * place in the others. Edits land in the cfg_ settings; the video mode waits for its own button,
 * and the advanced screen also copies roost density and reflections to g_settings.
 */
#include "game/ui/menu_graphics.h"

#include "core/game_globals.h"
#include "core/gl_caps.h"
#include "core/text.h"
#include "game/settings/config.h"
#include "game/settings/game_lists.h"
#include "game/ui/menu_graphics_test.h"
#include "game/view/ui_frame.h"
#include "platform/truv_window.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

// The mode switch calls through this pointer, so a function of the same signature can take the
// place of the platform's.
int (*menu_request_mode)(window* w, int width, int height, unsigned flags) = truv_window_request_mode;

int video_mode_used = 0;
// While this is zero, the advanced screen shows the hardware direct render method as not
// available.
int fbo_available = 0;
int shaders_available = 0;

namespace {

ui_button back_to_main = {"Back to Main Menu", {}};
ui_button open_advanced = {"Advanced Graphics Setup", {}};
// Button i sits on row 2 + i and applies preset i; the names and the value columns below follow
// the same order.
ui_button preset_buttons[GRAPHICS_PRESETS] = {
    {"Use Compatibility Settings", {}},
    {"Use High FPS Settings", {}},
    {"Use Normal Settings", {}},
    {"Use High Detail Settings", {}},
};
ui_button switch_mode = {"Switch To Selected Mode Now", {}};
ui_button back_to_graphics = {"Back to Graphics/Sound Menu", {}};

const char* const PRESET_NAMES[GRAPHICS_PRESETS] = {"Compatibility", "High FPS", "Normal", "High Detail"};

// One detail setting and its value in each preset: a slider's value, or a
// choice's option index.
struct preset_setting {
    // One of the two pointers is set and the other null: the code tests the slider first and
    // otherwise follows the choice unchecked.
    ui_slider* slider;
    ui_choice* choice;
    // Whole numbers, which a float holds exactly, so the conversion to double for a slider or to
    // int for a choice loses nothing.
    float values[GRAPHICS_PRESETS];
};

// No two columns are equal, so the settings match one preset at most: Compatibility and Normal
// share ground detail 70 but differ in texture dimension, 1 against 2.
const preset_setting PRESET_SETTINGS[] = {
    {&cfg_ground_detail, nullptr, {70, 50, 70, 90}},
    {&cfg_ground_texture_detail, nullptr, {9, 7, 9, 10}},
    // 64x64, 64x64, 128x128, 256x256
    {nullptr, &cfg_ground_texture_dim, {1, 1, 2, 3}},
    {nullptr, &cfg_ground_mipmaps, {CFG_YES, CFG_YES, CFG_YES, CFG_YES}},
    {nullptr, &cfg_texture_compress, {CFG_NO, CFG_YES, CFG_YES, CFG_NO}},
    {nullptr,
     &cfg_render_texture,
     {CFG_RENDER_SOFTWARE, CFG_RENDER_HARDWARE_DIRECT, CFG_RENDER_SHADERS_DIRECT, CFG_RENDER_SHADERS_DIRECT}},
    {nullptr, &cfg_use_shader, {CFG_YES, CFG_NO, CFG_YES, CFG_YES}},
    {&cfg_model_detail, nullptr, {50, 25, 50, 75}},
    {&cfg_model_texture_detail, nullptr, {9, 7, 9, 10}},
    {nullptr, &cfg_lens_flare, {CFG_YES, CFG_NO, CFG_YES, CFG_YES}},
    {nullptr, &cfg_reflections, {CFG_YES, CFG_NO, CFG_YES, CFG_YES}},
    {&cfg_roost_density, nullptr, {1000, 0, 1000, 1000}},
};

bool preset_matches(int preset)
{
    // The first difference rejects the preset, and the comparison is exact: a ground detail of
    // 70.5 does not match 70.
    for (const preset_setting& s : PRESET_SETTINGS) {
        float v = s.values[preset];
        if (s.slider ? s.slider->value != double(v) : s.choice->value != int(v))
            return false;
    }
    return true;
}

// Graphics/Sound Setup, rows 6 to 15 after the buttons.
ui_choice* const camera_choices[] = {&cfg_hide_rider, &cfg_rigid_camera};
ui_slider* const camera_sliders[] = {
    &cfg_fov, &cfg_first_person_height, &cfg_first_person_angle, &cfg_third_person_height, &cfg_third_person_distance,
    &cfg_volume,
};
// Ten rows come before the six sliders, so the last is 10 + 6 - 1 = 15. A larger value would let
// the key handler index past camera_sliders.
const int GRAPHICS_LAST_ROW = 15;

// A rectangle's position here is its row number, and the null ends the list for the hover search.
ui_rect* graphics_list[] = {
    &back_to_main.rect,      &open_advanced.rect,           &preset_buttons[0].rect,
    &preset_buttons[1].rect, &preset_buttons[2].rect,       &preset_buttons[3].rect,
    &cfg_video_mode.rect,    &switch_mode.rect,             &cfg_hide_rider.rect,
    &cfg_rigid_camera.rect,  &cfg_fov.rect,                 &cfg_first_person_height.rect,
    &cfg_first_person_angle.rect, &cfg_third_person_height.rect, &cfg_third_person_distance.rect,
    &cfg_volume.rect,        nullptr,
};

// Advanced Graphics Setup, rows 1 to 12: a slider or a choice each.
struct detail_row {
    ui_slider* slider;
    ui_choice* choice;
};
const detail_row DETAIL_ROWS[] = {
    {&cfg_ground_detail, nullptr},
    {&cfg_ground_texture_detail, nullptr},
    {nullptr, &cfg_ground_texture_dim},
    {nullptr, &cfg_ground_mipmaps},
    {nullptr, &cfg_texture_compress},
    {nullptr, &cfg_render_texture},
    {nullptr, &cfg_use_shader},
    {&cfg_model_detail, nullptr},
    {&cfg_model_texture_detail, nullptr},
    {&cfg_roost_density, nullptr},
    {nullptr, &cfg_lens_flare},
    {nullptr, &cfg_reflections},
};
// One row per DETAIL_ROWS entry; row r uses entry r - 1, as row 0 is the Back button.
const int ADV_LAST_ROW = 12;
// These row numbers are positions in DETAIL_ROWS plus one and must follow any reordering of it.
const int ADV_ROW_RENDER_METHOD = 6;
const int ADV_ROW_USE_SHADERS = 7;
const int ADV_ROW_ROOST = 10;
const int ADV_ROW_REFLECTIONS = 12;

ui_rect* adv_list[] = {
    &back_to_graphics.rect,       &cfg_ground_detail.rect,  &cfg_ground_texture_detail.rect,
    &cfg_ground_texture_dim.rect, &cfg_ground_mipmaps.rect, &cfg_texture_compress.rect,
    &cfg_render_texture.rect,     &cfg_use_shader.rect,     &cfg_model_detail.rect,
    &cfg_model_texture_detail.rect, &cfg_roost_density.rect, &cfg_lens_flare.rect,
    &cfg_reflections.rect,        nullptr,
};

const float WIDE = MENU_LIST_WIDTH;
// Centres the preset column: (41.99667 - 20.663334) / 2 is about 10.6667.
const float PRESET_X = 10.666667f;
const float PRESET_WIDTH = 20.663334f;
const float FOOTER_X = 21.003334f;

void switch_to_selected_mode()
{
    int mode = cfg_video_mode.value;
    // The selection may not index the list, or the list may have no sizes; then nothing is
    // requested and video_mode_used keeps its value.
    if (mode < 0 || mode >= video_mode_list.count || !video_mode_list.sizes)
        return;
    // Entry 1 is the windowed mode: its size comes from g_settings, not from the list. The other
    // entries go fullscreen at their listed size.
    if (mode == 1)
        menu_request_mode(game_window, g_settings.xres, g_settings.yres, 0);
    else
        menu_request_mode(game_window, video_mode_list.sizes[mode][0], video_mode_list.sizes[mode][1],
                          WIN_FULLSCREEN);
    video_mode_used = mode;
}

// Moves and scales the current matrix without restoring it, so it has to be the last thing drawn
// on the panel.
void draw_footer()
{
    text_draw_centered_shadow(1, 0, 0, 1, 0, 0, "Some settings will not take effect until next restart");
    glTranslatef(0, -1, 0);
    // The steps below are scaled too, so the driver lines are 0.75 units apart.
    glScalef(0.75f, 0.75f, 1);
    const char* lines[] = {"Driver info:", g_gl_caps.vendor, g_gl_caps.renderer, g_gl_caps.version};
    for (int i = 0; i < 4; i++) {
        if (i)
            glTranslatef(0, -1, 0);
        text_draw_centered_shadow(1, 1, 1, 1, 0, 0, lines[i] ? lines[i] : "");
    }
}

}  // namespace

// Out-of-range presets change nothing. Choices are clamped to their options, and the inner max
// keeps the range valid at 0..0 for a choice with no options.
void menu_apply_graphics_preset(int preset)
{
    if (preset < 0 || preset >= GRAPHICS_PRESETS)
        return;
    for (const preset_setting& s : PRESET_SETTINGS) {
        if (s.slider)
            ui_slider_set(s.slider, s.values[preset]);
        else
            s.choice->value = std::clamp(int(s.values[preset]), 0, std::max(s.choice->count - 1, 0));
    }
}

const char* menu_graphics_readout()
{
    // The returned text lives in this buffer and is overwritten by the next call.
    static char text[64];
    const char* name = "Custom";
    for (int p = 0; p < GRAPHICS_PRESETS; p++)
        if (preset_matches(p))
            name = PRESET_NAMES[p];
    std::snprintf(text, sizeof text, "Current Settings: %s", name);
    return text;
}

// Judges the render method by the value now selected: methods other than hardware direct count as
// available. The result only labels the row; the key handler still lets the choice be changed.
int menu_adv_graphics_available(int row)
{
    if (row == ADV_ROW_RENDER_METHOD)
        return cfg_render_texture.value != CFG_RENDER_HARDWARE_DIRECT || fbo_available;
    if (row == ADV_ROW_USE_SHADERS)
        return shaders_available ? 1 : 0;
    return 1;
}

ui_rect* const* menu_graphics_hit_list()
{
    return graphics_list;
}

ui_rect* const* menu_adv_graphics_hit_list()
{
    return adv_list;
}

void menu_draw_graphics()
{
    // A step is 1.375 units and a gap between groups 1.875.
    const float step = MENU_ROW_STEP, gap = MENU_ROW_STEP + MENU_GROUP_GAP;
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Graphics/Sound Setup", &back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0, -step);
    ui_draw_button(&open_advanced, menu_row == 1, pen, scale, UI_TITLE_WIDTH, 0);

    ui_pen_advance(&pen, PRESET_X, -gap);
    ui_draw_text_box(menu_graphics_readout(), UI_LABEL_BOX.text, UI_LABEL_BOX.box, PRESET_WIDTH, 0);
    for (int i = 0; i < GRAPHICS_PRESETS; i++) {
        ui_pen_advance(&pen, 0, -step);
        ui_draw_button(&preset_buttons[i], menu_row == 2 + i, pen, scale, PRESET_WIDTH, 0);
    }

    // Pen moves are relative, so the preset column's indent is taken back here.
    ui_pen_advance(&pen, -PRESET_X, -gap);
    ui_draw_choice(&cfg_video_mode, menu_row == 6, pen, scale, WIDE, 0, 0.5f);
    ui_pen_advance(&pen, 0, -step);
    ui_draw_button(&switch_mode, menu_row == 7, pen, scale, WIDE, 0);

    // Counts on through both loops: choices take rows 8 and 9, sliders 10 to 15.
    int row = 8;
    for (ui_choice* c : camera_choices) {
        ui_pen_advance(&pen, 0, row == 8 ? -gap : -step);
        ui_draw_choice(c, menu_row == row, pen, scale, WIDE, 0, 0.5f);
        row++;
    }
    for (ui_slider* s : camera_sliders) {
        ui_pen_advance(&pen, 0, -step);
        ui_draw_slider(s, menu_row == row, pen, scale, WIDE, 0, 0.5f);
        row++;
    }

    ui_pen_advance(&pen, FOOTER_X, -1.5f);
    draw_footer();
    ui_panel_end();
}

void menu_handle_graphics(uint32_t key)
{
    menu_move_row(key, GRAPHICS_LAST_ROW);
    // Read after the move, so an up or down key is also passed to the row that just gained the
    // focus.
    const int row = menu_row;
    if (row == 0) {
        menu_press_opens(key, &back_to_main, MENU_MAIN);
    } else if (row == 1) {
        menu_press_opens(key, &open_advanced, MENU_ADV_GRAPHICS);
    } else if (row <= 5) {
        if (ui_handle_button(&preset_buttons[row - 2], key))
            menu_apply_graphics_preset(row - 2);
    } else if (row == 6) {
        ui_handle_choice(&cfg_video_mode, key);
    } else if (row == 7) {
        if (ui_handle_button(&switch_mode, key))
            switch_to_selected_mode();
    } else if (row <= 9) {
        ui_handle_choice(camera_choices[row - 8], key);
    } else {
        ui_handle_slider(camera_sliders[row - 10], key);
    }
}

void menu_draw_adv_graphics()
{
    const float g = UI_BORDER;
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Advanced Graphics Setup", &back_to_graphics, &pen, &scale);
    for (int row = 1; row <= ADV_LAST_ROW; row++) {
        ui_pen_advance(&pen, 0, row == 1 ? -2.875f : -MENU_ROW_STEP);
        const detail_row& d = DETAIL_ROWS[row - 1];
        int focused = menu_row == row;
        if (row == ADV_ROW_RENDER_METHOD || row == ADV_ROW_USE_SHADERS) {
            // A narrower choice and, on its line, whether the driver can.
            const float narrow = 31.67f;
            // The split keeps the value column in line with the full-width rows: 31.67 *
            // 0.66303545 is about 20.998, half of 41.99667.
            ui_draw_choice(d.choice, focused, pen, scale, narrow, 0, 0.66303545f);
            int ok = menu_adv_graphics_available(row);
            const ui_color_pair& c = ok ? UI_GOOD_BOX : UI_BAD_BOX;
            glPushMatrix();
            // With a border of 0.125 the box starts at 32.045 and is about 9.952 wide, ending at
            // the full-width rows' right edge. The push and pop keep this shift from the rows
            // below.
            glTranslatef(narrow + 3 * g, 0, 0);
            ui_draw_text_box(ok ? "Available" : "Not Available", c.text, c.box, 10.996668f - 3 * g - 0.67f, 0.5f);
            glPopMatrix();
        } else if (d.slider) {
            ui_draw_slider(d.slider, focused, pen, scale, WIDE, 0, 0.5f);
        } else {
            ui_draw_choice(d.choice, focused, pen, scale, WIDE, 0, 0.5f);
        }
    }
    ui_panel_end();
}

void menu_handle_adv_graphics(uint32_t key)
{
    menu_move_row(key, ADV_LAST_ROW);
    const int row = menu_row;
    if (row == 0) {
        menu_press_opens(key, &back_to_graphics, MENU_GRAPHICS);
        // Without this return, row 0 would read DETAIL_ROWS[-1].
        return;
    }
    const detail_row& d = DETAIL_ROWS[row - 1];
    if (d.slider)
        ui_handle_slider(d.slider, key);
    else
        ui_handle_choice(d.choice, key);
    // These two are read while racing; the rest when the game next starts.
    if (row == ADV_ROW_ROOST)
        g_settings.roost_frequency = int(cfg_roost_density.value);
    else if (row == ADV_ROW_REFLECTIONS)
        g_settings.reflections = cfg_reflections.value;
}
