// Names of keys, mouse buttons and device buttons: the configuration stores
// controls as names ("Left Shift", "joystick-a-1", "Joystick1.key[0]",
// "Joystick1 button 0"); these calls turn them into event codes and event
// codes back into the names the controls screen shows.
#pragma once
#include <cstdint>

struct window;
struct input_device;

// 1 and the code of a key or special name ("Close", "Mouse Left", ...), else
// 0 with the code unchanged.
int truv_keyname_to_code(uint32_t* code, const char* name);

// 1 and the event code of a bindable name: an alias (one level), a key name,
// "<device>.key[<n>]" or "<device> button <n>". A device button starts being
// watched. 0 leaves the code unchanged.
int truv_binding_lookup(window* w, uint32_t* code, const char* name);

// The pooled display name of an event code, or null for characters and for
// buttons of devices the window does not have.
const char* truv_code_name(window* w, uint32_t code);

// The pooled "<device> button <n>" of a button code of this device.
const char* truv_button_name(input_device* device, uint32_t code);

// 0 when the texts are equal ignoring case, every white-space character and
// '_' counting as a blank; else the difference of the first unequal
// characters (lowered).
int truv_str_equal_loose(const char* a, const char* b);
