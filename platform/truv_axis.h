// Analog inputs by name: "cursor-x", "joystick-a-x", "Joystick1.axis[0]" or
// "Joystick1 axis 0". A device is opened by its first axis user and closed by
// its last.
#pragma once

struct window;
struct input_device;

struct axis {
    input_device* device;
    int index;
};

// The axis of that name, or null (unknown device, index out of range, or the
// device would not open).
axis* truv_axis_open(window* w, const char* name);

// Drops one user of the axis's device and frees the handle; null is ignored.
void truv_axis_close(axis* a);

// The current value: joystick axes -32767..32767, relative axes the movement
// since the last read, the cursor axes client pixels.
int truv_axis_read(axis* a);

// Null-terminated names of every absolute joystick axis of the window
// ("<device> axis <n>"), owned by the window.
const char** truv_axis_names(window* w);

// During window open: adds a name to the window's axis-name list (pooled,
// skipped when the list already holds it). 0 when memory ran out.
int truv_axis_name_add(window* w, const char* name);
