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

struct rider;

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

// Where the Stability row spreads a new whole value over the advanced
// settings (setup_apply_stability; tests put their own).
extern int (*menu_setup_apply_stability)(int stability);
