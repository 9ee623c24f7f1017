// The bike setup screens as far as the menus reach them so far: each shows
// its title and its Back button, which leads to its parent screen. Their
// rows come with the bike setup menus.
#include "game/menu.h"

namespace {

ui_button back_to_main = {"Back to Main Menu", {}};
ui_button back_to_bike_setup = {"Back to Bike Setup Menu", {}};

ui_rect* bike_setup_list[2] = {&back_to_main.rect, nullptr};
ui_rect* sub_screen_list[2] = {&back_to_bike_setup.rect, nullptr};

}  // namespace

ui_rect* const* menu_setup_hit_list(int32_t screen)
{
    return screen == MENU_BIKE_SETUP ? bike_setup_list : sub_screen_list;
}

void menu_draw_bike_setup()
{
    menu_draw_titled("Bike Setup", &back_to_main);
}

void menu_handle_bike_setup(uint32_t key)
{
    menu_handle_back(key, &back_to_main, MENU_MAIN);
}

void menu_draw_suspension()
{
    menu_draw_titled("Suspension and Gearing", &back_to_bike_setup);
}

void menu_handle_suspension(uint32_t key)
{
    menu_handle_back(key, &back_to_bike_setup, MENU_BIKE_SETUP);
}

void menu_draw_stability()
{
    menu_draw_titled("Advanced Stability Setup", &back_to_bike_setup);
}

void menu_handle_stability(uint32_t key)
{
    menu_handle_back(key, &back_to_bike_setup, MENU_BIKE_SETUP);
}
