// The menu system: which screen is shown, its focused row, and the keys the
// screens react to.
#pragma once

#include <cstdint>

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
extern int32_t menu_row;
// Set when the screen changed during a frame's input; the screens then
// ignore keys until the next frame.
extern int32_t menu_screen_changed;

// The named keys the screens use, bound at start-up in this order.
enum {
    NAV_UP,
    NAV_DOWN,
    NAV_LEFT,
    NAV_RIGHT,
    NAV_ENTER,
    NAV_KEYPAD_ENTER,
    NAV_ESC,
    NAV_PAUSE,
    NAV_CURSOR_LEFT,
    NAV_CURSOR_RIGHT,
    NAV_PAGE_UP,
    NAV_PAGE_DOWN,
    NAV_KEYS,
};

extern const char* const nav_key_names[NAV_KEYS];
extern uint32_t nav_keys[NAV_KEYS];

// A key pressed while a screen is shown (its body comes later).
void menu_handle_key(uint32_t code);

// Draws the current screen (its body comes later).
void menu_draw();

// The mouse over the current screen (its body comes later).
void menu_track_mouse(int old_x, int old_y, int x, int y, int held);
