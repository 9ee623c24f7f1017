#include "game/ui/menu_list.h"

#include <algorithm>

choice_list_state choice_list = {};
ui_button menu_prev_page = {"Prev Page", {}};
ui_button menu_next_page = {"Next Page", {}};

namespace {

const float G = UI_BORDER;

ui_button cancel_button = {"Cancel", {}};

// Options on the page; the rows after them are empty.
int options_on_page(int count, int page)
{
    return std::clamp(count - page * MENU_PAGE_ROWS, 0, MENU_PAGE_ROWS);
}

}  // namespace

int menu_key_direction(uint32_t key)
{
    return key == nav_keys[NAV_DOWN] ? 1 : key == nav_keys[NAV_UP] ? -1 : 0;
}

int menu_list_last_page(int count)
{
    return (count + MENU_PAGE_ROWS - 1) / MENU_PAGE_ROWS - 1;
}

// A list's rows and, after them, Next Page: the hit list from the first row
// on.
void menu_list_rows(ui_rect** out, ui_button* rows)
{
    for (int i = 0; i < MENU_PAGE_ROWS; i++)
        out[i] = &rows[i].rect;
    out[MENU_PAGE_ROWS] = &menu_next_page.rect;
}

// A page turned by d, kept within the pages there are.
int menu_list_turn_page(int page, int d, int count)
{
    return std::max(std::min(page + d, menu_list_last_page(count)), 0);
}

void menu_list_fill_rows(ui_button* rows, const char* const* texts, int count, int page)
{
    for (int i = 0; i < MENU_PAGE_ROWS; i++) {
        int k = page * MENU_PAGE_ROWS + i;
        rows[i].text = texts && k < count ? texts[k] : nullptr;
    }
}

// "up" and "down" over a list whose rows start at `first`, with Next Page
// right after them: the empty rows of the last page are passed over.
void menu_list_move(uint32_t key, int first, int count, int page)
{
    int d = menu_key_direction(key);
    if (!d)
        return;
    const int next = first + MENU_PAGE_ROWS;
    menu_row += d;
    int shown = options_on_page(count, page);
    if (count - page * MENU_PAGE_ROWS < MENU_PAGE_ROWS + 1 && menu_row >= first + shown && menu_row < next)
        menu_row = d > 0 ? next : first + shown - 1;
    menu_row = std::clamp(menu_row, 0, next);
}

// The list rows and the page buttons below a header: Prev Page at the pen,
// then the rows one list step apart, then Next Page. Hidden page buttons
// take no room away from the rows.
void menu_draw_list(ui_pen* pen, ui_scale scale, int first, ui_button* rows, bool striped, bool show_prev,
                    bool show_next)
{
    if (show_prev)
        ui_draw_button(&menu_prev_page, menu_row == first - 1, *pen, scale, MENU_LIST_WIDTH, 0);
    else
        ui_hide_widget(&menu_prev_page.rect);
    ui_pen_advance(pen, 0, -G);
    for (int i = 0; i < MENU_PAGE_ROWS; i++) {
        ui_pen_advance(pen, 0, -MENU_LIST_STEP);
        if (!rows[i].text) {
            ui_hide_widget(&rows[i].rect);
            continue;
        }
        int focused = menu_row == first + i;
        if (striped)
            ui_draw_list_row(&rows[i], focused, *pen, scale, MENU_LIST_WIDTH, 0, i);
        else
            ui_draw_button(&rows[i], focused, *pen, scale, MENU_LIST_WIDTH, 0);
    }
    ui_pen_advance(pen, 0, -(MENU_LIST_STEP + G));
    if (show_next)
        ui_draw_button(&menu_next_page, menu_row == first + MENU_PAGE_ROWS, *pen, scale, MENU_LIST_WIDTH, 0);
    else
        ui_hide_widget(&menu_next_page.rect);
}

void menu_store_pick(int index)
{
    ui_choice* c = choice_list.target;
    if (c && index >= 0 && index < c->count)
        c->value = index;
}

void menu_open_choice_list(ui_choice* target, const char* title, void (*pick)(int index))
{
    choice_list.return_screen = menu_current;
    choice_list.target = target;
    choice_list.title = title;
    choice_list.choice_list_pick = pick;
    choice_list.page = 0;
    menu_list_fill_rows(choice_list.rows, target->options, target->count, 0);
    menu_open(MENU_CHOICE_LIST);
}

ui_rect* const* menu_choice_list_hit_list()
{
    static ui_rect* list[2 + MENU_PAGE_ROWS + 2] = {&cancel_button.rect, &menu_prev_page.rect};
    menu_list_rows(list + 2, choice_list.rows);
    return list;
}

void menu_draw_choice_list()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen(choice_list.title, &cancel_button, &pen, &scale);
    ui_pen_advance(&pen, 0.33f, -2);
    menu_draw_list(&pen, scale, 2, choice_list.rows, true, true, true);
    ui_panel_end();
}

void menu_handle_choice_list(uint32_t key)
{
    ui_choice* target = choice_list.target;
    const int count = target ? target->count : 0;
    menu_list_move(key, 2, count, choice_list.page);
    const int row = menu_row;
    if (row == 0) {
        menu_press_opens(key, &cancel_button, choice_list.return_screen);
    } else if (row == 1 || row == 2 + MENU_PAGE_ROWS) {
        if (!ui_handle_button(row == 1 ? &menu_prev_page : &menu_next_page, key))
            return;
        choice_list.page = menu_list_turn_page(choice_list.page, row == 1 ? -1 : 1, count);
        menu_list_fill_rows(choice_list.rows, target ? target->options : nullptr, count, choice_list.page);
    } else {
        ui_button* b = &choice_list.rows[row - 2];
        int index = choice_list.page * MENU_PAGE_ROWS + row - 2;
        if (!b->text || index >= count || !ui_handle_button(b, key))
            return;
        menu_open(choice_list.return_screen);
        if (choice_list.choice_list_pick)
            choice_list.choice_list_pick(index);
    }
}
