// The bike setup screens as far as the menus reach them so far: each shows
// its title and its Back button, which leads to its parent screen. Their
// rows come with the bike setup menus.
#include "game/menu.h"

namespace {

ui_button back_to_main = {"Back to Main Menu", {}};
ui_button back_to_bike_setup = {"Back to Bike Setup Menu", {}};

ui_rect* bike_setup_list[2] = {&back_to_main.rect, nullptr};
ui_rect* sub_screen_list[2] = {&back_to_bike_setup.rect, nullptr};

void draw_titled(const char* title, ui_button* back)
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen(title, back, &pen, &scale);
    ui_panel_end();
}

void handle_back(uint32_t key, ui_button* back, int32_t parent)
{
    menu_move_row(key, 0);
    if (ui_handle_button(back, key))
        menu_open(parent);
}

}  // namespace

ui_rect* const* menu_setup_hit_list(int32_t screen)
{
    return screen == MENU_BIKE_SETUP ? bike_setup_list : sub_screen_list;
}

void menu_draw_bike_setup()
{
    draw_titled("Bike Setup", &back_to_main);
}

void menu_handle_bike_setup(uint32_t key)
{
    handle_back(key, &back_to_main, MENU_MAIN);
}

void menu_draw_suspension()
{
    draw_titled("Suspension and Gearing", &back_to_bike_setup);
}

void menu_handle_suspension(uint32_t key)
{
    handle_back(key, &back_to_bike_setup, MENU_BIKE_SETUP);
}

void menu_draw_stability()
{
    draw_titled("Advanced Stability Setup", &back_to_bike_setup);
}

void menu_handle_stability(uint32_t key)
{
    handle_back(key, &back_to_bike_setup, MENU_BIKE_SETUP);
}
