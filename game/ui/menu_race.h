// The screens from which the player starts things: the main menu, New Race,
// the paged choice list that picks one option of a long choice, Time Trial,
// Playback Race over the demos found at start-up, the Points Series list and
// a series' event screen with its standings. The settings they edit live in
// the configuration's widget records.
#pragma once

#include "game/ui/menu.h"

#include <cstddef>
#include <cstdint>

const int MENU_PAGE_ROWS = 20;

// The choice list: which choice it picks for, where it returns, and the
// page on show (its rows point at the target's option texts).
struct choice_list_state {
    const char* title;
    ui_choice* target;
    void (*choice_list_pick)(int index);
    int32_t return_screen;
    int32_t page;
    ui_button rows[MENU_PAGE_ROWS];
};

extern choice_list_state choice_list;

// Each screen's drawing, its keys and its rows in row order (see
// menu_hit_list).
void menu_draw_main();
void menu_handle_main(uint32_t key);
ui_rect* const* menu_main_hit_list();
void menu_draw_new_race();
void menu_handle_new_race(uint32_t key);
ui_rect* const* menu_new_race_hit_list();
void menu_draw_choice_list();
void menu_handle_choice_list(uint32_t key);
ui_rect* const* menu_choice_list_hit_list();
void menu_draw_playback();
void menu_handle_playback(uint32_t key);
ui_rect* const* menu_playback_hit_list();
void menu_draw_series();
void menu_handle_series(uint32_t key);
ui_rect* const* menu_series_hit_list();
void menu_draw_series_event();
void menu_handle_series_event(uint32_t key);
ui_rect* const* menu_series_event_hit_list();
void menu_draw_time_trial();
void menu_handle_time_trial(uint32_t key);
ui_rect* const* menu_time_trial_hit_list();

// The page shown by the Playback Race and the Points Series screens.
extern int32_t playback_page;
extern int32_t series_page;

// Opens the list for the choice at page 0; the current screen is where it
// returns.
void menu_open_choice_list(ui_choice* target, const char* title, void (*pick)(int index));

// The series event screen's standings: meetings (runs of events ending
// with one that closes an overall) shown in blocks of eight.
const int MENU_SERIES_BLOCK = 8;
struct series;
struct series_standing;
int menu_series_meeting_count(const series* s);
// Every entrant and the player (index entrant_count) with the series points
// of the meetings recorded up to the end of the block starting at
// first_meeting, best first; the number of rows (entrant_count + 1).
int menu_series_block_standings(const series* s, int first_meeting, series_standing* out);
// The text of one meeting's cell for an entrant: points with positions or
// rank when recorded, "- (p-)" for a two-event meeting half run, else "-".
void menu_series_meeting_cell(const series* s, int meeting, int entrant, char* out, size_t size);

// Moves line-up entry i to (i + amount) mod 160, any amount.
void menu_rotate_lineup(int32_t* lineup, int count, int amount);
