// The "cursor" device: two axes, the mouse pointer's position in the window's
// client pixels, read as "cursor-x" and "cursor-y".
#pragma once

struct window;

// 1, or 0 when memory ran out; adds the device and its two aliases.
int truv_cursor_device_add(window* w);
