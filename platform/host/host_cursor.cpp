#include "platform/host/host_cursor.h"

#include "platform/host/host_window.h"

#include <SDL.h>

bool host_cursor_position(host_window* hw, int* x, int* y)
{
    *x = 0;
    *y = 0;
    // SDL_GetMouseState stops following the pointer once it leaves the
    // window; the global position does not, and the window's position is
    // that of its client area.
    SDL_Window* sdl = hw ? SDL_GetWindowFromID(host_window_id(hw)) : nullptr;
    if (!sdl)
        return false;
    int gx, gy, wx, wy;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(sdl, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
    return true;
}
