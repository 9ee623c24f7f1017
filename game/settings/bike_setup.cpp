/*
 * Holds the player's bike setup as menu widgets, and moves it between text and a rider. SETUP_KEYS
 * ties each text key to one widget: setup_set_key reads a value into it and setup_write_text
 * writes it back out, while setup_apply_to_bike converts the physics settings' units and passes
 * them on through setup_setters. Stability is a master slider that overwrites fifteen others, so
 * the order in which keys are read matters. setup_init_bike_choice has to run before a bike can be
 * chosen by name, because the choice starts with no options.
 */
#include "game/settings/bike_setup.h"

#include "bike/bike_info.h"
#include "bike/rider_controls.h"
#include "core/fs_stream.h"
#include "core/rider_assets.h"
#include "game/settings/bike_setup_test.h"
#include "game/settings/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The option's index is the stored value, and for settings such as automatic shifting it goes
// straight to the rider as the flag, so No has to stay first.
const char* const NO_YES[] = {"No", "Yes"};
// Antilock is index 1, which setup_apply_to_bike passes on as the antilock flag.
const char* const BRAKES[] = {"Normal", "Antilock"};
const char* const STOP_WHEELIES[] = {"No", "Yes", "Front Only"};

// The Bike choice's options: the bike table's names in the choice's order.
const char* bike_names[BIKE_COUNT];

// The default rider name; SETUP_DEFAULT_RIDER_NAME says the same.
char name_text[64] = "Robin Hale";
// Three characters and the terminator, matching the limit of 3 in cfg_number; the name's 64 bytes
// match its limit of 63 in the same way.
char number_text[4] = "999";

ui_choice no_yes(const char* label, int value)
{
    return ui_choice{label, NO_YES, 2, value, {}};
}

ui_slider slider(const char* label, double value, double step, double min, double max)
{
    return ui_slider{label, value, step, min, max, {}, 0, 0};
}

}  // namespace

const char* const SETUP_DEFAULT_RIDER_NAME = "Robin Hale";
// Indexed by the Stop Wheelies choice: No gives 0, Yes gives 3 and Front Only gives 2. The rider
// gets the code, not the index, so this table and STOP_WHEELIES must keep the same order.
const int stop_wheelies_codes[3] = {0, 3, 2};

// The count stays 0 until setup_init_bike_choice fills bike_names.
ui_choice cfg_bike = {"Bike", bike_names, 0, 0, {}};
ui_text_field cfg_name = {"Name", 63, name_text, 0, 1, {}};
ui_text_field cfg_number = {"Number", 3, number_text, 0, 0, {}};
// The four texture choices start without options; the bike's list is filled by
// setup_refresh_bike_graphics and depends on the chosen bike.
ui_choice cfg_rider_texture = {"Riding Gear", nullptr, 0, 0, {}};
ui_choice cfg_head_texture = {"Helmet", nullptr, 0, 0, {}};
ui_choice cfg_bike_texture = {"Bike Graphics", nullptr, 0, 0, {}};
ui_choice cfg_wheel_texture = {"Wheel Graphics", nullptr, 0, 0, {}};
// The numbers are the starting value, the step, the minimum and the maximum. The starting values
// below are not worked out from this one: setup_apply_stability(100) would set Roll Damping to 80,
// while it starts at 60.
ui_slider cfg_stability = slider("Stability", 100, 1, 0, 100);
ui_slider cfg_leveling = slider("Leveling", 20, 1, 0, 100);
ui_slider cfg_roll_damping = slider("Roll Damping", 60, 1, 0, 100);
// Held in degrees, as is the restricted lock angle; both are turned into radians only when applied
// to the rider.
ui_slider cfg_roll_limit_angle = slider("Roll Limit Angle", 45, 1, 0, 180);
ui_slider cfg_roll_limit_factor = slider("Roll Limit Factor", 10, 1, 0, 64);
ui_slider cfg_steering_damping = slider("Steering Damping", 45, 1, 0, 100);
ui_slider cfg_steering_strength = slider("Steering Strength", 75, 1, 0, 100);
ui_slider cfg_max_steering_force = slider("Max Steering Force", 400, 5, 0, 1000);
ui_slider cfg_direct_steering = slider("Direct Steering", 1, 0.125, 0, 1);
ui_slider cfg_slow_damping_speed = slider("Slow Damping Speed", 40, 1, 0, 100);
ui_slider cfg_slow_damping_factor = slider("Slow Damping Factor", 2, 0.25, 1, 10);
ui_slider cfg_land_damping_falloff = slider("Landing Damping Falloff", 0.25, 0.0625, 0, 0.5);
ui_slider cfg_land_damping_factor = slider("Landing Damping Factor", 2, 0.25, 1, 3);
ui_slider cfg_full_lock_speed = slider("Full Lock Speed", 10, 1, 1, 100);
ui_slider cfg_restricted_lock_speed = slider("Restricted Lock Speed", 50, 1, 1, 100);
ui_slider cfg_restricted_lock = slider("Restricted Lock Angle", 7.5, 0.125, 0, 45);
ui_choice cfg_arcade = no_yes("Arcade Physics", CFG_YES);
// Nonzero turns arcade physics off when the setup is applied, without changing the player's own
// choice in cfg_arcade, which is still what gets written out.
int32_t no_arcade = 0;
ui_choice cfg_front_brake = {"Front Brake", BRAKES, 2, 1, {}};
ui_choice cfg_rear_brake = {"Rear Brake", BRAKES, 2, 0, {}};
ui_choice cfg_stop_wheelies = {"Stop Wheelies", STOP_WHEELIES, 3, 0, {}};
ui_choice cfg_auto_shift = no_yes("Automatic Shifting", CFG_YES);
ui_choice cfg_auto_dab = no_yes("Dab When Stopped", CFG_YES);
ui_choice cfg_auto_align = no_yes("Realign After Fall", CFG_YES);
ui_choice cfg_sticky_dab = no_yes("Sticky Sit/Dab", CFG_NO);
ui_choice cfg_reverse_steering = no_yes("Reversed Steering", CFG_YES);
ui_choice cfg_lean_indicator = no_yes("Lean Indicator", CFG_YES);
ui_slider cfg_auto_clutch_rpms = slider("Auto Clutch RPMs", 5000, 100, 0, 5000);
ui_slider cfg_brake_torque = slider("Braking Torque (Front)", 250, 10, 0, 500);
ui_slider cfg_rear_brake_torque = slider("Braking Torque (Rear)", 250, 10, 0, 500);
// Shown in miles per hour but applied in feet per second: the default 20 becomes 20 * 88 / 60,
// about 29.3.
ui_slider cfg_max_dab_speed = slider("Max Dab Speed (MPH)", 20, 1, 5, 60);
ui_slider cfg_front_sprocket_adjustment = slider("Countershaft Sprocket", 0, 1, -2, 2);
ui_slider cfg_rear_sprocket_adjustment = slider("Rear Sprocket", 0, 1, -2, 2);
// For the damping sliders the middle value 50 gives a factor of 1. The spring rate, preload and
// oil level sliders use the same 0 to 100 range but are passed as fractions, so their 50 becomes
// 0.5.
ui_slider cfg_fork_compression_adjustment = slider("Fork Compression Damping", 50, 1, 0, 100);
ui_slider cfg_fork_rebound_adjustment = slider("Fork Rebound Damping", 50, 1, 0, 100);
ui_slider cfg_fork_spring_rate_adjustment = slider("Fork Spring Rate", 50, 1, 0, 100);
ui_slider cfg_fork_preload_adjustment = slider("Fork Preload", 50, 1, 0, 100);
ui_slider cfg_fork_oil_level_adjustment = slider("Fork Oil Level", 50, 1, 0, 100);
ui_slider cfg_shock_compression_adjustment = slider("Shock Compression Damping", 50, 1, 0, 100);
ui_slider cfg_shock_rebound_adjustment = slider("Shock Rebound Damping", 50, 1, 0, 100);
ui_slider cfg_shock_spring_rate_adjustment = slider("Shock Spring Rate", 50, 1, 0, 100);
ui_slider cfg_shock_preload_adjustment = slider("Shock Preload", 50, 1, 0, 100);
ui_slider cfg_rider_yspring = slider("Rider Vertical Spring", 50, 1, 0, 100);
ui_slider cfg_rider_ydamping = slider("Rider Vertical Damping", 50, 1, 0, 100);
ui_slider cfg_rider_zspring = slider("Rider Forward Spring", 50, 1, 0, 100);
ui_slider cfg_rider_zdamping = slider("Rider Forward Damping", 50, 1, 0, 100);
// Already a fraction, so unlike the other rider sliders it is applied without dividing by 100.
ui_slider cfg_rider_mass_distribution = slider("Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5);

// Each texture kind has a paths array and a names array. A choice's options point into the names
// array's own storage, so a choice has to be pointed at it again whenever its list is rebuilt.
growable_array rider_texture_paths, rider_texture_names;
growable_array head_texture_paths, head_texture_names;
growable_array bike_texture_paths, bike_texture_names;
growable_array wheel_texture_paths, wheel_texture_names;

// Looked up with the Bike choice's index, so the order must be that of BIKE_CHOICE_NAMES. Prefixes
// may repeat where bikes share graphics: kx450f(2013) and kx450f(2011) both use "kx450f-", and
// rs50cr uses "cr125-".
const char* const bike_graphics_prefixes[] = {
    "450sxfv2013-", "crf450v2013-", "kx450f-", "rmz450-",      "yz450f-",      "350sxfv2013-", "450sxf-",
    "crf450-",      "kx450f-",      "rmz450-", "yz450f-",      "350sxf-",      "250sx-",       "cr250-",
    "kx250-",       "rm250-",       "yz250-",  "250sxfv2013-", "crf250v2010-", "kx250fv2013-", "rmz250v2010-",
    "yz250fv2010-", "250sxf-",      "crf250-", "kx250f-",      "rmz250-",      "yz250f-",      "crf250-",
    "kx250f-",      "rmz250-",      "yz250f-", "crf250-",      "kx250f-",      "rmz250-",      "yz250f-",
    "yz250f_se-",   "125sx-",       "cr125-",  "kx125-",       "rm125-",       "yz125-",       "cr125-",
    "kx125-",       "rm125-",       "yz125-",
};
// This catches a missing or extra entry but not two entries in the wrong order.
static_assert(sizeof bike_graphics_prefixes / sizeof bike_graphics_prefixes[0] == BIKE_COUNT);

namespace {

// The Bike choice lists the bikes newest first by class, not in the bike
// table's order; each name here goes with the prefix at the same index.
const char* const BIKE_CHOICE_NAMES[] = {
    "450sxf(2013)",    "crf450(2013)", "kx450f(2013)", "rmz450(2013)", "yz450f(2013)", "350sxf(2013)", "450sxf(2011)",
    "crf450(2011)",    "kx450f(2011)", "rmz450(2011)", "yz450f(2011)", "350sxf(2011)", "250sx(2012)",  "cr250(2007)",
    "kx250(2006)",     "rm250(2008)",  "yz250(2012)",  "250sxf(2013)", "crf250(2013)", "kx250f(2013)", "rmz250(2013)",
    "yz250f(2013)",    "250sxf(2009)", "crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)", "crf250(2008)",
    "kx250f(2008)",    "rmz250(2008)", "yz250f(2008)", "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)",
    "yz250f_se(2006)", "125sx",        "cr125",        "kx125",        "rm125",        "yz125",        "rs50cr",
    "rs50kx",          "rs50rm",       "rs50yz",
};
// setup_init_bike_choice copies BIKE_COUNT names from here, so a shorter table would be read past
// its end.
static_assert(sizeof BIKE_CHOICE_NAMES / sizeof BIKE_CHOICE_NAMES[0] == BIKE_COUNT);

}  // namespace

// The initialiser goes by position and must follow the field order of setup_rider_setters.
// Swapping two setters with the same signature would still compile and send one slider's value to
// the wrong setting.
const setup_rider_setters SETUP_RIDER_SETTERS = {
    rider_set_leveling,
    rider_set_roll_damping,
    rider_set_roll_limit_angle,
    rider_set_roll_limit_factor,
    rider_set_steering_damping,
    rider_set_steering_strength,
    rider_set_max_steering_force,
    rider_set_arcade,
    rider_set_front_antilock,
    rider_set_rear_antilock,
    rider_set_stop_wheelies,
    rider_set_auto_shift,
    rider_set_auto_dab,
    rider_set_auto_align,
    rider_set_direct_steering,
    rider_set_slow_damping_speed,
    rider_set_slow_damping_factor,
    rider_set_land_damping_falloff,
    rider_set_land_damping_factor,
    rider_set_full_lock_speed,
    rider_set_restricted_lock_speed,
    rider_set_restricted_lock,
    rider_set_auto_clutch_rpms,
    rider_set_brake_torque,
    rider_set_rear_brake_torque,
    rider_set_max_dab_speed,
    rider_set_sprocket_adjustment,
    rider_set_fork_adjustment,
    rider_set_shock_adjustment,
    rider_set_rider_springs,
    rider_set_rider_damping,
    rider_set_mass_distribution,
};
// A changeable copy of the table above. setup_apply_to_bike calls only through this one, so
// replacing its entries redirects every setting while SETUP_RIDER_SETTERS keeps the real setters
// to restore from.
setup_rider_setters setup_setters = SETUP_RIDER_SETTERS;

namespace {

// Exactly one of the three widget pointers is set in each row. setup_set_key and setup_write_text
// test for a choice and a field and take whatever remains to be a slider, so a row with no widget
// would make them use a null pointer.
struct setup_key {
    const char* key;
    ui_choice* choice;
    ui_slider* slider;
    ui_text_field* field;
};

// The setup block's keys in the order they are written.
const setup_key SETUP_KEYS[] = {
    {"bike", &cfg_bike, nullptr, nullptr},
    {"name", nullptr, nullptr, &cfg_name},
    {"number", nullptr, nullptr, &cfg_number},
    {"rider_texture", &cfg_rider_texture, nullptr, nullptr},
    {"head_texture", &cfg_head_texture, nullptr, nullptr},
    {"bike_texture", &cfg_bike_texture, nullptr, nullptr},
    {"wheel_texture", &cfg_wheel_texture, nullptr, nullptr},
    {"stability", nullptr, &cfg_stability, nullptr},
    {"leveling", nullptr, &cfg_leveling, nullptr},
    {"roll_damping", nullptr, &cfg_roll_damping, nullptr},
    {"roll_limit_angle", nullptr, &cfg_roll_limit_angle, nullptr},
    {"roll_limit_factor", nullptr, &cfg_roll_limit_factor, nullptr},
    {"steering_damping", nullptr, &cfg_steering_damping, nullptr},
    {"steering_strength", nullptr, &cfg_steering_strength, nullptr},
    {"max_steering_force", nullptr, &cfg_max_steering_force, nullptr},
    {"direct_steering", nullptr, &cfg_direct_steering, nullptr},
    {"slow_damping_speed", nullptr, &cfg_slow_damping_speed, nullptr},
    {"slow_damping_factor", nullptr, &cfg_slow_damping_factor, nullptr},
    {"land_damping_falloff", nullptr, &cfg_land_damping_falloff, nullptr},
    {"land_damping_factor", nullptr, &cfg_land_damping_factor, nullptr},
    {"full_lock_speed", nullptr, &cfg_full_lock_speed, nullptr},
    {"restricted_lock_speed", nullptr, &cfg_restricted_lock_speed, nullptr},
    {"restricted_lock", nullptr, &cfg_restricted_lock, nullptr},
    {"arcade", &cfg_arcade, nullptr, nullptr},
    {"front_brake", &cfg_front_brake, nullptr, nullptr},
    {"rear_brake", &cfg_rear_brake, nullptr, nullptr},
    {"stop_wheelies", &cfg_stop_wheelies, nullptr, nullptr},
    {"auto_shift", &cfg_auto_shift, nullptr, nullptr},
    {"auto_dab", &cfg_auto_dab, nullptr, nullptr},
    {"auto_align", &cfg_auto_align, nullptr, nullptr},
    {"sticky_dab", &cfg_sticky_dab, nullptr, nullptr},
    {"reverse_steering", &cfg_reverse_steering, nullptr, nullptr},
    {"lean_indicator", &cfg_lean_indicator, nullptr, nullptr},
    {"auto_clutch_rpms", nullptr, &cfg_auto_clutch_rpms, nullptr},
    {"brake_torque", nullptr, &cfg_brake_torque, nullptr},
    {"rear_brake_torque", nullptr, &cfg_rear_brake_torque, nullptr},
    {"max_dab_speed", nullptr, &cfg_max_dab_speed, nullptr},
    {"front_sprocket_adjustment", nullptr, &cfg_front_sprocket_adjustment, nullptr},
    {"rear_sprocket_adjustment", nullptr, &cfg_rear_sprocket_adjustment, nullptr},
    {"fork_compression_adjustment", nullptr, &cfg_fork_compression_adjustment, nullptr},
    {"fork_rebound_adjustment", nullptr, &cfg_fork_rebound_adjustment, nullptr},
    {"fork_spring_rate_adjustment", nullptr, &cfg_fork_spring_rate_adjustment, nullptr},
    {"fork_preload_adjustment", nullptr, &cfg_fork_preload_adjustment, nullptr},
    {"fork_oil_level_adjustment", nullptr, &cfg_fork_oil_level_adjustment, nullptr},
    {"shock_compression_adjustment", nullptr, &cfg_shock_compression_adjustment, nullptr},
    {"shock_rebound_adjustment", nullptr, &cfg_shock_rebound_adjustment, nullptr},
    {"shock_spring_rate_adjustment", nullptr, &cfg_shock_spring_rate_adjustment, nullptr},
    {"shock_preload_adjustment", nullptr, &cfg_shock_preload_adjustment, nullptr},
    {"rider_yspring", nullptr, &cfg_rider_yspring, nullptr},
    {"rider_ydamping", nullptr, &cfg_rider_ydamping, nullptr},
    {"rider_zspring", nullptr, &cfg_rider_zspring, nullptr},
    {"rider_zdamping", nullptr, &cfg_rider_zdamping, nullptr},
    {"rider_mass_distribution", nullptr, &cfg_rider_mass_distribution, nullptr},
};

// One row per stability-driven setting, one column per 20 of Stability.
struct stability_row {
    // The preset is written straight into this slider's value, with no rounding to its step and no
    // check against its range.
    ui_slider* slider;
    // The columns stand for Stability 0, 20, 40, 60, 80 and 100.
    double column[6];
};

// A row with six equal columns still has an effect: moving Stability puts that setting back to the
// preset, so a Max Steering Force changed by hand returns to 400.
const stability_row stability_presets[15] = {
    {&cfg_restricted_lock, {45, 15, 10, 5, 5, 5}},     {&cfg_restricted_lock_speed, {50, 50, 50, 50, 50, 50}},
    {&cfg_full_lock_speed, {10, 10, 10, 10, 10, 10}},  {&cfg_max_steering_force, {400, 400, 400, 400, 400, 400}},
    {&cfg_land_damping_factor, {1, 1.5, 2, 2, 2, 2}},  {&cfg_land_damping_falloff, {0, 0.125, 0.25, 0.25, 0.25, 0.25}},
    {&cfg_slow_damping_factor, {1, 1, 1.5, 2, 2, 2}},  {&cfg_slow_damping_speed, {40, 40, 40, 40, 40, 40}},
    {&cfg_direct_steering, {1, 1, 1, 1, 1, 0}},        {&cfg_steering_strength, {75, 75, 75, 75, 75, 75}},
    {&cfg_steering_damping, {45, 45, 45, 45, 45, 45}}, {&cfg_roll_limit_factor, {0, 5, 10, 32, 32, 32}},
    {&cfg_roll_limit_angle, {90, 45, 45, 40, 35, 35}}, {&cfg_roll_damping, {40, 50, 60, 70, 75, 80}},
    {&cfg_leveling, {20, 20, 20, 20, 20, 20}},
};

// 2^(clicks × 0.02 - 1): half the bike's damping at 0 clicks, double at 100.
float damping_factor(const ui_slider& clicks)
{
    // At 50 clicks the exponent is 0 and the factor 1; at 75 it is 0.5 and the factor about 1.41.
    // Equal steps therefore multiply the damping by equal amounts.
    return float(std::pow(2.0, clicks.value * 0.02 - 1));
}

float f(const ui_slider& s)
{
    return float(s.value);
}

float radians(const ui_slider& degrees)
{
    // 45 degrees gives about 0.785.
    return float(degrees.value * (M_PI / 180));
}

float hundredths(const ui_slider& s)
{
    return float(s.value * 0.01);
}

}  // namespace

// Maps four bike names without a year to their 2008 models and returns any other name as the same
// pointer it was given, so the result lasts only as long as the argument. The name must not be
// null.
const char* bike_alias(const char* name)
{
    static const char* const aliases[4][2] = {
        {"crf250", "crf250(2008)"},
        {"kx250f", "kx250f(2008)"},
        {"rmz250", "rmz250(2008)"},
        {"yz250f", "yz250f(2008)"},
    };
    for (const auto& a : aliases)
        if (std::strcmp(name, a[0]) == 0)
            return a[1];
    return name;
}

// Run this before setup text is read. It selects the bike but doesn't list its graphics, which is
// left to setup_refresh_bike_graphics.
void setup_init_bike_choice()
{
    for (int i = 0; i < BIKE_COUNT; i++)
        bike_names[i] = BIKE_CHOICE_NAMES[i];
    cfg_bike.count = BIKE_COUNT;
    ui_choice_set_by_name(&cfg_bike, "450sxf(2013)");
}

void setup_refresh_bike_graphics()
{
    // The value indexes bike_graphics_prefixes directly, so one outside the table leaves the
    // current list as it is.
    if (cfg_bike.value < 0 || cfg_bike.value >= BIKE_COUNT)
        return;
    tex_list_variants(&bike_texture_paths, &bike_texture_names, bike_graphics_prefixes[cfg_bike.value]);
    // Taken again after each listing, since rebuilding the array may move its storage.
    cfg_bike_texture.options = static_cast<const char* const*>(bike_texture_names.data);
    cfg_bike_texture.count = bike_texture_names.count;
    // An index into the previous bike's list means nothing in the new one, so the selection goes
    // back to the first entry.
    cfg_bike_texture.value = 0;
}

// Returns 1 for a known key, whether or not its value was usable, and 0 for an unknown one.
// Neither string may be null.
int setup_set_key(const char* key, const char* value)
{
    for (const setup_key& k : SETUP_KEYS) {
        if (std::strcmp(k.key, key) != 0)
            continue;
        // The bike is tested ahead of the general choice branch because it also needs name
        // aliasing and a new graphics list. That resets the graphics choice, so a "bike_texture"
        // key has to come after "bike", as it does in SETUP_KEYS.
        if (k.choice == &cfg_bike) {
            ui_choice_set_by_name(&cfg_bike, bike_alias(value));
            setup_refresh_bike_graphics();
        } else if (k.field) {
            ui_text_field_set(k.field, value);
        } else if (k.choice) {
            ui_choice_set_by_name(k.choice, value);
        } else if (k.slider == &cfg_stability) {
            // The settings that follow in a block override single values.
            ui_slider_set_from_text(&cfg_stability, value);
            // The fraction is dropped here, so a Stability of 47.9 sets the presets for 47 while
            // the slider keeps what was read.
            setup_apply_stability(int(cfg_stability.value));
        } else {
            ui_slider_set_from_text(k.slider, value);
        }
        return 1;
    }
    return 0;
}

// Appends to the string without clearing it, one "key=value" line per row. The table's order makes
// the text load back correctly: "bike" precedes its graphics, and "stability" precedes the
// settings it would otherwise overwrite.
void setup_write_text(std::string* out)
{
    for (const setup_key& k : SETUP_KEYS) {
        *out += k.key;
        *out += '=';
        if (k.choice) {
            *out += ui_choice_text(k.choice);
        } else if (k.field) {
            *out += k.field->text;
        } else {
            // The largest double has 309 digits before the point; with a sign, the point and six
            // decimals that is 317 characters, so the conversion always fits.
            char buf[400];
            // std::to_chars ignores the locale, so the decimal mark is always a point: 0.33 is
            // written as 0.330000.
            auto r = std::to_chars(buf, buf + sizeof buf, k.slider->value, std::chars_format::fixed, 6);
            out->append(buf, r.ptr);
        }
        *out += '\n';
    }
}

// Gives 1 only when the whole text was accepted; a short write gives 0.
int setup_write(stream* s)
{
    std::string text;
    setup_write_text(&text);
    return fs_write(s, text.data(), int(text.size())) == int(text.size());
}

// Interpolates each row between its two nearest columns. For 50, c is 2.5, so k is 2 and frac 0.5:
// Roll Damping becomes 60 + 0.5 * (70 - 60) = 65 and the restricted lock 7.5. Returns the lower
// column's index, 0 to 4.
int setup_apply_stability(int stability)
{
    double c = std::clamp(stability * 5 * 0.01, 0.0, 5.0);
    // k stops at 4 so that column[k + 1] exists. For 100, c is 5 and frac becomes 1, which gives
    // exactly the last column.
    int k = std::clamp(int(std::floor(c)), 0, 4);
    double frac = c - k;
    for (const stability_row& row : stability_presets)
        row.slider->value = row.column[k] + frac * (row.column[k + 1] - row.column[k]);
    return k;
}

// Sends the sliders' present values, so it has to be called again after a change. Stability itself
// isn't sent, as it acts only through the sliders it has overwritten; the bike, name, number,
// textures, Sticky Sit/Dab, Reversed Steering and Lean Indicator aren't passed on here either.
void setup_apply_to_bike(rider* r)
{
    const setup_rider_setters& s = setup_setters;
    s.leveling(r, f(cfg_leveling));
    s.roll_damping(r, f(cfg_roll_damping));
    s.roll_limit_angle(r, radians(cfg_roll_limit_angle));
    s.roll_limit_factor(r, f(cfg_roll_limit_factor));
    s.steering_damping(r, f(cfg_steering_damping));
    s.steering_strength(r, f(cfg_steering_strength));
    s.max_steering_force(r, f(cfg_max_steering_force));
    s.arcade(r, no_arcade ? 0 : cfg_arcade.value);
    s.front_antilock(r, cfg_front_brake.value);
    s.rear_antilock(r, cfg_rear_brake.value);
    // The clamp keeps the lookup inside the three codes even if the choice holds an index out of
    // range.
    s.stop_wheelies(r, stop_wheelies_codes[std::clamp(cfg_stop_wheelies.value, 0, 2)]);
    s.auto_shift(r, cfg_auto_shift.value);
    s.auto_dab(r, cfg_auto_dab.value);
    s.auto_align(r, cfg_auto_align.value);
    s.direct_steering(r, f(cfg_direct_steering));
    s.slow_damping_speed(r, f(cfg_slow_damping_speed));
    s.slow_damping_factor(r, f(cfg_slow_damping_factor));
    s.land_damping_falloff(r, f(cfg_land_damping_falloff));
    s.land_damping_factor(r, f(cfg_land_damping_factor));
    s.full_lock_speed(r, f(cfg_full_lock_speed));
    s.restricted_lock_speed(r, f(cfg_restricted_lock_speed));
    s.restricted_lock(r, radians(cfg_restricted_lock));
    s.auto_clutch_rpms(r, f(cfg_auto_clutch_rpms));
    s.brake_torque(r, f(cfg_brake_torque));
    s.rear_brake_torque(r, f(cfg_rear_brake_torque));
    // Miles per hour to feet per second.
    s.max_dab_speed(r, float(cfg_max_dab_speed.value * 88 / 60));
    s.sprocket_adjustment(r, f(cfg_front_sprocket_adjustment), f(cfg_rear_sprocket_adjustment));
    // Compression comes before rebound, both as factors; the remaining values are fractions from 0
    // to 1.
    s.fork_adjustment(r, damping_factor(cfg_fork_compression_adjustment), damping_factor(cfg_fork_rebound_adjustment),
                      hundredths(cfg_fork_spring_rate_adjustment), hundredths(cfg_fork_preload_adjustment),
                      hundredths(cfg_fork_oil_level_adjustment));
    s.shock_adjustment(r, damping_factor(cfg_shock_compression_adjustment),
                       damping_factor(cfg_shock_rebound_adjustment), hundredths(cfg_shock_spring_rate_adjustment),
                       hundredths(cfg_shock_preload_adjustment));
    s.rider_springs(r, hundredths(cfg_rider_yspring), hundredths(cfg_rider_zspring));
    s.rider_damping(r, hundredths(cfg_rider_ydamping), hundredths(cfg_rider_zdamping));
    s.mass_distribution(r, f(cfg_rider_mass_distribution));
}
