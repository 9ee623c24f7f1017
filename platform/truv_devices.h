// Input devices of a window: the common device record, the device list and
// the device ids that button codes carry in their high half. The window opens,
// polls and closes devices only through these calls.
#pragma once
#include "platform/truv_alias.h"

#include <cstdint>

struct window;
struct input_device;

// Operations every device kind provides, in this order.
struct input_device_ops {
    int (*watch_buttons)(input_device* device);  // -> watched flag
    int (*open)(input_device* device);           // 1/0
    void (*close)(input_device* device);
    int (*read_axis)(input_device* device, int index);
    void (*poll)(input_device* device);
    void (*destroy)(input_device* device);
};

// Common part of every device; device kinds put it first in their record.
struct input_device {
    input_device* next;
    window* owner;
    const char* name;  // interned or stored with the record
    uint32_t id;       // device id << 16
    int use_count;     // open axis users
    int watched;       // buttons are being polled
    int button_count;
    int axis_count;
    input_device_ops ops;
};

// Builds the window's devices during window open: the joystick roll call
// (which adds the names of the absolute axes to the window's axis_list when
// it has one, and the default mouse and joystick aliases), then the "cursor"
// device with its aliases.
void truv_devices_open(window* w);

// Polls every device whose buttons are watched (event fetch, when the ring
// came up empty).
void truv_devices_poll(window* w);

// Closes and destroys every device of the window and empties its list.
void truv_devices_close_all(window* w);

// Puts a device at the head of the window's list.
void truv_device_add(window* w, input_device* device);

// The device of that exact name, or null.
input_device* truv_device_find(window* w, const char* name);
// The device with that id (already shifted), or null; id 0 is nobody's.
input_device* truv_device_find_id(window* w, uint32_t id);

// A device id (shifted left 16) that no device of the window has yet, made
// from the name; 0 when every id is taken.
uint32_t truv_device_make_id(window* w, const char* name);

enum { TRUV_DEVICE_NAME_MAX = 63 };

// Splits "<device>.<dotted>[<n>]" or "<device> <spaced> <n>" (the two
// spellings of a button or axis) into the device name (at most 63
// characters) and the index; 1 when both were found.
int truv_device_parse_name(const char* name, const char* dotted, const char* spaced,
                           char device[TRUV_DEVICE_NAME_MAX + 1], int* index);
