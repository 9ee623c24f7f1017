// The mouse pointer's position for the "cursor" device.
#pragma once

struct host_window;

// The pointer position relative to the window's client area in pixels, also
// when it lies outside the window (negative or beyond the size). False when
// it cannot be read (x and y are then 0).
bool host_cursor_position(host_window* hw, int* x, int* y);
