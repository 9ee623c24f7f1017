/*
 * Turns key events and joystick readings into channel sums and then into one step's rider inputs.
 * Key events write row values as they arrive, controls_read_axes refreshes the rows bound to axes,
 * and controls_sum then adds value times scale per channel for controls_rider_inputs to convert.
 * The rows point into control_bindings, so a rebinding reaches them without any copying. While a
 * binding is being filled, the watched axes are held open apart from the bindings' own handles,
 * and each way of finishing goes through controls_end_binding, which closes them.
 */
#include "game/settings/game_controls.h"

#include "core/game_globals.h"
#include "core/str_pool.h"
#include "game/settings/game_controls_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_keys.h"
#include "platform/truv_log.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Starts with key code 0, which means nothing until controls_bind_all looks the name up, and with
// an axis range of 0 to 1.
control_binding binding(const char* label, const char* key)
{
    return control_binding{label, key, 0, nullptr, nullptr, 0.0f, 1.0f, {}};
}

// The axes a binding in progress watches, with their names.
struct watched_axis {
    axis* handle;
    const char* name;
};
std::vector<watched_axis> watched;

// Sticky dab: the toggled state.
int sticky_dab_on = 0;

// The handle is cleared because controls_read_axes reads whatever axis is not null. Key bindings
// come through here too and pass a null handle on.
void close_axis(control_binding* b)
{
    truv_axis_close(b->axis);
    b->axis = nullptr;
}

}  // namespace

control_binding control_bindings[BINDINGS] = {
    binding("Left", "left"),      binding("Right", "right"),     binding("Throttle", "x"),
    binding("Front Brake", "c"),  binding("Rear Brake", "v"),    binding("Upshift", "up"),
    binding("Downshift", "down"), binding("Clutch", "z"),        binding("Sit/Dab", "right ctrl"),
    binding("Back up", "b"),      binding("Lean Forward", "n"),  binding("Lean Backward", "m"),
    binding("Pause", "pause"),    binding("Step", "."),          binding("Rewind", "\\"),
    binding("Skip", "/"),         binding("Previous Bike", "["), binding("Next Bike", "]"),
    binding("Chat", "t"),         binding("Screenshot", "s"),
};

// Opposite controls share a channel with scales of +1 and -1, so left and right held together sum
// to 0. With row values in 0..1 each channel stays within -1..1.
control_input control_rows[CONTROL_ROWS] = {
    {&control_bindings[BIND_LEFT], CTL_STEER, 1.0f, 0.0f},
    {&control_bindings[BIND_RIGHT], CTL_STEER, -1.0f, 0.0f},
    {&control_bindings[BIND_THROTTLE], CTL_THROTTLE, 1.0f, 0.0f},
    {&control_bindings[BIND_FRONT_BRAKE], CTL_FRONT_BRAKE, 1.0f, 0.0f},
    {&control_bindings[BIND_REAR_BRAKE], CTL_REAR_BRAKE, 1.0f, 0.0f},
    {&control_bindings[BIND_UPSHIFT], CTL_SHIFT, 1.0f, 0.0f},
    {&control_bindings[BIND_DOWNSHIFT], CTL_SHIFT, -1.0f, 0.0f},
    {&control_bindings[BIND_CLUTCH], CTL_CLUTCH, 1.0f, 0.0f},
    {&control_bindings[BIND_DAB], CTL_DAB, 1.0f, 0.0f},
    {&control_bindings[BIND_BACK_UP], CTL_BACK_UP, 1.0f, 0.0f},
    {&control_bindings[BIND_LEAN_FORWARD], CTL_LEAN, -1.0f, 0.0f},
    {&control_bindings[BIND_LEAN_BACKWARD], CTL_LEAN, 1.0f, 0.0f},
};

control_binding* binding_in_progress = nullptr;

void controls_bind_all(window* w)
{
    for (control_binding& b : control_bindings) {
        // A key name takes precedence: the axis is opened only for a binding that has no key.
        if (b.key_name)
            truv_binding_lookup(w, &b.key_code, b.key_name);
        else if (b.axis_name)
            b.axis = truv_axis_open(w, b.axis_name);
    }
    // Key rows change only on events, so a value left from before would stay until that key's next
    // press or release.
    for (control_input& row : control_rows)
        row.value = 0.0f;
}

void controls_close_all()
{
    for (control_binding& b : control_bindings)
        close_axis(&b);
}

void controls_key_event(uint32_t code, int pressed)
{
    for (control_input& row : control_rows) {
        // controls_binding_axes leaves key code 0 behind, so without the name test an event with
        // code 0 would write an axis row.
        if (row.binding->key_name && row.binding->key_code == code)
            row.value = pressed ? 1.0f : 0.0f;
    }
}

float controls_axis_value(int reading, float axis_min, float axis_max)
{
    // A range of no width (a hand-edited configuration) binds nothing.
    if (!(axis_max != axis_min))
        return 0.0f;
    // With the range 0.0625 to 0.9375 a reading of 16384 is 0.5 of full travel and gives 0.4375 /
    // 0.875 = 0.5. With both limits negative, -16384 also gives 0.5 and positive readings fall
    // below 0.
    float v = (reading / 32768.0f - axis_min) / (axis_max - axis_min);
    // NaN limits get past the width test, as NaN differs from everything, and the clamp would let
    // a NaN result through.
    if (!std::isfinite(v))
        return 0.0f;
    return std::clamp(v, 0.0f, 1.0f);
}

void controls_read_axes()
{
    for (control_input& row : control_rows) {
        control_binding* b = row.binding;
        if (!b->key_name && b->axis)
            row.value = controls_axis_value(truv_axis_read(b->axis), b->axis_min, b->axis_max);
    }
}

void controls_sum(float channels[CTL_CHANNELS])
{
    std::fill(channels, channels + CTL_CHANNELS, 0.0f);
    for (const control_input& row : control_rows)
        channels[row.channel] += row.value * row.scale;
}

void controls_start_binding(window* w, control_binding* b, const char* const* axis_names)
{
    // An earlier binding still under way is dropped first, so its watched axes are closed before
    // new ones are added.
    controls_end_binding();
    binding_in_progress = b;
    for (const char* const* n = axis_names; n && *n; n++) {
        // The name is interned because it may become the binding's axis_name, which is kept after
        // this call. Axes that fail to open are left out.
        if (axis* a = truv_axis_open(w, *n))
            watched.push_back({a, str_intern(*n)});
    }
}

void controls_end_binding()
{
    for (watched_axis& a : watched)
        truv_axis_close(a.handle);
    watched.clear();
    watched.shrink_to_fit();
    // controls_start_binding calls this every time, so the message waits for a binding that was
    // really under way.
    if (binding_in_progress && g_settings.verbose >= 1)
        truv_log("Done watching pots\n");
    binding_in_progress = nullptr;
}

void controls_binding_key(window* w, uint32_t code, uint32_t esc_code)
{
    control_binding* b = binding_in_progress;
    if (!b)
        return;
    // Escape skips the change and falls through to the end, leaving the old key or axis in force.
    if (code != esc_code) {
        const char* name = truv_code_name(w, code);
        // Returning here keeps the binding in progress, so the player can press another key.
        if (!name)
            return;
        b->key_name = name;
        b->key_code = code;
        b->axis_name = nullptr;
        close_axis(b);
    }
    controls_end_binding();
}

void controls_binding_axes()
{
    control_binding* b = binding_in_progress;
    if (!b)
        return;
    // The axis farthest from centre wins, in either direction; on a tie the one watched first is
    // kept.
    int best = -1;
    float best_size = 0.0f;
    int best_value = 0;
    for (size_t i = 0; i < watched.size(); i++) {
        int v = truv_axis_read(watched[i].handle);
        float size = std::fabs(v / 32768.0f);
        if (best < 0 || size > best_size) {
            best = static_cast<int>(i);
            best_size = size;
            best_value = v;
        }
    }
    // A reading of 16384 is exactly 0.5 and not enough; 16385 is. With no axis watched, best is
    // still -1.
    if (best < 0 || !(best_size > 0.5f))
        return;
    // Taken off the watch list, the chosen axis stays open for the binding.
    watched_axis chosen = watched[best];
    watched.erase(watched.begin() + best);
    // The binding's previous axis is closed before its handle is overwritten.
    close_axis(b);
    b->key_name = nullptr;
    b->key_code = 0;
    b->axis_name = chosen.name;
    b->axis = chosen.handle;
    // The sign of the push picks the half of the axis that counts, so the two directions of one
    // stick can serve two bindings.
    b->axis_min = best_value >= 0 ? 0.0625f : -0.0625f;
    b->axis_max = best_value >= 0 ? 0.9375f : -0.9375f;
    controls_end_binding();
}

rider_inputs controls_rider_inputs(const float c[CTL_CHANNELS], float clutch, int reverse_steering, int sticky_dab,
                                   bool dab_rising, double step_length)
{
    rider_inputs in{};
    in.steering = reverse_steering ? -c[CTL_STEER] : c[CTL_STEER];
    in.front_brake = c[CTL_FRONT_BRAKE];
    in.rear_brake = c[CTL_REAR_BRAKE];
    in.throttle = c[CTL_THROTTLE];
    if (sticky_dab) {
        // The toggled state outlives the step, and it is kept while the setting is off.
        if (dab_rising)
            sticky_dab_on = !sticky_dab_on;
        in.dab = sticky_dab_on ? 1.0f : 0.0f;
    } else {
        in.dab = c[CTL_DAB];
    }
    in.back_up = c[CTL_BACK_UP];
    in.lean = c[CTL_LEAN];
    // The last eighth of lever travel is fully disengaged; the clutch bites
    // again at most 4 per second but lets go at once.
    float target = std::clamp(1.0f - c[CTL_CLUTCH] * 8.0f / 7.0f, 0.0f, 1.0f);
    // The result runs opposite to the channel: 1 is engaged, 0 disengaged. A channel of 0.4375
    // gives a target of 0.5, and 0.875 or more gives 0. With clutch 0.2, target 1 and a step of
    // 0.01, the result is 0.24.
    in.clutch = target > clutch ? clutch + static_cast<float>(4.0 * step_length) : target;
    // Shifting needs more than half travel, and both shift keys together cancel to 0.
    in.shift = c[CTL_SHIFT] > 0.5f ? 1 : (c[CTL_SHIFT] < -0.5f ? -1 : 0);
    return in;
}

void controls_reset_dab()
{
    sticky_dab_on = 0;
}
