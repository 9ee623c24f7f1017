// Game input devices in the shape the joystick code was written for (attached
// devices found by a roll call, device interfaces with capabilities, objects,
// a data format, a 25-event buffer or immediate state reads, acquisition), on
// SDL's joysticks. The system mouse (relative axes) and keyboard (one button
// per set-1 key code, extended keys at 0x80 + code) are offered too when
// every kind of device is asked for.
#pragma once
#include <cstdint>

struct host_window;
struct host_joy;

struct host_joy_instance {
    int kind;                // HOST_JOY_KIND_*
    int index;               // SDL's device index (joysticks)
    char instance_name[64];  // "Joystick 1", "Mouse", "Keyboard"
    char product_name[256];
};

enum { HOST_JOY_KIND_JOYSTICK = 0, HOST_JOY_KIND_MOUSE = 1, HOST_JOY_KIND_KEYBOARD = 2 };

// Starts the joystick system once per process; false when it cannot.
bool host_joy_start();

// Runs the roll call: calls back once per attached device (joysticks only, or
// the keyboard and mouse first, then the joysticks) until the callback
// returns 0. False when the joystick system
// cannot start.
bool host_joy_enumerate(bool sticks_only, int (*callback)(const host_joy_instance& instance, void* context),
                        void* context);

// A new interface for the device (one reference), or null.
host_joy* host_joy_create(const host_joy_instance& instance);
// A further reference to the same device through the interface that must be
// polled; null when the device has none.
host_joy* host_joy_query_polled(host_joy* joy);
// Drops one reference; the last one closes the device.
void host_joy_release(host_joy* joy);

enum { HOST_JOY_CAPS_SIZE = 44, HOST_JOY_CAPS_POLLED = 0x2, HOST_JOY_CAPS_POLLEDDATAFORMAT = 0x8 };
struct host_joy_caps {
    uint32_t size;  // HOST_JOY_CAPS_SIZE, set by the caller
    uint32_t flags;
    uint32_t axes;
    uint32_t buttons;
};
bool host_joy_get_caps(host_joy* joy, host_joy_caps* caps);

// Object types: the kind bits, with the object's instance number from bit 8.
enum : uint32_t {
    HOST_JOY_RELAXIS = 0x1,
    HOST_JOY_ABSAXIS = 0x2,
    HOST_JOY_AXIS = 0x3,
    HOST_JOY_PSHBUTTON = 0x4,
    HOST_JOY_TGLBUTTON = 0x8,
    HOST_JOY_BUTTON = 0xC,
};
inline uint32_t host_joy_instance_of(uint32_t type)
{
    return (type >> 8) & 0xFFFF;
}

struct host_joy_object {
    uint32_t type;
    char name[64];
};
// Calls back for every object of the given kinds until the callback returns 0.
bool host_joy_enum_objects(host_joy* joy, uint32_t kinds, int (*callback)(const host_joy_object& object, void* context),
                           void* context);

struct host_joy_object_format {
    uint32_t offset;  // in the state
    uint32_t type;    // an object type as enumerated
};
struct host_joy_format {
    uint32_t object_data_size;  // of one buffered element: 16
    uint32_t relative;          // axes report movement instead of position
    uint32_t data_size;         // of the state, a multiple of 4
    uint32_t count;
    const host_joy_object_format* objects;
};
// The state layout: axis objects are 32-bit ints, buttons one byte (0x80
// pressed). The format is copied.
bool host_joy_set_format(host_joy* joy, const host_joy_format& format);

// The buffer for events while acquired; false leaves the device unbuffered.
bool host_joy_set_buffer_size(host_joy* joy, uint32_t events);
// The range an absolute axis reports (default 0..65535).
bool host_joy_set_axis_range(host_joy* joy, uint32_t type, int minimum, int maximum);

bool host_joy_set_cooperative(host_joy* joy, host_window* hw, bool exclusive);
// Starts (or ends) delivering: a buffered device collects events from now.
bool host_joy_acquire(host_joy* joy);
bool host_joy_unacquire(host_joy* joy);
bool host_joy_poll(host_joy* joy);

// The whole state in the data format (data_size bytes); false when not
// acquired.
bool host_joy_get_state(host_joy* joy, uint32_t size, void* data);

struct host_joy_element {
    uint32_t offset;   // of the object in the state
    uint32_t data;     // axis value or movement; button 0x80 or 0
    uint32_t time_ms;  // on the program clock (host_clock_ms), truncated
    uint32_t sequence;
};
// At most *count buffered elements, oldest first, removed unless peeking;
// *count becomes the number given. False when not acquired. Button presses
// are refused while the buffer is full, but the release of a buffered press
// is always kept, so a button is never left held down.
bool host_joy_get_data(host_joy* joy, uint32_t element_size, host_joy_element* elements, uint32_t* count, bool peek);
