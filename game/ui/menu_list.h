// The paged lists of the menus: twenty rows a page between Prev Page and
// Next Page, the keys and the page turns that walk them, and the choice list
// screen, which picks one option of a long choice on such a list and goes
// back to the screen that opened it.
#pragma once

#include "game/ui/menu.h"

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

// The page buttons every list shares.
extern ui_button menu_prev_page, menu_next_page;

// The choice list screen's drawing, its keys and its rows in row order.
void menu_draw_choice_list();
void menu_handle_choice_list(uint32_t key);
ui_rect* const* menu_choice_list_hit_list();

// Opens the list for the choice at page 0; the current screen is where it
// returns.
void menu_open_choice_list(ui_choice* target, const char* title, void (*pick)(int index));

// 1 for "down", -1 for "up", else 0.
int menu_key_direction(uint32_t key);

// The last page of a list of `count` rows (-1 for an empty list).
int menu_list_last_page(int count);

// A list's rows and, after them, Next Page: the hit list from the first row
// on.
void menu_list_rows(ui_rect** out, ui_button* rows);

// A page turned by d, kept within the pages there are.
int menu_list_turn_page(int page, int d, int count);

// The rows of the page point at its texts; rows past `count` are empty.
void menu_list_fill_rows(ui_button* rows, const char* const* texts, int count, int page);

// "up" and "down" over a list whose rows start at `first`, with Next Page
// right after them: the empty rows of the last page are passed over.
void menu_list_move(uint32_t key, int first, int count, int page);

// The list rows and the page buttons below a header: Prev Page at the pen,
// then the rows one list step apart, then Next Page. Hidden page buttons
// take no room away from the rows.
void menu_draw_list(ui_pen* pen, ui_scale scale, int first, ui_button* rows, bool striped, bool show_prev,
                    bool show_next);
