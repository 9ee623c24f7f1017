// The host layer as the tests reach it: its own faces (windows, key codes,
// controllers, the two audio stand-ins) and what only tests may do to them,
// such as SDL's virtual controllers and input queued as a user would give it.
// No test includes SDL or another host header.
#pragma once

#include "platform/host/host_audio_dsound.h"
#include "platform/host/host_audio_wave.h"
#include "platform/host/host_joystick.h"
#include "platform/host/host_keymap.h"
#include "platform/host/host_window.h"

// Every buffer of every open device loses its memory and stops, as when
// another program takes the sound device.
void host_dsound_test_lose_buffers();

// While on, every open wave device stops taking sound from its queue, as a
// sink that hangs would.
void host_wave_test_stall(int on);

// Buffer sizes are refused, so devices use immediate reads.
void host_joy_refuse_buffering_for_tests(bool refuse);
// Buffered stamps run this many milliseconds ahead of our clock, as a device
// with its own clock may.
void host_joy_stamp_offset_for_tests(int ms);
// SDL's virtual controllers. Attach gives the device's index (the roll
// call's order) or -1; every change is seen at the next pump.
int host_joy_attach_virtual_for_tests(int axes, int buttons);
void host_joy_detach_virtual_for_tests(int index);
void host_joy_set_virtual_axis_for_tests(int index, int axis, int value);
void host_joy_set_virtual_button_for_tests(int index, int button, bool down);
// Lets SDL read its devices and drops the queued SDL events.
void host_joy_pump_for_tests();

// Queue the input a user would give, as the system delivers it. Scan codes
// are SDL's (USB usage codes), mods SDL's KMOD_ bits.
void host_test_push_key(host_window* hw, int sdl_scancode, int down, int repeat, int mods);
void host_test_push_text(host_window* hw, const char* utf8);
void host_test_push_button(host_window* hw, int button, int down);  // 1 left, 2 middle, 3 right
// Pointer motion to (x, y) of the client area, and the pointer entering
// (1) or leaving (0) the window.
void host_test_push_motion(host_window* hw, int x, int y);
void host_test_push_crossing(host_window* hw, int entered);
// Puts the real pointer in the screen's bottom-right corner, away from the
// tests' windows, which open in the top-left one: no window of a test then
// sees the pointer cross it while another test's window opens or closes.
void host_test_park_pointer();
void host_test_push_close(host_window* hw);
void host_test_push_focus(host_window* hw, int gained);
// A pixel of a software window as shown, 0x00RRGGBB; -1 when it cannot be
// read.
long host_test_window_pixel(host_window* hw, int x, int y);
