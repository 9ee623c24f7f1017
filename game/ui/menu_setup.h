// The bike setup screens: Bike Setup (the bike, the rider's look, name and
// plate, the aids and brakes), Suspension and Gearing (with the workshop
// figures of the chosen bike beside the clicks) and Advanced Stability
// Setup (the fifteen settings one Stability value spreads over). Every
// value lives in the setup's widget records; a change reaches the rider in
// the viewed slot at once when that rider rides on this computer, and a
// change to what the network rider description carries asks an online
// client to send it again.
#pragma once

#include "game/ui/menu.h"

#include <cstddef>
#include <cstdint>

struct rider;

// Each screen's drawing, its keys and its rows in row order (see
// menu_hit_list).
void menu_draw_bike_setup();
void menu_handle_bike_setup(uint32_t key);
ui_rect* const* menu_bike_setup_hit_list();
void menu_draw_suspension();
void menu_handle_suspension(uint32_t key);
ui_rect* const* menu_suspension_hit_list();
void menu_draw_stability();
void menu_handle_stability(uint32_t key);
ui_rect* const* menu_stability_hit_list();

// The Bike choice list's pick: a different bike rebuilds the Bike Graphics
// list for it, its first option chosen.
void menu_refresh_bike_graphics(int index);

// The rider in the viewed slot when it rides on this computer, else null:
// only that rider takes the changes made on these screens.
rider* menu_setup_viewed_local_rider();

// The figure a Suspension and Gearing row shows over its bar for the chosen
// bike ("12.345 kg/mm", "27.00 teeth"); 0 when the row shows none or the
// bike is not in the bike table.
int menu_suspension_derived_text(int row, char* out, size_t size);
