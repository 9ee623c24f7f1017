/*
 * Draws and handles the Bike Setup, Suspension and Gearing and Advanced Stability Setup screens.
 * Tables tie menu rows to configuration widgets, and the drawing, the key handling and the hit
 * lists index the same tables, so their row numbers must agree. A key first moves the focus, then
 * goes to the widget on the focused row, which changes the stored setting. Riding settings are
 * then handed to the viewed rider if that rider is local, while changes of bike, name, number or
 * look raise net_info_changed.
 */
#include "game/ui/menu_setup.h"

#include "bike/bike_info.h"
#include "core/text.h"
#include "game/net/net_client.h"
#include "game/race/race.h"
#include "game/settings/bike_setup.h"
#include "game/settings/bike_setup_test.h"
#include "game/ui/menu_list.h"
#include "game/ui/menu_setup_test.h"

#include <cstdio>

// handle_stability_row calls through this pointer, so another function can be put in place of
// setup_apply_stability.
int (*menu_setup_apply_stability)(int stability) = setup_apply_stability;

namespace {

// Vertical distances between rows: STEP within a group, GAP_STEP from one group to the next.
const float STEP = MENU_ROW_STEP;
const float GAP_STEP = MENU_ROW_STEP + MENU_GROUP_GAP;
const float HALF_WIDTH = 20.333334f;
const float RIGHT_COLUMN = 21.993334f;
// The choice rows start at x 0.33, so this is RIGHT_COLUMN less 0.33: 0.33 + 21.663334 =
// 21.993334, and both right-hand columns line up.
const float SECOND_CHOICE_COLUMN = 21.663334f;
// Rows below a Back button start one title gap and one step down.
const float FIRST_ROW_DROP = 2.875f;

ui_button back_to_main = {"Back to Main Menu", {}};
ui_button suspension_button = {"Suspension and Gearing", {}};
ui_button stability_button = {"Advanced Stability Setup", {}};
ui_button back_to_bike_setup = {"Back to Bike Setup Menu", {}};

// Keys that open the full list of a choice instead of going to the choice itself. Apart from space
// they are looked up in nav_keys at each press.
bool opens_list(uint32_t key)
{
    return key == nav_keys[NAV_ENTER] || key == nav_keys[NAV_KEYPAD_ENTER] || key == ' ' ||
           key == nav_keys[NAV_CURSOR_LEFT];
}

// ---- Bike Setup

// Rows 6 to 9: the look of the rider and the bike, each with its list title.
struct look_row {
    ui_choice* choice;
    const char* title;
};
const look_row LOOK_ROWS[4] = {
    {&cfg_rider_texture, "Choose Riding Gear"},
    {&cfg_head_texture, "Choose Helmet"},
    {&cfg_bike_texture, "Choose Bike Graphics"},
    {&cfg_wheel_texture, "Choose Wheel Graphics"},
};

// Rows 10 to 14.
ui_slider* const BIKE_SLIDERS[5] = {&cfg_stability, &cfg_auto_clutch_rpms, &cfg_brake_torque, &cfg_rear_brake_torque,
                                    &cfg_max_dab_speed};

// Rows 15 to 24, with the setter each hands its index to (none for the
// three the game step and the display read for themselves).
struct aid_row {
    ui_choice* choice;
    // Names a member of setup_rider_setters rather than a function. The function is fetched from
    // setup_setters at the time of the call, so replacing it there takes effect here.
    void (*setup_rider_setters::*set)(rider*, int);
};
// Entry i is row 15 + i. The first five entries fill the left column and the last five the right,
// so a new entry also shifts the layout, the hit list and BIKE_SETUP_LAST.
const aid_row AID_ROWS[10] = {
    {&cfg_arcade, &setup_rider_setters::arcade},
    {&cfg_front_brake, &setup_rider_setters::front_antilock},
    {&cfg_rear_brake, &setup_rider_setters::rear_antilock},
    {&cfg_stop_wheelies, &setup_rider_setters::stop_wheelies},
    {&cfg_auto_shift, &setup_rider_setters::auto_shift},
    {&cfg_auto_dab, &setup_rider_setters::auto_dab},
    {&cfg_sticky_dab, nullptr},
    {&cfg_auto_align, &setup_rider_setters::auto_align},
    {&cfg_reverse_steering, nullptr},
    {&cfg_lean_indicator, nullptr},
};

// Rows 0 to 5 are the buttons, bike, name and number; four looks, five sliders and ten aids
// follow: 6 + 4 + 5 + 10 = 25 rows, the last being 24.
const int BIKE_SETUP_LAST = 24;

// Does nothing without a viewed local rider or a setter; the choice itself has already been stored
// by then.
void hand_aid_to_rider(const aid_row& row)
{
    rider* r = menu_setup_viewed_local_rider();
    if (!r || !row.set)
        return;
    int v = row.choice->value;
    // no_arcade overrides what the rider gets but leaves the stored choice alone. The wheelie
    // choice is an index into a table of three codes, and an index outside it sends 0.
    if (row.choice == &cfg_arcade && no_arcade)
        v = 0;
    else if (row.choice == &cfg_stop_wheelies)
        v = v >= 0 && v < 3 ? stop_wheelies_codes[v] : 0;
    (setup_setters.*row.set)(r, v);
}

void apply_all_to_rider()
{
    if (rider* r = menu_setup_viewed_local_rider())
        setup_apply_to_bike(r);
}

void bike_changed()
{
    setup_refresh_bike_graphics();
    net_info_changed = 1;
}

void handle_bike_row(uint32_t key)
{
    // Opening the list changes nothing yet. The pick arrives later through
    // menu_refresh_bike_graphics, which does its own check for a change.
    if (opens_list(key)) {
        menu_open_choice_list(&cfg_bike, "Choose Bike", menu_refresh_bike_graphics);
        return;
    }
    // The value is compared so that keys which leave the bike as it was do not refresh the
    // graphics or raise net_info_changed.
    int before = cfg_bike.value;
    ui_handle_choice(&cfg_bike, key);
    if (cfg_bike.value != before)
        bike_changed();
}

void handle_stability_row(uint32_t key)
{
    if (key == '*') {
        menu_open(MENU_STABILITY);
        return;
    }
    // Only a new whole value rewrites the advanced settings, so a click that
    // lands on the same number keeps what the player tuned by hand.
    int before = int(cfg_stability.value);
    // Both values are cut to whole numbers: a move from 40.2 to 40.7 compares 40 with 40 and
    // rewrites nothing, while 40.7 to 41.0 applies 41.
    ui_handle_slider(&cfg_stability, key);
    int after = int(cfg_stability.value);
    if (after != before)
        menu_setup_apply_stability(after);
    // Comes after any rewrite so that the rider is set up from the new advanced settings. It runs
    // even when the whole number stayed the same.
    apply_all_to_rider();
}

// ---- Suspension and Gearing

ui_slider* const SUSPENSION_SLIDERS[16] = {
    &cfg_fork_compression_adjustment,  &cfg_fork_rebound_adjustment,     &cfg_fork_spring_rate_adjustment,
    &cfg_fork_preload_adjustment,      &cfg_fork_oil_level_adjustment,   &cfg_shock_compression_adjustment,
    &cfg_shock_rebound_adjustment,     &cfg_shock_spring_rate_adjustment, &cfg_shock_preload_adjustment,
    &cfg_front_sprocket_adjustment,    &cfg_rear_sprocket_adjustment,    &cfg_rider_yspring,
    &cfg_rider_ydamping,               &cfg_rider_zspring,               &cfg_rider_zdamping,
    &cfg_rider_mass_distribution,
};

// The gaps separate fork (rows 1 to 5), shock (6 to 9), sprockets (10 and 11), the rider's y pair
// (12 and 13), the z pair (14 and 15) and mass distribution (16).
bool gap_before_suspension_row(int row)
{
    return row == 6 || row == 10 || row == 12 || row == 14 || row == 16;
}

// ---- Advanced Stability Setup

struct stability_row {
    ui_slider* slider;
    void (*setup_rider_setters::*set)(rider*, float);
    // True where the slider holds degrees; menu_handle_stability converts these to radians for the
    // setter.
    bool degrees;
};
// Entry i is row i + 1, below the Back button.
const stability_row STABILITY_ROWS[15] = {
    {&cfg_leveling, &setup_rider_setters::leveling, false},
    {&cfg_roll_damping, &setup_rider_setters::roll_damping, false},
    {&cfg_roll_limit_angle, &setup_rider_setters::roll_limit_angle, true},
    {&cfg_roll_limit_factor, &setup_rider_setters::roll_limit_factor, false},
    {&cfg_steering_damping, &setup_rider_setters::steering_damping, false},
    {&cfg_steering_strength, &setup_rider_setters::steering_strength, false},
    {&cfg_max_steering_force, &setup_rider_setters::max_steering_force, false},
    {&cfg_direct_steering, &setup_rider_setters::direct_steering, false},
    {&cfg_slow_damping_speed, &setup_rider_setters::slow_damping_speed, false},
    {&cfg_slow_damping_factor, &setup_rider_setters::slow_damping_factor, false},
    {&cfg_land_damping_falloff, &setup_rider_setters::land_damping_falloff, false},
    {&cfg_land_damping_factor, &setup_rider_setters::land_damping_factor, false},
    {&cfg_full_lock_speed, &setup_rider_setters::full_lock_speed, false},
    {&cfg_restricted_lock_speed, &setup_rider_setters::restricted_lock_speed, false},
    {&cfg_restricted_lock, &setup_rider_setters::restricted_lock, true},
};

// Drawing a column of sliders one step apart below the pen's row.
void draw_slider_rows(ui_pen* pen, ui_scale scale, ui_slider* const* sliders, int count, int first_row)
{
    for (int i = 0; i < count; i++) {
        // The first slider goes where the pen already stands and the pen stops on the last one, so
        // the caller adds the gaps before and after the column.
        if (i)
            ui_pen_advance(pen, 0, -STEP);
        ui_draw_slider(sliders[i], menu_row == first_row + i, *pen, scale, MENU_LIST_WIDTH, 0, 0.5f);
    }
}

}  // namespace

// Null when the viewed slot is out of range, empty or held by a rider that is not local. Settings
// changed while viewing such a slot are stored but handed to nobody.
rider* menu_setup_viewed_local_rider()
{
    if (viewed_slot < 0 || viewed_slot >= RIDER_SLOTS)
        return nullptr;
    const rider_slot& s = g_race.rider_table[viewed_slot];
    return s.r && s.kind == RIDER_LOCAL ? s.r : nullptr;
}

// Called with the index picked from the bike list. Picking the current bike again, or an index
// outside the choice, does nothing.
void menu_refresh_bike_graphics(int index)
{
    if (index == cfg_bike.value || index < 0 || index >= cfg_bike.count)
        return;
    cfg_bike.value = index;
    bike_changed();
}

// Returns 1 with the text written, or 0 with out untouched when the row has no derived figure or
// the chosen bike is not found.
int menu_suspension_derived_text(int row, char* out, size_t size)
{
    const bike_info* bike = bike_info_find(ui_choice_text(&cfg_bike));
    // The row is checked here because row - 1 indexes SUSPENSION_SLIDERS below.
    if (!bike || row < 1 || row > 16)
        return 0;
    const ui_slider& slider = *SUSPENSION_SLIDERS[row - 1];
    // The fork and shock sliders are in percent, so 5 becomes 0.05 for the bike functions.
    const float s = float(slider.value * 0.01);
    switch (row) {
    case 3: std::snprintf(out, size, "%.3f kg/mm", double(bike_fork_spring_rate_kgmm(bike, s))); return 1;
    case 4: std::snprintf(out, size, "%.2f mm", double(bike_fork_preload_mm(bike, s))); return 1;
    case 5: std::snprintf(out, size, "%.2f mm", double(bike_fork_oil_level_mm(bike, s))); return 1;
    case 8: std::snprintf(out, size, "%.2f kg/mm", double(bike_shock_spring_rate_kgmm(bike, s))); return 1;
    case 9: std::snprintf(out, size, "%.2f mm", double(bike_shock_preload_mm(bike, s))); return 1;
    case 10:
        // Sprocket sliders count teeth, not percent, and are added directly: a 13-tooth sprocket
        // with the slider at 1 reads "14.00 teeth".
        std::snprintf(out, size, "%.2f teeth", double(bike_front_sprocket_teeth(bike)) + slider.value);
        return 1;
    case 11:
        std::snprintf(out, size, "%.2f teeth", double(bike_rear_sprocket_teeth(bike)) + slider.value);
        return 1;
    default: return 0;
    }
}

ui_rect* const* menu_bike_setup_hit_list()
{
    // One slot more than the 25 rows. It is never written, and a static array starts out null, so
    // it serves as the end marker.
    static ui_rect* list[BIKE_SETUP_LAST + 2];
    ui_rect* top[] = {&back_to_main.rect, &suspension_button.rect, &stability_button.rect,
                      &cfg_bike.rect,     &cfg_name.rect,          &cfg_number.rect};
    int n = 0;
    for (ui_rect* r : top)
        list[n++] = r;
    for (const look_row& l : LOOK_ROWS)
        list[n++] = &l.choice->rect;
    for (ui_slider* s : BIKE_SLIDERS)
        list[n++] = &s->rect;
    for (const aid_row& a : AID_ROWS)
        list[n++] = &a.choice->rect;
    return list;
}

ui_rect* const* menu_suspension_hit_list()
{
    // Back, sixteen sliders and a closing null that is never overwritten.
    static ui_rect* list[18] = {&back_to_bike_setup.rect};
    for (int i = 0; i < 16; i++)
        list[1 + i] = &SUSPENSION_SLIDERS[i]->rect;
    return list;
}

ui_rect* const* menu_stability_hit_list()
{
    // Back, fifteen sliders and a closing null.
    static ui_rect* list[17] = {&back_to_bike_setup.rect};
    for (int i = 0; i < 15; i++)
        list[1 + i] = &STABILITY_ROWS[i].slider->rect;
    return list;
}

void menu_draw_bike_setup()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Bike Setup", &back_to_main, &pen, &scale);
    ui_pen_advance(&pen, 0, -STEP);
    ui_draw_button(&suspension_button, menu_row == 1, pen, scale, UI_TITLE_WIDTH, 0);
    ui_pen_advance(&pen, 0, -STEP);
    ui_draw_button(&stability_button, menu_row == 2, pen, scale, UI_TITLE_WIDTH, 0);

    // Bike, name and plate beside the buttons.
    ui_pen_advance(&pen, RIGHT_COLUMN, 0.875f);
    ui_draw_choice(&cfg_bike, menu_row == 3, pen, scale, HALF_WIDTH, 0, 0.33f);
    ui_pen_advance(&pen, 0, -STEP);
    ui_draw_text_field(&cfg_name, menu_row == 4, pen, scale, HALF_WIDTH, 0, 0.33f);
    ui_pen_advance(&pen, 0, -STEP);
    ui_draw_text_field(&cfg_number, menu_row == 5, pen, scale, HALF_WIDTH, 0, 0.33f);

    // Undoes the move to the right column, leaving the rows below indented by 0.33.
    ui_pen_advance(&pen, 0.33f - RIGHT_COLUMN, -GAP_STEP);
    for (int i = 0; i < 4; i++) {
        if (i)
            ui_pen_advance(&pen, 0, -STEP);
        ui_draw_choice(LOOK_ROWS[i].choice, menu_row == 6 + i, pen, scale, MENU_LIST_WIDTH, 0, 0.33f);
    }

    ui_pen_advance(&pen, 0, -GAP_STEP);
    draw_slider_rows(&pen, scale, BIKE_SLIDERS, 5, 10);

    ui_pen_advance(&pen, 0, -GAP_STEP);
    for (int i = 0; i < 10; i++) {
        // After five rows the pen is four steps below the first, so it climbs back those four
        // steps to start the right column level with the left.
        if (i == 5)
            ui_pen_advance(&pen, SECOND_CHOICE_COLUMN, 4 * STEP);
        else if (i)
            ui_pen_advance(&pen, 0, -STEP);
        ui_draw_choice(AID_ROWS[i].choice, menu_row == 15 + i, pen, scale, HALF_WIDTH, 0, 0.67f);
    }
    ui_panel_end();
}

void menu_handle_bike_setup(uint32_t key)
{
    menu_move_row(key, BIKE_SETUP_LAST);
    // Read after the move, so a key that shifts the focus is also offered to the row it lands on.
    const int row = menu_row;
    if (row <= 2) {
        // The two arrays run in parallel: the button on row i opens the screen targets[i].
        static ui_button* const buttons[3] = {&back_to_main, &suspension_button, &stability_button};
        static const int32_t targets[3] = {MENU_MAIN, MENU_SUSPENSION, MENU_STABILITY};
        if (ui_handle_button(buttons[row], key))
            menu_open(targets[row]);
    } else if (row == 3) {
        handle_bike_row(key);
    } else if (row <= 5) {
        ui_handle_text_field(row == 4 ? &cfg_name : &cfg_number, key);
        // Raised for every key: the description is cheap to send again.
        net_info_changed = 1;
    } else if (row <= 9) {
        const look_row& l = LOOK_ROWS[row - 6];
        if (opens_list(key))
            menu_open_choice_list(l.choice, l.title, menu_store_pick);
        else
            ui_handle_choice(l.choice, key);
        // Raised for every key on these rows, including the one that only opens the list.
        net_info_changed = 1;
    } else if (row == 10) {
        handle_stability_row(key);
    } else if (row <= 14) {
        // Row 10 is entry 0 of the same table but is caught above, as it also rewrites the
        // advanced settings.
        ui_handle_slider(BIKE_SLIDERS[row - 10], key);
        apply_all_to_rider();
    } else {
        const aid_row& a = AID_ROWS[row - 15];
        ui_handle_choice(a.choice, key);
        // Handed over after every key on the row, so the rider gets the current value again even
        // when it has not changed.
        hand_aid_to_rider(a);
    }
}

void menu_draw_suspension()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Suspension and Gearing", &back_to_bike_setup, &pen, &scale);
    ui_pen_advance(&pen, 0, -FIRST_ROW_DROP);
    for (int row = 1; row <= 16; row++) {
        if (row > 1)
            ui_pen_advance(&pen, 0, gap_before_suspension_row(row) ? -GAP_STEP : -STEP);
        ui_draw_slider(SUSPENSION_SLIDERS[row - 1], menu_row == row, pen, scale, MENU_LIST_WIDTH, 0, 0.5f);
        char text[64];
        // Written after the slider, in grey over the right half of its row. Rows without a derived
        // figure get no text.
        if (menu_suspension_derived_text(row, text, sizeof text))
            text_draw_centered(0.5f, 0.5f, 0.5f, 0.8f, MENU_LIST_WIDTH / 2, MENU_LIST_WIDTH, text);
    }
    ui_panel_end();
}

void menu_handle_suspension(uint32_t key)
{
    menu_move_row(key, 16);
    // Row 0 must leave here, since menu_row - 1 would index before the first slider.
    if (menu_row == 0) {
        menu_press_opens(key, &back_to_bike_setup, MENU_BIKE_SETUP);
        return;
    }
    ui_handle_slider(SUSPENSION_SLIDERS[menu_row - 1], key);
    apply_all_to_rider();
}

void menu_draw_stability()
{
    ui_pen pen;
    ui_scale scale;
    menu_begin_screen("Advanced Stability Setup", &back_to_bike_setup, &pen, &scale);
    ui_pen_advance(&pen, 0, -FIRST_ROW_DROP);
    // draw_slider_rows wants a plain array of slider pointers, so they are gathered from the table
    // first.
    ui_slider* sliders[15];
    for (int i = 0; i < 15; i++)
        sliders[i] = STABILITY_ROWS[i].slider;
    draw_slider_rows(&pen, scale, sliders, 15, 1);
    ui_panel_end();
}

void menu_handle_stability(uint32_t key)
{
    menu_move_row(key, 15);
    if (menu_row == 0) {
        menu_press_opens(key, &back_to_bike_setup, MENU_BIKE_SETUP);
        return;
    }
    const stability_row& s = STABILITY_ROWS[menu_row - 1];
    ui_handle_slider(s.slider, key);
    // Unlike the suspension screen, this hands over only the focused setting, and the slider keeps
    // its new value even when there is no rider to receive it.
    rider* r = menu_setup_viewed_local_rider();
    if (!r)
        return;
    double v = s.slider->value;
    // Degrees to radians, pi / 180: a slider at 45 gives about 0.7854. The product is taken in
    // double and narrowed only for the setter.
    if (s.degrees)
        v *= 0.017453292519943295;
    (setup_setters.*s.set)(r, float(v));
}
