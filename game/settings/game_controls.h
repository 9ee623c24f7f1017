// The player's controls: twenty bindings (twelve that drive the bike and
// eight further keys), each a key or a joystick axis, and the twelve control
// rows that sum into the nine bike control channels at every step. Also the
// binding the Controls screen starts (the next named key or pushed axis
// becomes it) and what the local rider is given from the channels.
#pragma once

#include "game/settings/ui_record.h"

#include <cstdint>

struct window;
struct axis;

// The nine channels, summed from zero at every step.
enum bike_control {
    CTL_STEER,  // left +1, right -1
    CTL_THROTTLE,
    CTL_FRONT_BRAKE,
    CTL_REAR_BRAKE,
    CTL_SHIFT,  // up +1, down -1
    CTL_CLUTCH,
    CTL_DAB,
    CTL_BACK_UP,
    CTL_LEAN,  // forward -1, backward +1
    CTL_CHANNELS,
};

struct control_binding {
    const char* label;
    const char* key_name;   // interned, or null
    uint32_t key_code;      // the event code looked up from key_name
    const char* axis_name;  // or null
    ::axis* axis;           // open while bound
    float axis_min;
    float axis_max;
    ui_rect rect;
};

// The bindings in this order: the twelve rows' and then the eight further.
enum {
    BIND_LEFT,
    BIND_RIGHT,
    BIND_THROTTLE,
    BIND_FRONT_BRAKE,
    BIND_REAR_BRAKE,
    BIND_UPSHIFT,
    BIND_DOWNSHIFT,
    BIND_CLUTCH,
    BIND_DAB,
    BIND_BACK_UP,
    BIND_LEAN_FORWARD,
    BIND_LEAN_BACKWARD,
    BIND_PAUSE,
    BIND_STEP,
    BIND_REWIND,
    BIND_SKIP,
    BIND_PREV_BIKE,
    BIND_NEXT_BIKE,
    BIND_CHAT,
    BIND_SCREENSHOT,
    BINDINGS,
};

const int CONTROL_ROWS = 12;

struct control_input {
    control_binding* binding;
    int channel;  // bike_control
    float scale;  // +1 or -1
    float value;  // 0..1
};

extern control_binding control_bindings[BINDINGS];
extern control_input control_rows[CONTROL_ROWS];

// The binding the Controls screen is filling, or null; it opens the watched
// axes (controls_watch_axes).
extern control_binding* binding_in_progress;

// Looks every binding's key name up (else opens its axis) and zeroes the
// rows' values.
void controls_bind_all(window* w);

// Closes every binding's axis.
void controls_close_all();

// A key event: every row bound to the code takes 1 pressed, 0 released.
void controls_key_event(uint32_t code, int pressed);

// The rows bound to axes read their axis.
void controls_read_axes();

// An axis reading (-32768..32767) over a binding's range: the first
// sixteenth of travel is dead, the last saturates; 0 for an empty range.
float controls_axis_value(int reading, float axis_min, float axis_max);

// The channels from the rows.
void controls_sum(float channels[CTL_CHANNELS]);

// Starts filling a binding, watching the named axes (null-terminated).
void controls_start_binding(window* w, control_binding* b, const char* const* axis_names);

// A press while a binding is being filled: "esc" (esc_code) cancels it, a
// code with a name becomes it, a code without one is ignored.
void controls_binding_key(window* w, uint32_t code, uint32_t esc_code);

// While a binding is being filled: an axis pushed past half travel becomes it.
void controls_binding_axes();

// Ends the binding: the watched axes closed, nothing in progress.
void controls_end_binding();

// What the local rider is given in one step.
struct rider_inputs {
    float steering, front_brake, rear_brake, throttle, dab, back_up, lean, clutch;
    int shift;  // -1, 0, +1
};

// The rider's inputs from the channels, its current clutch and the
// reverse-steering and sticky-dab settings; a rising edge of the dab channel
// (below 0.5 the step before, 0.5 or more now) toggles the sticky state.
rider_inputs controls_rider_inputs(const float channels[CTL_CHANNELS], float clutch, int reverse_steering,
                                   int sticky_dab, bool dab_rising, double step_length);
