// The screens from which the player starts a race: the main menu, New Race
// (track, recording, robots' skill, length, the riders at the gates) and
// Time Trial. The paged lists and the choice list are in menu_list, the
// Playback Race screen in menu_playback and the Points Series screens in
// menu_series. The settings they edit live in the configuration's widget
// records.
#pragma once

#include "game/ui/menu.h"

#include <cstdint>

// Each screen's drawing, its keys and its rows in row order (see
// menu_hit_list).
void menu_draw_main();
void menu_handle_main(uint32_t key);
ui_rect* const* menu_main_hit_list();
void menu_draw_new_race();
void menu_handle_new_race(uint32_t key);
ui_rect* const* menu_new_race_hit_list();
void menu_draw_time_trial();
void menu_handle_time_trial(uint32_t key);
ui_rect* const* menu_time_trial_hit_list();

// Row 0 of the screens that go back to the main menu: New Race, Time
// Trial, Playback Race and Points Series.
extern ui_button menu_back_to_main;

// Closes the menu for the race about to start, leaving a server first.
void menu_leave_for_race();

// Moves line-up entry i to (i + amount) mod 160, any amount.
void menu_rotate_lineup(int32_t* lineup, int count, int amount);
