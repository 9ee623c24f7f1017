// The graphics, controls, multiplayer, console and quit screens as far as
// the menus reach them so far: each shows its title and its Back button.
// Their rows, the console and the quit screen's text come with those
// screens.
#include "game/menu.h"

namespace {

ui_button back_to_main = {"Back to Main Menu", {}};
ui_button back_to_graphics = {"Back to Graphics/Sound Menu", {}};

ui_rect* main_child_list[2] = {&back_to_main.rect, nullptr};
ui_rect* adv_graphics_list[2] = {&back_to_graphics.rect, nullptr};
ui_rect* no_rows[1] = {nullptr};

}  // namespace

ui_rect* const* menu_options_hit_list(int32_t screen)
{
    switch (screen) {
    case MENU_ADV_GRAPHICS: return adv_graphics_list;
    case MENU_CONSOLE: return no_rows;
    default: return main_child_list;
    }
}

void menu_draw_controls()
{
    menu_draw_titled("Customize Controls", &back_to_main);
}

void menu_handle_controls(uint32_t key)
{
    menu_handle_back(key, &back_to_main, MENU_MAIN);
}

void menu_draw_graphics()
{
    menu_draw_titled("Graphics/Sound Setup", &back_to_main);
}

void menu_handle_graphics(uint32_t key)
{
    menu_handle_back(key, &back_to_main, MENU_MAIN);
}

void menu_draw_adv_graphics()
{
    menu_draw_titled("Advanced Graphics Setup", &back_to_graphics);
}

void menu_handle_adv_graphics(uint32_t key)
{
    menu_handle_back(key, &back_to_graphics, MENU_GRAPHICS);
}

void menu_draw_multiplayer()
{
    menu_draw_titled("Multiplayer", &back_to_main);
}

void menu_handle_multiplayer(uint32_t key)
{
    menu_handle_back(key, &back_to_main, MENU_MAIN);
}

void menu_draw_console() {}

void console_handle_key(uint32_t key) {}

void menu_draw_quit()
{
    menu_draw_backdrop();
}
