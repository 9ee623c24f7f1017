/*
 * Holds the menu's shared state, starting on the main screen's first row; key names and key codes
 * are parallel arrays in NAV_ order.
 */
#include "game/menu.h"

int32_t menu_current = MENU_MAIN;
int32_t menu_row = 0;
int32_t menu_screen_changed = 0;

const char* const nav_key_names[NAV_KEYS] = {
    "up",  "down",  "left",        "right",        "enter",   "keypad enter",
    "esc", "pause", "cursor-left", "cursor-right", "page up", "page down",
};
uint32_t nav_keys[NAV_KEYS] = {};

void menu_handle_key(uint32_t code) {}

void menu_draw() {}

void menu_track_mouse(int old_x, int old_y, int x, int y, int held) {}
