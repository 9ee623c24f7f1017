// The player's bike setup: the bike and rider look, name and plate number,
// the physics aids, brakes, suspension, gearing and rider springs, each in
// the widget record of its setup screen. The setup block ("key=value" lines
// in a fixed order) is saved inside "@config" and as named setup files;
// one Stability value spreads over fifteen steering and damping settings.
#pragma once

#include "game/settings/ui_record.h"
#include "platform/truv_array.h"

#include <string>

struct stream;
struct rider;

extern ui_choice cfg_bike;
extern ui_text_field cfg_name;       // "Name", 63 characters, insert mode
extern ui_text_field cfg_number;     // "Number", 3 characters, overwrite mode
extern ui_choice cfg_rider_texture;  // "Riding Gear"
extern ui_choice cfg_head_texture;   // "Helmet"
extern ui_choice cfg_bike_texture;   // "Bike Graphics"
extern ui_choice cfg_wheel_texture;  // "Wheel Graphics"
extern ui_slider cfg_stability;
// The fifteen stability-driven settings (the angles in degrees).
extern ui_slider cfg_leveling;
extern ui_slider cfg_roll_damping;
extern ui_slider cfg_roll_limit_angle;
extern ui_slider cfg_roll_limit_factor;
extern ui_slider cfg_steering_damping;
extern ui_slider cfg_steering_strength;
extern ui_slider cfg_max_steering_force;
extern ui_slider cfg_direct_steering;
extern ui_slider cfg_slow_damping_speed;
extern ui_slider cfg_slow_damping_factor;
extern ui_slider cfg_land_damping_falloff;
extern ui_slider cfg_land_damping_factor;
extern ui_slider cfg_full_lock_speed;
extern ui_slider cfg_restricted_lock_speed;
extern ui_slider cfg_restricted_lock;
extern ui_choice cfg_arcade;
// Set by the server's "no_arcade" command: the arcade aids stay off.
extern int32_t no_arcade;
extern ui_choice cfg_front_brake;
extern ui_choice cfg_rear_brake;
extern ui_choice cfg_stop_wheelies;
extern ui_choice cfg_auto_shift;
extern ui_choice cfg_auto_dab;
extern ui_choice cfg_auto_align;
extern ui_choice cfg_sticky_dab;
extern ui_choice cfg_reverse_steering;
extern ui_choice cfg_lean_indicator;
extern ui_slider cfg_auto_clutch_rpms;
extern ui_slider cfg_brake_torque;
extern ui_slider cfg_rear_brake_torque;
extern ui_slider cfg_max_dab_speed;  // MPH
extern ui_slider cfg_front_sprocket_adjustment;
extern ui_slider cfg_rear_sprocket_adjustment;
extern ui_slider cfg_fork_compression_adjustment;  // clicks
extern ui_slider cfg_fork_rebound_adjustment;
extern ui_slider cfg_fork_spring_rate_adjustment;
extern ui_slider cfg_fork_preload_adjustment;
extern ui_slider cfg_fork_oil_level_adjustment;
extern ui_slider cfg_shock_compression_adjustment;
extern ui_slider cfg_shock_rebound_adjustment;
extern ui_slider cfg_shock_spring_rate_adjustment;
extern ui_slider cfg_shock_preload_adjustment;
extern ui_slider cfg_rider_yspring;
extern ui_slider cfg_rider_ydamping;
extern ui_slider cfg_rider_zspring;
extern ui_slider cfg_rider_zdamping;
extern ui_slider cfg_rider_mass_distribution;

extern const char* const SETUP_DEFAULT_RIDER_NAME;

// The rider option value of each "Stop Wheelies" option.
extern const int stop_wheelies_codes[3];

// The texture variants behind the four look choices (paths and names).
extern growable_array rider_texture_paths, rider_texture_names;
extern growable_array head_texture_paths, head_texture_names;
extern growable_array bike_texture_paths, bike_texture_names;
extern growable_array wheel_texture_paths, wheel_texture_names;

// The texture-name prefix of each bike's graphics, in the Bike choice's order.
extern const char* const bike_graphics_prefixes[];

// Older bike names map to the bike they meant ("kx250f" to "kx250f(2008)");
// any other name comes back as it is.
const char* bike_alias(const char* name);

// Gives the Bike choice the bike table's names (newest first by class),
// "450sxf(2013)" chosen.
void setup_init_bike_choice();

// Rebuilds the Bike Graphics list for the bike now chosen, its first
// option selected.
void setup_refresh_bike_graphics();

// 1 when the key is a setup key (whether or not the value was usable).
int setup_set_key(const char* key, const char* value);

// The setup block, one "key=value" line per setup key in order.
void setup_write_text(std::string* out);
// The block written to the stream; 1 when every write succeeded.
int setup_write(stream* s);

// Sets the fifteen stability-driven settings from the Stability value
// (0..100; outside acts as the nearer end); the preset column used.
int setup_apply_stability(int stability);

// Pushes every setup value into the rider through its setters.
void setup_apply_to_bike(rider* r);
