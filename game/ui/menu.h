// The menu system: full-screen menu screens drawn over the game view one at
// a time. Which screen is shown and its focused row, the keys the screens
// react to, the two dispatchers (drawing a frame of the current screen and
// routing one pressed key to it), the mouse moving the focus and dragging
// sliders, the dimmed backdrop and the layout every screen shares. Each
// screen is one row of the menu's table: a drawing function, a key function
// and its hit list, the rectangles of its rows in row order, so the mouse
// and the keys agree on which row is which. The screens declare theirs in
// menu_race.h, menu_setup.h, menu_graphics.h and menu_options.h.
#pragma once

#include "game/ui/ui_widget.h"

#include <cstdint>

struct control_binding;

enum menu_screen : int32_t {
    MENU_NONE = -1,
    MENU_MAIN = 0,
    MENU_NEW_RACE = 1,
    MENU_CHOICE_LIST = 2,
    MENU_PLAYBACK = 3,
    MENU_SERIES = 4,
    MENU_SERIES_EVENT = 5,
    MENU_TIME_TRIAL = 6,
    MENU_BIKE_SETUP = 7,
    MENU_SUSPENSION = 8,
    MENU_STABILITY = 9,
    MENU_CONTROLS = 10,
    MENU_GRAPHICS = 11,
    MENU_ADV_GRAPHICS = 12,
    MENU_MULTIPLAYER = 13,
    MENU_CONSOLE = 16,
    MENU_QUIT = 18,
};

extern int32_t menu_current;

// Set by the quit screen (and by SIGINT or SIGTERM): the loop ends at the
// next pass.
extern int game_quit;
extern int32_t menu_row;
// Set when the screen changed during a frame's input; the screens then
// ignore keys until the next frame, so the key that opened a screen never
// also acts on it.
extern int32_t menu_screen_changed;

// Layout of the screens, in panel units.
const float MENU_PANEL_HEIGHT = 32.0f;
const float MENU_ROW_STEP = 3 * UI_BORDER + 1;   // 1.375
const float MENU_LIST_STEP = 2 * UI_BORDER + 1;  // 1.25
const float MENU_GROUP_GAP = 0.5f;
const float MENU_LIST_WIDTH = 41.99667f;
extern const char* const MENU_BUILD_STRING;

// Draws the current screen; nothing for MENU_NONE or an unknown code.
void menu_draw();

// A key pressed while a screen is shown.
void menu_handle_key(uint32_t code);

// Once per frame while a screen is shown, after the mouse position was
// read: a drag while the button is held and the mouse moved, else the row
// under a moved mouse takes the focus.
void menu_track_mouse(int old_x, int old_y, int x, int y, int held);

// Shows the screen with its first row focused; the rest of the frame's
// keys are ignored.
void menu_open(int32_t screen);

// The rows' rectangles of the current screen in row order, null-terminated;
// null for a screen without rows.
ui_rect* const* menu_hit_list(int32_t screen);

// "up" and "down" move the focus within 0..last; 1 when the key was one of
// them.
int menu_move_row(uint32_t key, int last);

// The shared start of a screen: backdrop, panel, title box and, two units
// below it, row 0's Back button. The pen is left on row 0.
void menu_begin_screen(const char* title, ui_button* back, ui_pen* pen, ui_scale* scale);

// A screen of its title and Back button only, and its keys: Back (or its
// key) returns to the parent screen.
void menu_draw_titled(const char* title, ui_button* back);
void menu_handle_back(uint32_t key, ui_button* back, int32_t parent);

// A key for a button that opens a screen: when it presses the button, the
// screen opens.
void menu_press_opens(uint32_t key, ui_button* button, int32_t screen);

// The dimmed window and the build string in its bottom-right corner.
void menu_draw_backdrop();

// One row of the Controls screen.
void menu_draw_binding_row(control_binding* binding, int focused, ui_pen pen, ui_scale scale, float width, float align,
                           float split);

// The choice list's usual pick: the index becomes the value of the choice
// that opened the list.
void menu_store_pick(int index);

// Fills the network client's question whether a menu edits the rider.
void menu_fill_net_hooks();
