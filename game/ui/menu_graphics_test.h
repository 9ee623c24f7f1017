// The graphics menus: what only the tests reach.
#pragma once

struct window;

// Where "Switch To Selected Mode Now" asks for the display mode
// (truv_window_request_mode; tests put their own).
extern int (*menu_request_mode)(window* w, int width, int height, unsigned flags);
