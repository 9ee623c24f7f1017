// Game controllers as input devices: the roll call at window open, one device
// per attached controller with its axes and buttons, read either from a
// 25-event buffer (stamped by the device) or as immediate state.
#pragma once

struct window;
struct input_device;

// 1 when the roll call ran (devices added, default aliases added), else 0.
// Switch `dinput` off disables it; switch `dinputsticksonly` off takes every
// kind of device instead of controllers only.
int truv_dinput_init(window* w);

// Reads the device and posts its button changes into the window's ring.
void truv_dinput_poll(input_device* device);
