// The player's bike setup: the bike and rider look, the physics aids and the
// stability value that spreads over the steering and damping settings.
#pragma once

#include "game/ui_widget.h"
#include "platform/truv_array.h"

extern ui_choice cfg_bike;
extern ui_choice cfg_rider_texture;  // "Riding Gear"
extern ui_choice cfg_head_texture;   // "Helmet"
extern ui_choice cfg_bike_texture;   // "Bike Graphics"
extern ui_choice cfg_wheel_texture;  // "Wheel Graphics"
extern ui_slider cfg_stability;
extern ui_choice cfg_sticky_dab;
extern ui_choice cfg_reverse_steering;

// The texture variants behind the four look choices (paths and names).
extern growable_array rider_texture_paths, rider_texture_names;
extern growable_array head_texture_paths, head_texture_names;
extern growable_array bike_texture_paths, bike_texture_names;
extern growable_array wheel_texture_paths, wheel_texture_names;

// The texture-name prefix of each bike's graphics, in the bike table's order.
extern const char* const bike_graphics_prefixes[];

// Gives the Bike choice the bike table's names, "450sxf(2013)" chosen.
void setup_init_bike_choice();

// Sets the stability-driven settings from the Stability value (its body
// comes later).
void setup_apply_stability(int stability);
