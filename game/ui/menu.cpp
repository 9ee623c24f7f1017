#include "game/ui/menu.h"

#include "core/text.h"
#include "game/net/net_hooks.h"
#include "game/settings/game_controls.h"
#include "game/ui/console.h"
#include "game/ui/menu_graphics.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_options.h"
#include "game/ui/menu_playback.h"
#include "game/ui/menu_race.h"
#include "game/ui/menu_series.h"
#include "game/ui/menu_setup.h"
#include "game/view/ui_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

int32_t menu_current = MENU_MAIN;
int game_quit = 0;
int32_t menu_row = 0;
int32_t menu_screen_changed = 0;

const char* const MENU_BUILD_STRING = "2014-02-04-1220 snapshot";

namespace {

// Where the mouse was when the hover last looked at it: the focus follows
// only a mouse that moved, so the keys keep a focus the mouse merely sits on.
int hover_x = -1, hover_y = -1;

// One screen: how a frame of it is drawn, where its keys go and the
// rectangles of its rows (none for the quit screen).
struct menu_screen_row {
    int32_t screen;
    void (*draw)();
    void (*key)(uint32_t key);
    ui_rect* const* (*hit_list)();
};

const menu_screen_row MENU_SCREENS[] = {
    {MENU_MAIN, menu_draw_main, menu_handle_main, menu_main_hit_list},
    {MENU_NEW_RACE, menu_draw_new_race, menu_handle_new_race, menu_new_race_hit_list},
    {MENU_CHOICE_LIST, menu_draw_choice_list, menu_handle_choice_list, menu_choice_list_hit_list},
    {MENU_PLAYBACK, menu_draw_playback, menu_handle_playback, menu_playback_hit_list},
    {MENU_SERIES, menu_draw_series, menu_handle_series, menu_series_hit_list},
    {MENU_SERIES_EVENT, menu_draw_series_event, menu_handle_series_event, menu_series_event_hit_list},
    {MENU_TIME_TRIAL, menu_draw_time_trial, menu_handle_time_trial, menu_time_trial_hit_list},
    {MENU_BIKE_SETUP, menu_draw_bike_setup, menu_handle_bike_setup, menu_bike_setup_hit_list},
    {MENU_SUSPENSION, menu_draw_suspension, menu_handle_suspension, menu_suspension_hit_list},
    {MENU_STABILITY, menu_draw_stability, menu_handle_stability, menu_stability_hit_list},
    {MENU_CONTROLS, menu_draw_controls, menu_handle_controls, menu_controls_hit_list},
    {MENU_GRAPHICS, menu_draw_graphics, menu_handle_graphics, menu_graphics_hit_list},
    {MENU_ADV_GRAPHICS, menu_draw_adv_graphics, menu_handle_adv_graphics, menu_adv_graphics_hit_list},
    {MENU_MULTIPLAYER, menu_draw_multiplayer, menu_handle_multiplayer, menu_multiplayer_hit_list},
    {MENU_CONSOLE, menu_draw_console, console_handle_key, menu_console_hit_list},
    {MENU_QUIT, menu_draw_quit, menu_handle_quit, nullptr},
};

// Null for a code no screen has (MENU_NONE among them).
const menu_screen_row* find_screen(int32_t screen)
{
    for (const menu_screen_row& row : MENU_SCREENS)
        if (row.screen == screen)
            return &row;
    return nullptr;
}

}  // namespace

void menu_open(int32_t screen)
{
    menu_current = screen;
    menu_row = 0;
    // Keys still queued in this frame, in this step or a later one, were
    // meant for the screen being left.
    menu_screen_changed = 1;
}

int menu_move_row(uint32_t key, int last)
{
    int d = key == nav_keys[NAV_DOWN] ? 1 : key == nav_keys[NAV_UP] ? -1 : 0;
    if (!d)
        return 0;
    menu_row = std::clamp(menu_row + d, 0, std::max(last, 0));
    return 1;
}

ui_rect* const* menu_hit_list(int32_t screen)
{
    const menu_screen_row* row = find_screen(screen);
    return row && row->hit_list ? row->hit_list() : nullptr;
}

void menu_draw()
{
    const menu_screen_row* row = find_screen(menu_current);
    if (!row)
        return;
    // The widget kit's boxes are wound clockwise, and the view drawn under
    // the menu may leave back faces culled.
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    row->draw();
    glPopAttrib();
}

void menu_handle_key(uint32_t code)
{
    if (menu_screen_changed)
        return;
    const menu_screen_row* row = find_screen(menu_current);
    if (!row)
        return;
    // A click acts on the row under the pointer also when the pointer has not
    // moved since the screen opened, where the focus is still on the first
    // row and would take the click and miss it.
    if (code == nav_keys[NAV_CURSOR_LEFT] && !binding_in_progress && row->hit_list) {
        int hovered = ui_find_hovered(row->hit_list());
        if (hovered >= 0)
            menu_row = hovered;
    }
    row->key(code);
}

void menu_track_mouse(int old_x, int old_y, int x, int y, int held)
{
    if (menu_current == MENU_NONE)
        return;
    if (held) {
        // While the button is held the focus stays where the press put it,
        // and only a moving mouse drags.
        if (x != old_x || y != old_y)
            menu_handle_key(UI_KEY_DRAG);
        return;
    }
    if (binding_in_progress || (x == hover_x && y == hover_y))
        return;
    hover_x = x;
    hover_y = y;
    ui_rect* const* list = menu_hit_list(menu_current);
    if (!list)
        return;
    int row = ui_find_hovered(list);
    if (row >= 0)
        menu_row = row;
}

void menu_draw_backdrop()
{
    ui_fill_window(0.2f, 0.2f, 0.2f, 0.5f);
    float hx = screen_state.half_width, hy = screen_state.half_height;
    glPushMatrix();
    glLoadIdentity();
    glTranslatef(hx, -hy, -1);
    float unit = 2 * hy / 32;
    glScalef(unit, unit, unit);
    text_draw_right_shadow(0.75f, 0.75f, 0.75f, 1, 0, MENU_BUILD_STRING);
    glPopMatrix();
}

void menu_begin_screen(const char* title, ui_button* back, ui_pen* pen, ui_scale* scale)
{
    menu_draw_backdrop();
    ui_panel_begin(MENU_PANEL_HEIGHT, 0, -(UI_BORDER + 1), pen, scale);
    ui_draw_text_box(title, UI_LABEL_BOX.text, UI_LABEL_BOX.box, UI_TITLE_WIDTH, 0);
    ui_pen_advance(pen, 0, -2);
    ui_draw_button(back, menu_row == 0, *pen, *scale, UI_TITLE_WIDTH, 0);
}

void menu_draw_binding_row(control_binding* binding, int focused, ui_pen pen, ui_scale scale, float width, float align,
                           float split)
{
    char value[1100];
    if (binding == binding_in_progress)
        std::snprintf(value, sizeof value, "<<PRESS A KEY>>");
    else if (binding->key_name)
        std::snprintf(value, sizeof value, "%.1023s", binding->key_name);
    else if (binding->axis_name)
        std::snprintf(value, sizeof value, "%.1000s %s", binding->axis_name,
                      binding->axis_max < 0 ? "(Negative)" : "(Positive)");
    else
        std::snprintf(value, sizeof value, "None");

    // The same rectangle the widget kit records for a row of this width.
    binding->rect.x0 = int32_t(pen.x * scale.x);
    binding->rect.y0 = int32_t((pen.y + 1) * scale.y);
    binding->rect.x1 = int32_t((pen.x + width) * scale.x);
    binding->rect.y1 = int32_t(pen.y * scale.y);

    const float g = UI_BORDER;
    ui_draw_text_box(binding->label, UI_LABEL_BOX.text, UI_LABEL_BOX.box, width * split - g, align);
    const ui_color_pair& c = focused ? UI_FOCUS_BOX : UI_NORMAL_BOX;
    glPushMatrix();
    glTranslatef(width * split + g, 0, 0);
    ui_draw_text_box(value, c.text, c.box, width * (1 - split) - g, align);
    glPopMatrix();
}

void menu_draw_titled(const char* title, ui_button* back)
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen(title, back, &pen, &scale);
    ui_panel_end();
}

void menu_handle_back(uint32_t key, ui_button* back, int32_t parent)
{
    menu_move_row(key, 0);
    menu_press_opens(key, back, parent);
}

void menu_press_opens(uint32_t key, ui_button* button, int32_t screen)
{
    if (ui_handle_button(button, key))
        menu_open(screen);
}

void menu_fill_net_hooks()
{
    // The bike setup and the choice lists it opens hold the description
    // being edited.
    g_net_hooks.menu_editing_rider = [] {
        return int(menu_current == MENU_BIKE_SETUP || menu_current == MENU_CHOICE_LIST);
    };
}
