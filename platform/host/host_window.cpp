#include "platform/host/host_window.h"

#include "platform/host/host_keys.h"
#include "platform/host/host_os.h"
#include "platform/host/host_test.h"
#include "platform/truv_log.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

struct host_window {
    SDL_Window* sdl;
    Uint32 id;
    bool gl;
    bool exclusive;  // a display change was asked: full screen changes the mode
    std::atomic<void*> user{nullptr};
    // Published by the owning thread for readers on the game thread.
    std::atomic<bool> visible{false};
    std::atomic<int> drawable_w{0};
    std::atomic<int> drawable_h{0};
    // The pointer as the window's own messages left it (motion, entering and
    // leaving): x and y in one word, so that a reader never pairs an old x
    // with a new y, and whether it is over the window.
    std::atomic<uint64_t> pointer{0};
    std::atomic<int> pointer_where{0};  // a pointer_place
};

namespace {

std::once_flag g_video_once;
bool g_video_ok = false;
Uint32 g_private_event = 0;
std::atomic<host_window_proc> g_proc{nullptr};
std::atomic<host_room_proc> g_room{nullptr};

enum pointer_place {
    POINTER_UNKNOWN,  // no message has placed it yet
    POINTER_OVER,     // over the window, or held by it while a button is down
    POINTER_LEFT,     // gone out of the window; the position is where it left
};

void set_pointer(host_window* hw, int x, int y)
{
    hw->pointer.store(uint64_t(uint32_t(x)) << 32 | uint32_t(y));
    hw->pointer_where.store(POINTER_OVER);
}

// How soon a pumping thread looks again at a message that had to wait: the
// game takes its input every step, 1/128 s.
const int WAITING_MESSAGE_RETRY_MS = 2;

// The newest stamp handed out so far.
std::atomic<int64_t> g_last_message_ms{0};

int64_t message_time(Uint32 stamp)
{
    int64_t t = host_sdl_stamp_ms(stamp);
    // Our clock and SDL's are read a moment apart and round differently, so a
    // later message could come out a millisecond earlier. Stamps never go back.
    int64_t last = g_last_message_ms.load();
    while (t > last && !g_last_message_ms.compare_exchange_weak(last, t)) {
    }
    return t < last ? last : t;
}

void publish_state(host_window* hw)
{
    Uint32 f = SDL_GetWindowFlags(hw->sdl);
    hw->visible.store((f & SDL_WINDOW_SHOWN) && !(f & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)));
    int w = 0, h = 0;
    if (hw->gl)
        SDL_GL_GetDrawableSize(hw->sdl, &w, &h);
    else
        SDL_GetWindowSize(hw->sdl, &w, &h);
    hw->drawable_w.store(w);
    hw->drawable_h.store(h);
}

host_window* from_id(Uint32 id)
{
    SDL_Window* sdl = SDL_GetWindowFromID(id);
    return sdl ? static_cast<host_window*>(SDL_GetWindowData(sdl, "host")) : nullptr;
}

void deliver(host_window* hw, const host_msg& m)
{
    host_window_proc proc = g_proc.load();
    if (proc)
        proc(hw, m);
}

void dispatch(const SDL_Event& e)
{
    host_msg out[16];
    int n = 0;
    host_window* hw = nullptr;
    if (e.type == g_private_event && g_private_event != 0) {
        hw = from_id(e.user.windowID);
        out[n++] = host_msg{HOST_MSG_PRIVATE, message_time(e.user.timestamp), e.user.code, 0,
                            uint32_t(reinterpret_cast<uintptr_t>(e.user.data1))};
    } else {
        switch (e.type) {
        case SDL_WINDOWEVENT: {
            hw = from_id(e.window.windowID);
            if (!hw)
                return;
            int64_t t = message_time(e.window.timestamp);
            publish_state(hw);
            switch (e.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                out[n++] = host_msg{HOST_MSG_SIZE, t, hw->drawable_w.load(), hw->drawable_h.load(), 0};
                break;
            case SDL_WINDOWEVENT_EXPOSED: out[n++] = host_msg{HOST_MSG_PAINT, t, 0, 0, 0}; break;
            case SDL_WINDOWEVENT_CLOSE: out[n++] = host_msg{HOST_MSG_CLOSE, t, 0, 0, 0}; break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: out[n++] = host_msg{HOST_MSG_ACTIVATE, t, 1, 0, 0}; break;
            case SDL_WINDOWEVENT_FOCUS_LOST: out[n++] = host_msg{HOST_MSG_ACTIVATE, t, 0, 0, 0}; break;
            case SDL_WINDOWEVENT_ENTER: hw->pointer_where.store(POINTER_OVER); break;
            case SDL_WINDOWEVENT_LEAVE: hw->pointer_where.store(POINTER_LEFT); break;
            default: break;
            }
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            hw = from_id(e.key.windowID);
            n = host_keys_translate(e.key, message_time(e.key.timestamp), out);
            break;
        case SDL_TEXTINPUT:
            hw = from_id(e.text.windowID);
            n = host_keys_text(e.text.text, message_time(e.text.timestamp), out, 16);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            hw = from_id(e.button.windowID);
            if (e.button.which == SDL_TOUCH_MOUSEID)
                return;
            int index = e.button.button == SDL_BUTTON_LEFT     ? 0
                        : e.button.button == SDL_BUTTON_MIDDLE ? 1
                        : e.button.button == SDL_BUTTON_RIGHT  ? 2
                                                               : -1;
            if (index < 0)
                return;
            out[n++] = host_msg{HOST_MSG_BUTTON, message_time(e.button.timestamp), index,
                                e.type == SDL_MOUSEBUTTONDOWN ? 1 : 0, 0};
            break;
        }
        case SDL_MOUSEMOTION:
            // Motion comes while the pointer is over the window, and while a
            // button pressed there holds it, also outside (SDL captures it).
            hw = from_id(e.motion.windowID);
            if (hw && e.motion.which != SDL_TOUCH_MOUSEID)
                set_pointer(hw, e.motion.x, e.motion.y);
            return;
        case SDL_QUIT:
            // Only the window's own close request counts.
            return;
        default:
            // Controllers take their events from SDL's event watch.
            return;
        }
    }
    if (!hw)
        return;
    for (int i = 0; i < n; ++i)
        deliver(hw, out[i]);
}

}  // namespace

bool host_video_init()
{
    std::call_once(g_video_once, [] {
        // The program must stay killable: SDL would turn SIGINT and SIGTERM
        // into quit events that the game ignores.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            truv_log("SDL video: %s\n", SDL_GetError());
            return;
        }
        // Started here, before any message thread pumps: the joystick code's
        // own start later only counts up, instead of making SDL's joystick
        // lock while another thread may be using it.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0)
            truv_log("SDL joysticks: %s\n", SDL_GetError());
        g_private_event = SDL_RegisterEvents(1);
        if (g_private_event == Uint32(-1)) {
            truv_log("SDL events: %s\n", SDL_GetError());
            g_private_event = 0;
            return;
        }
        g_video_ok = true;
    });
    return g_video_ok;
}

namespace {

// With no X11 or Wayland display SDL falls back by itself to a driver that
// draws nowhere, and the game would run with nobody able to see it.
bool driver_is_seen(const char* name)
{
    return name && (std::strcmp(name, "x11") == 0 || std::strcmp(name, "wayland") == 0);
}

std::string display_named(const char* variable)
{
    const char* value = std::getenv(variable);
    if (!value || !*value)
        return std::string();
    char text[256];
    std::snprintf(text, sizeof text, "%s \"%.200s\"", variable, value);
    return text;
}

std::string no_display_reason()
{
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((asked && *asked) || !host_video_init() || driver_is_seen(SDL_GetCurrentVideoDriver()))
        return std::string();
    std::string x11 = display_named("DISPLAY");
    std::string wayland = display_named("WAYLAND_DISPLAY");
    std::string why = "No display to show the window on: ";
    if (x11.empty() && wayland.empty())
        why += "neither DISPLAY nor WAYLAND_DISPLAY is set";
    else
        why += "can't reach " + x11 + (x11.empty() || wayland.empty() ? "" : " or ") + wayland;
    return why + "\n";
}

}  // namespace

const char* host_video_no_display()
{
    // The video driver is chosen once per process, and so is the answer.
    static const std::string why = no_display_reason();
    return why.empty() ? nullptr : why.c_str();
}

namespace {

bool give_mode(const SDL_DisplayMode& m, int* width, int* height, int* bits, int* refresh)
{
    *width = m.w;
    *height = m.h;
    *bits = int(SDL_BITSPERPIXEL(m.format));
    *refresh = m.refresh_rate;
    return true;
}

}  // namespace

bool host_desktop_mode(int* width, int* height, int* bits, int* refresh)
{
    SDL_DisplayMode m;
    if (!host_video_init() || SDL_GetDesktopDisplayMode(0, &m) != 0)
        return false;
    return give_mode(m, width, height, bits, refresh);
}

bool host_display_mode(int index, int* width, int* height, int* bits, int* refresh)
{
    SDL_DisplayMode m;
    if (!host_video_init() || index < 0 || index >= SDL_GetNumDisplayModes(0) || SDL_GetDisplayMode(0, index, &m) != 0)
        return false;
    return give_mode(m, width, height, bits, refresh);
}

void host_gl_attributes(int colour_bits, int alpha, int depth, int stencil, int accum)
{
    if (!host_video_init())
        return;
    SDL_GL_ResetAttributes();
    int r = 8, g = 8, b = 8;
    if (colour_bits <= 16) {
        r = 5;
        g = 6;
        b = 5;
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, r);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, g);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, b);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, stencil);
    int accum_part = accum / 4;
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, accum_part);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, accum_part);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, accum_part);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, accum - 3 * accum_part > 0 ? accum - 3 * accum_part : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // No profile mask: a compatibility context, which the fixed-function
    // drawing needs. No accelerated-visual demand: software renderers fail it.
}

host_window* host_window_create(const char* title, int width, int height, host_style style, bool gl)
{
    if (!host_video_init() || host_video_no_display())
        return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (gl)
        flags |= SDL_WINDOW_OPENGL;
    if (style == HOST_STYLE_OVERLAPPED)
        flags |= SDL_WINDOW_RESIZABLE;
    if (style == HOST_STYLE_POPUP)
        flags |= SDL_WINDOW_BORDERLESS;
    host_window* hw = new (std::nothrow) host_window;
    if (!hw)
        return nullptr;
    hw->gl = gl;
    hw->exclusive = false;
    hw->sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    if (!hw->sdl) {
        truv_log("SDL window: %s\n", SDL_GetError());
        delete hw;
        return nullptr;
    }
    hw->id = SDL_GetWindowID(hw->sdl);
    static SDL_Cursor* cross = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (cross)
        SDL_SetCursor(cross);
    SDL_StartTextInput();
    publish_state(hw);
    // Last: from here on the window's messages reach the window procedure.
    SDL_SetWindowData(hw->sdl, "host", hw);
    return hw;
}

void host_window_destroy(host_window* hw)
{
    if (!hw)
        return;
    deliver(hw, host_msg{HOST_MSG_DESTROY, host_clock_ms(), 0, 0, 0});
    SDL_SetWindowData(hw->sdl, "host", nullptr);
    SDL_DestroyWindow(hw->sdl);
    delete hw;
}

void host_set_window_proc(host_window_proc proc)
{
    g_proc.store(proc);
}

void host_window_set_user(host_window* hw, void* user)
{
    hw->user.store(user);
}

void* host_window_user(host_window* hw)
{
    return hw ? hw->user.load() : nullptr;
}

void host_window_show(host_window* hw, host_show how)
{
    switch (how) {
    case HOST_SHOW_NORMAL: SDL_ShowWindow(hw->sdl); break;
    case HOST_SHOW_MAXIMIZED:
        SDL_ShowWindow(hw->sdl);
        SDL_MaximizeWindow(hw->sdl);
        break;
    case HOST_SHOW_MINIMIZED: SDL_MinimizeWindow(hw->sdl); break;
    case HOST_SHOW_HIDDEN: SDL_HideWindow(hw->sdl); break;
    }
    publish_state(hw);
}

void host_window_raise(host_window* hw)
{
    SDL_RaiseWindow(hw->sdl);
    publish_state(hw);
}

void host_window_set_popup(host_window* hw, int width, int height)
{
    SDL_SetWindowBordered(hw->sdl, SDL_FALSE);
    SDL_SetWindowPosition(hw->sdl, 0, 0);
    SDL_SetWindowSize(hw->sdl, width, height);
    SDL_ShowWindow(hw->sdl);
    SDL_SetWindowFullscreen(hw->sdl, hw->exclusive ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP);
    publish_state(hw);
}

void host_window_set_overlapped(host_window* hw, int width, int height)
{
    SDL_SetWindowFullscreen(hw->sdl, 0);
    SDL_SetWindowBordered(hw->sdl, SDL_TRUE);
    SDL_SetWindowResizable(hw->sdl, SDL_TRUE);
    SDL_SetWindowSize(hw->sdl, width, height);
    SDL_SetWindowPosition(hw->sdl, 0, 0);
    publish_state(hw);
}

bool host_window_visible(host_window* hw)
{
    return hw && hw->visible.load();
}

void host_window_drawable_size(host_window* hw, int* width, int* height)
{
    *width = hw ? hw->drawable_w.load() : 0;
    *height = hw ? hw->drawable_h.load() : 0;
}

bool host_window_cursor(host_window* hw, int* x, int* y)
{
    *x = 0;
    *y = 0;
    if (!hw)
        return false;
    uint64_t p = hw->pointer.load();
    int where = hw->pointer_where.load();
    if (where == POINTER_OVER) {
        *x = int32_t(uint32_t(p >> 32));
        *y = int32_t(uint32_t(p));
        return true;
    }
    // Out of the window no message follows the pointer. Only X11 tells where
    // it is then, through SDL's global position (less the client area's
    // place); Wayland tells no one. That position catches up with device
    // motion but not with a warp, so once the pointer has left the window it
    // is taken only when it lies outside; otherwise the pointer is where it
    // left.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && std::strcmp(driver, "x11") == 0) {
        int gx, gy, wx, wy, ww, wh;
        SDL_GetGlobalMouseState(&gx, &gy);
        SDL_GetWindowPosition(hw->sdl, &wx, &wy);
        SDL_GetWindowSize(hw->sdl, &ww, &wh);
        gx -= wx;
        gy -= wy;
        if (where == POINTER_UNKNOWN || gx < 0 || gy < 0 || gx >= ww || gy >= wh) {
            *x = gx;
            *y = gy;
            return true;
        }
    }
    *x = int32_t(uint32_t(p >> 32));
    *y = int32_t(uint32_t(p));
    return where != POINTER_UNKNOWN;
}

bool host_display_change(host_window* hw, int width, int height)
{
    SDL_DisplayMode want;
    if (SDL_GetDesktopDisplayMode(0, &want) != 0)
        return false;
    want.w = width;
    want.h = height;
    SDL_DisplayMode got;
    if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != width || got.h != height)
        return false;
    if (SDL_SetWindowDisplayMode(hw->sdl, &want) != 0)
        return false;
    hw->exclusive = true;
    if (SDL_GetWindowFlags(hw->sdl) & SDL_WINDOW_FULLSCREEN)
        SDL_SetWindowFullscreen(hw->sdl, SDL_WINDOW_FULLSCREEN);
    publish_state(hw);
    return true;
}

bool host_display_restore(host_window* hw)
{
    hw->exclusive = false;
    Uint32 f = SDL_GetWindowFlags(hw->sdl);
    bool ok = true;
    // Exclusive full screen holds the changed mode; leaving it gives the
    // desktop's mode back.
    if ((f & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN)
        ok = SDL_SetWindowFullscreen(hw->sdl, 0) == 0;
    SDL_DisplayMode desk;
    if (SDL_GetDesktopDisplayMode(0, &desk) == 0)
        SDL_SetWindowDisplayMode(hw->sdl, &desk);
    publish_state(hw);
    return ok;
}

void host_window_post(host_window* hw, uint32_t code, uint32_t param)
{
    if (!hw || !g_private_event)
        return;
    SDL_Event e;
    SDL_zero(e);
    e.type = g_private_event;
    e.user.windowID = hw->id;
    e.user.code = Sint32(code);
    e.user.data1 = reinterpret_cast<void*>(uintptr_t(param));
    SDL_PushEvent(&e);
}

namespace {

// Whether the window an input event is for has room for all the messages it
// may make (a text event up to 16 characters, a key its key and control
// character). Other events always fit.
bool fits(const SDL_Event& e)
{
    host_room_proc room = g_room.load();
    if (!room)
        return true;
    Uint32 id = 0;
    int need = 2;
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = e.key.windowID; break;
    case SDL_TEXTINPUT:
        id = e.text.windowID;
        need = 16;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
    case SDL_WINDOWEVENT:
        if (e.window.event != SDL_WINDOWEVENT_CLOSE)
            return true;
        id = e.window.windowID;
        break;
    default: return true;
    }
    host_window* hw = from_id(id);
    return !hw || room(hw) >= need;
}

}  // namespace

void host_set_room_proc(host_room_proc proc)
{
    g_room.store(proc);
}

void host_pump(int wait_ms)
{
    if (!g_video_ok)
        return;
    // Peek before taking: input for a full window stays queued, in order.
    SDL_Event e;
    if (wait_ms > 0 && !SDL_WaitEventTimeout(nullptr, wait_ms))
        return;
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (!fits(e)) {
            // Waiting threads come back after a moment, not at once.
            if (wait_ms > 0)
                host_sleep_ms(wait_ms < WAITING_MESSAGE_RETRY_MS ? wait_ms : WAITING_MESSAGE_RETRY_MS);
            return;
        }
        if (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) != 1)
            return;
        dispatch(e);
    }
}

struct host_gl {
    SDL_GLContext context;
};

host_gl* host_gl_create(host_window* hw)
{
    SDL_GLContext c = SDL_GL_CreateContext(hw->sdl);
    if (!c) {
        truv_log("SDL GL context: %s\n", SDL_GetError());
        return nullptr;
    }
    host_gl* gl = new (std::nothrow) host_gl{c};
    if (!gl)
        SDL_GL_DeleteContext(c);
    return gl;
}

void host_gl_release()
{
    SDL_GL_MakeCurrent(nullptr, nullptr);
}

void host_gl_delete(host_gl* gl)
{
    if (!gl)
        return;
    SDL_GL_DeleteContext(gl->context);
    delete gl;
}

bool host_gl_swap(host_window* hw)
{
    // SDL reports nothing back; the swap is handed over.
    SDL_GL_SwapWindow(hw->sdl);
    return true;
}

bool host_window_present(host_window* hw, const void* pixels, int width, int height, int pitch, int depth,
                         const uint32_t* palette)
{
    Uint32 format;
    switch (depth) {
    case 8: format = SDL_PIXELFORMAT_INDEX8; break;
    case 15: format = SDL_PIXELFORMAT_RGB555; break;
    case 16: format = SDL_PIXELFORMAT_RGB565; break;
    case 24: format = SDL_PIXELFORMAT_BGR24; break;   // bytes B, G, R as in a device-independent bitmap
    case 32: format = SDL_PIXELFORMAT_RGB888; break;  // 0x00RRGGBB words
    default: return false;
    }
    SDL_Surface* target = SDL_GetWindowSurface(hw->sdl);
    if (!target)
        return false;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height,
                                                          SDL_BITSPERPIXEL(format), pitch, format);
    if (!src)
        return false;
    if (depth == 8 && palette && src->format->palette) {
        SDL_Color colours[256];
        for (int i = 0; i < 256; ++i)
            colours[i] = SDL_Color{Uint8(palette[i] >> 16), Uint8(palette[i] >> 8), Uint8(palette[i]), 255};
        SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
    }
    bool ok = SDL_BlitSurface(src, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(hw->sdl) == 0;
    SDL_FreeSurface(src);
    return ok;
}

void host_test_push_key(host_window* hw, int sdl_scancode, int down, int repeat, int mods)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.timestamp = SDL_GetTicks();
    e.key.windowID = hw->id;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = Uint8(repeat);
    e.key.keysym.scancode = SDL_Scancode(sdl_scancode);
    e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(sdl_scancode));
    e.key.keysym.mod = Uint16(mods);
    SDL_PushEvent(&e);
}

void host_test_push_text(host_window* hw, const char* utf8)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_TEXTINPUT;
    e.text.timestamp = SDL_GetTicks();
    e.text.windowID = hw->id;
    SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
    SDL_PushEvent(&e);
}

void host_test_push_button(host_window* hw, int button, int down)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.timestamp = SDL_GetTicks();
    e.button.windowID = hw->id;
    e.button.button = Uint8(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    SDL_PushEvent(&e);
}

void host_test_push_motion(host_window* hw, int x, int y)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.timestamp = SDL_GetTicks();
    e.motion.windowID = hw->id;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

void host_test_park_pointer()
{
    SDL_DisplayMode m;
    if (host_video_init() && SDL_GetDesktopDisplayMode(0, &m) == 0)
        SDL_WarpMouseGlobal(m.w - 1, m.h - 1);
}

namespace {

void push_window_event(host_window* hw, Uint8 what)
{
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.timestamp = SDL_GetTicks();
    e.window.windowID = hw->id;
    e.window.event = what;
    SDL_PushEvent(&e);
}

}  // namespace

void host_test_push_close(host_window* hw)
{
    push_window_event(hw, SDL_WINDOWEVENT_CLOSE);
}

void host_test_push_crossing(host_window* hw, int entered)
{
    push_window_event(hw, entered ? SDL_WINDOWEVENT_ENTER : SDL_WINDOWEVENT_LEAVE);
}

void host_test_push_focus(host_window* hw, int gained)
{
    push_window_event(hw, gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST);
}

long host_test_window_pixel(host_window* hw, int x, int y)
{
    SDL_Surface* s = SDL_GetWindowSurface(hw->sdl);
    if (!s || x < 0 || y < 0 || x >= s->w || y >= s->h || SDL_MUSTLOCK(s))
        return -1;
    const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 value = 0;
    SDL_memcpy(&value, p, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(value, s->format, &r, &g, &b);
    return long(r) << 16 | long(g) << 8 | b;
}
