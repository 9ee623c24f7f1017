// Input devices of a window: the common device record, the device list, the
// aliases and the string pool. The window opens, polls and closes devices only
// through these calls.
#pragma once

struct window;
struct input_device;

// Operations every device kind provides, in this order.
struct input_device_ops {
    int (*watch_buttons)(input_device* device);            // -> watched flag
    int (*open)(input_device* device);                     // 1/0
    void (*close)(input_device* device);
    int (*read_axis)(input_device* device, int index);
    void (*poll)(input_device* device);
    void (*destroy)(input_device* device);
};

// Common part of every device; device kinds put it first in their record.
struct input_device {
    input_device* next;
    window* owner;
    const char* name;   // interned
    unsigned id;        // device id << 16
    int use_count;      // open axis users
    int watched;        // buttons are being polled
    int button_count;
    int axis_count;
    input_device_ops ops;
};

// Builds the window's devices during window open: the joystick roll call and
// the "cursor" device, the axis-name list and the default aliases.
void truv_devices_open(window* w);

// Polls every device whose buttons are watched (event fetch, when the ring
// came up empty).
void truv_devices_poll(window* w);

// Closes and destroys every device of the window and empties its list.
void truv_devices_close_all(window* w);

// Puts a device at the head of the window's list.
void truv_device_add(window* w, input_device* device);

// 1, or 0 when the name already has an alias or memory ran out.
int truv_alias_add(const char* name, const char* target);
