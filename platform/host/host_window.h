// The window-system seam under the platform layer: native windows, their
// messages, OpenGL contexts, display modes and a software surface, on SDL2.
// Messages are delivered to one window procedure on the thread that pumps
// them, shaped like the messages the platform layer's window code expects.
#pragma once
#include <cstdint>

struct host_window;
struct host_gl;

enum host_msg_kind {
    HOST_MSG_SIZE,      // a, b: new client size in pixels
    HOST_MSG_BUTTON,    // a: 0 left, 1 middle, 2 right; b: 1 down, 0 up
    HOST_MSG_KEY,       // a: set-1 scan code (0x100 = extended); b: 1 down, 0 up
    HOST_MSG_SYSKEY,    // as HOST_MSG_KEY, for Alt combinations and F10
    HOST_MSG_CHAR,      // a: character code 0..255
    HOST_MSG_CLOSE,     // the user asked to close the window
    HOST_MSG_DESTROY,   // the native window is being destroyed
    HOST_MSG_PAINT,     // part of the window must be redrawn
    HOST_MSG_ACTIVATE,  // a: 1 activated, 0 deactivated
    HOST_MSG_PRIVATE,   // a: private code 0x8000..; param: its long parameter
};

struct host_msg {
    host_msg_kind kind;
    int64_t time_ms;  // message time on the program clock (host_clock_ms)
    int a;
    int b;
    uint32_t param;
};

// The one window procedure, called for every message of every window.
typedef void (*host_window_proc)(host_window* hw, const host_msg& msg);

// Starts the video system once per process (SDL's signal handlers stay off);
// false with the reason logged.
bool host_video_init();

// Null when a window would be seen: on X11, on Wayland, or on whichever
// driver SDL_VIDEODRIVER names. Otherwise why not, naming the missing
// display, and no window opens. The text lives as long as the program.
const char* host_video_no_display();

// The desktop's (registry) mode; false when it cannot be read.
bool host_desktop_mode(int* width, int* height, int* bits, int* refresh);
// The enumerated modes, index 0 upward; false past the last.
bool host_display_mode(int index, int* width, int* height, int* bits, int* refresh);

// Attributes of the GL windows made after this call: colour bits (16 or 24),
// alpha, depth, stencil and accumulation bits, double-buffered, compatibility
// context. A window's pixel format is fixed when it is made.
void host_gl_attributes(int colour_bits, int alpha, int depth, int stencil, int accum);

enum host_style {
    HOST_STYLE_OVERLAPPED,  // caption, sizing border
    HOST_STYLE_FIXED,       // caption, not sizable
    HOST_STYLE_POPUP,       // no frame
};

// A hidden window at the system's default position with the given client
// size; null on failure. With `gl`, drawn by OpenGL.
host_window* host_window_create(const char* title, int width, int height, host_style style, bool gl);
// Delivers HOST_MSG_DESTROY, then destroys the native window.
void host_window_destroy(host_window* hw);

void host_set_window_proc(host_window_proc proc);

// The number of input messages the window can take now (the free entries of
// its event ring). An input event the window has no room for waits in the
// system's queue, with everything behind it, so a full ring never loses a
// key release. Without a room procedure there is always room.
typedef int (*host_room_proc)(host_window* hw);
void host_set_room_proc(host_room_proc proc);

void host_window_set_user(host_window* hw, void* user);
void* host_window_user(host_window* hw);

enum host_show { HOST_SHOW_NORMAL, HOST_SHOW_MAXIMIZED, HOST_SHOW_MINIMIZED, HOST_SHOW_HIDDEN };
void host_window_show(host_window* hw, host_show how);
void host_window_raise(host_window* hw);
// Frameless at the top-left corner with the given size, over everything.
void host_window_set_popup(host_window* hw, int width, int height);
// An ordinary sizable window of the given client size at the top-left corner.
void host_window_set_overlapped(host_window* hw, int width, int height);

// Readable from any thread: whether any of the window can be seen and the
// size of its drawing area, as of the last pump on the owning thread.
bool host_window_visible(host_window* hw);
void host_window_drawable_size(host_window* hw, int* width, int* height);
// The mouse pointer relative to the client area's top-left corner in pixels,
// as the window's motion messages dispatched so far left it, also outside
// the window while a button pressed in it is held. Once it has left the
// window, where the system tells (X11), else where it left. False (0, 0)
// before anything told where it is.
bool host_window_cursor(host_window* hw, int* x, int* y);

// Asks the display for width x height while the window is full screen (the
// depth and refresh rate stay); false when refused.
bool host_display_change(host_window* hw, int width, int height);
// Back to the desktop's own mode.
bool host_display_restore(host_window* hw);

// Posts a private message to the window (any thread); it is delivered on the
// pumping thread in order with the other messages.
void host_window_post(host_window* hw, uint32_t code, uint32_t param);

// Dispatches every pending message up to the first that must wait (see the
// room procedure). With wait_ms > 0, first waits up to that long for one to
// arrive, and a message that must wait makes it pause a moment before
// returning.
void host_pump(int wait_ms);

// OpenGL. The context is made current on the calling thread.
host_gl* host_gl_create(host_window* hw);
void host_gl_release();
void host_gl_delete(host_gl* gl);
// Swaps the buffers; true when the swap was handed over.
bool host_gl_swap(host_window* hw);

// Copies a top-down frame buffer to the window: depth 8 (palette of 256
// 0x00RRGGBB), 15, 16 (5:6:5), 24 or 32 bits. False when it cannot.
bool host_window_present(host_window* hw, const void* pixels, int width, int height, int pitch, int depth,
                         const uint32_t* palette);
