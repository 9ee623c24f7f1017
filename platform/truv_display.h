// Display modes and the switch to the mode that best fits a requested size.
#pragma once

struct window;

struct display_mode {
    int width;
    int height;
    int bits_per_pixel;
};

// The cached mode list, the desktop (registry) mode first, ended by {0, 0, 0};
// null when memory ran out (the next call tries again).
const display_mode* truv_display_modes();

// A mode as the system reports it.
struct display_mode_info {
    int width;
    int height;
    int bits_per_pixel;
    int refresh;
};

// Builds a mode list (logging each mode as it goes): the registry mode first
// when its depth is usable (registry may be null), then every reported mode
// of a usable depth that is not listed yet; ended by {0, 0, 0}. Null when
// memory ran out; the caller frees it.
display_mode* truv_display_make_list(const display_mode_info* registry, const display_mode_info* modes, int count);

// The listed mode at least width x height with the least excess of
// width + height (the first listed wins ties); false without one.
bool truv_display_pick(const display_mode* modes, int width, int height, int* out_width, int* out_height);

// The desktop size: the registry mode, 640 x 480 when it cannot be read.
// False in the latter case.
bool truv_display_desktop_size(int* width, int* height);

// 1 when the system accepted the change. Picks a mode for width x height and
// changes the display; runs on the window's thread.
int truv_display_set_mode(window* w, int width, int height);

// The window procedure's part: full-screen requests and activation.
void truv_display_enter_fullscreen(window* w, int width, int height);
void truv_display_leave_fullscreen(window* w, int width, int height);
void truv_display_activate(window* w, int active);
