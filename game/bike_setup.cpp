/*
 * Holds the choices and sliders of the bike setup, with the texture lists behind them, and fills
 * the Bike choice from the bike table. That choice has no options until setup_init_bike_choice has
 * run, so the call must come before its first use.
 */
#include "game/bike_setup.h"

#include "bike/bike_info.h"
#include "game/config.h"

namespace {

// Two options, so the count of 2 in the choices that use it must match.
const char* const NO_YES[] = {"No", "Yes"};

// The table's names are the Bike choice's options.
const char* bike_names[BIKE_COUNT];

}  // namespace

// Points at bike_names from the start, while the count stays 0 until the names are filled in.
ui_choice cfg_bike = {"Bike", bike_names, 0, 0, {}};
ui_choice cfg_rider_texture = {"Riding Gear", nullptr, 0, 0, {}};
ui_choice cfg_head_texture = {"Helmet", nullptr, 0, 0, {}};
ui_choice cfg_bike_texture = {"Bike Graphics", nullptr, 0, 0, {}};
ui_choice cfg_wheel_texture = {"Wheel Graphics", nullptr, 0, 0, {}};
ui_slider cfg_stability = {"Stability", 100, 1, 0, 100, {}, 0, 0};
ui_choice cfg_sticky_dab = {"Sticky Sit/Dab", NO_YES, 2, CFG_NO, {}};
ui_choice cfg_reverse_steering = {"Reversed Steering", NO_YES, 2, CFG_YES, {}};

growable_array rider_texture_paths, rider_texture_names;
growable_array head_texture_paths, head_texture_names;
growable_array bike_texture_paths, bike_texture_names;
growable_array wheel_texture_paths, wheel_texture_names;

// Look up by bike index, not by prefix: several bikes share one, such as "kx450f-" at 2 and 8.
const char* const bike_graphics_prefixes[] = {
    "450sxfv2013-", "crf450v2013-", "kx450f-",     "rmz450-",      "yz450f-",      "350sxfv2013-", "450sxf-",
    "crf450-",      "kx450f-",      "rmz450-",     "yz450f-",      "350sxf-",      "250sx-",       "cr250-",
    "kx250-",       "rm250-",       "yz250-",      "250sxfv2013-", "crf250v2010-", "kx250fv2013-", "rmz250v2010-",
    "yz250fv2010-", "250sxf-",      "crf250-",     "kx250f-",      "rmz250-",      "yz250f-",      "crf250-",
    "kx250f-",      "rmz250-",      "yz250f-",     "crf250-",      "kx250f-",      "rmz250-",      "yz250f-",
    "yz250f_se-",   "125sx-",       "cr125-",      "kx125-",       "rm125-",       "yz125-",       "cr125-",
    "kx125-",       "rm125-",       "yz125-",
};
// Catches a missing or extra prefix when a bike is added, but not one in the wrong place.
static_assert(sizeof bike_graphics_prefixes / sizeof bike_graphics_prefixes[0] == BIKE_COUNT);

void setup_init_bike_choice()
{
    for (int i = 0; i < BIKE_COUNT; i++)
        bike_names[i] = bike_info_table[i]->name;
    // Names and count must both be set before an option is chosen by name.
    cfg_bike.count = BIKE_COUNT;
    ui_choice_set_by_name(&cfg_bike, "450sxf(2013)");
}

void setup_apply_stability(int stability)
{
}
