// The Controls, Multiplayer, console and quit screens: what the menu's table
// of screens holds of them, and what the rest of the game and the tests
// reach beyond it.
#pragma once

#include "game/ui/menu.h"

#include <cstdint>

struct control_binding;

// Each screen's drawing, its keys and its rows in row order (see
// menu_hit_list); the console's keys are console_handle_key, and the quit
// screen has no rows.
void menu_draw_controls();
void menu_handle_controls(uint32_t key);
ui_rect* const* menu_controls_hit_list();
void menu_draw_multiplayer();
void menu_handle_multiplayer(uint32_t key);
ui_rect* const* menu_multiplayer_hit_list();
void menu_draw_console();
ui_rect* const* menu_console_hit_list();
void menu_draw_quit();
void menu_handle_quit(uint32_t key);

// Rows 1 to 20 of the Controls screen are bindings (row 0 is Back).
const int MENU_CONTROL_ROWS = 20;

// The binding a Controls row shows, or null for row 0 and past the last.
control_binding* menu_control_row_binding(int row);

// Starts learning a binding: the next named key or an axis pushed past
// half travel becomes it (the game step completes it). Axes held off
// centre now are left out of this binding.
void menu_begin_binding(control_binding* binding);

// The Server field's place in its history: -1 when it shows no entry.
extern int32_t menu_server_history_pos;

// The message-ring entry the console shows on line 0..49 when scrolled
// back by `offset` lines.
int menu_console_ring_index(int line, int offset);
