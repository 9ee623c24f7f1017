// The game window: one native top-level window per open call with an OpenGL
// context (or a software frame buffer), its window procedure, the optional
// message thread and the frame cycle. A frame holds the window mutex from
// frame begin to frame end, so that the window's thread can resize, pause or
// switch the display mode between frames only.
#pragma once
#include "platform/truv_event.h"

#include <atomic>
#include <cstdint>

struct truv_mutex;
struct growable_array;
struct input_device;
struct host_window;
struct truv_palette;
struct truv_soft_buffer;
struct truv_gl_record;
struct truv_window_thread;

// Open flags: the low byte is the colour depth in bits per pixel.
enum : unsigned {
    WIN_DEPTH_MASK = 0xFF,
    WIN_SOFTWARE = 0x100,    // software frame buffer instead of OpenGL
    WIN_FULLSCREEN = 0x200,  // start in a full-screen display mode
};

// Bits of window::flags.
enum : uint8_t {
    WIN_FLAG_GL = 1,
    WIN_FLAG_THREADED = 2,
    WIN_FLAG_IN_FULLSCREEN = 4,
};

// Process-wide option bits, copied into each window.
enum : uint32_t {
    WIN_OPT_READ = 1,
    WIN_OPT_FULLSCREEN = 2,  // recorded, never used
    WIN_OPT_THREADED = 4,
};

// Private window messages and thread messages.
enum : uint32_t {
    WM_TRUV_READY = 0x8000,      // to the creating thread: the window exists
    WM_TRUV_QUIT = 0x8001,       // to the window: set the close flag
    WM_TRUV_DONE = 0x8002,       // to the creating thread: window destroyed, thread ends
    WM_TRUV_HANDSHAKE = 0x8003,  // to the window
    WM_TRUV_HANDSHAKE_REPLY = 0x8004,
    WM_TRUV_HANDSHAKE_RELEASE = 0x8005,
    WM_TRUV_FULLSCREEN = 0x8006,  // to the window; param = width << 16 | height
    WM_TRUV_WINDOWED = 0x8007,    // to the window; same param
};

struct frame_info {
    void* pixels;  // null for GL windows
    int width;     // client pixels
    int height;
    int pitch;  // bytes per row, 0 for GL windows
    int spare;  // always 0
};

struct window {
    host_window* native;    // the top-level window
    void* device_context;   // the host surface drawn on (same object as native here)
    truv_palette* palette;  // software window only
    frame_info frame;
    int client_width;
    int client_height;
    int colour_depth;
    int fullscreen_width;  // display mode chosen by the last switch; 0 until then
    int fullscreen_height;
    const char* title;
    uint32_t creating_thread;
    uint32_t window_thread;
    truv_mutex* window_mutex;
    input_device* input_devices;
    growable_array* axis_list;  // only while the window opens
    const char** axis_names;    // null-terminated, interned names
    truv_mutex* event_mutex;
    event_ring events;
    // Where the pointer was as each queued event was posted, by ring slot
    // (event_pointed: the poster noted it), and that of the event the last
    // fetch took: until the next fetch the cursor reads that one, so the game
    // sees a key or button where the pointer was when it went down or up,
    // however far the pointer has gone since. Written under the event mutex.
    int32_t event_pointer[EVENT_RING_SIZE][2];
    uint8_t event_pointed[EVENT_RING_SIZE];
    int event_in_hand;  // the last fetch took an event with a noted pointer
    int32_t pointer_in_hand[2];
    uint32_t option_bits;
    std::atomic<int> close_flag;    // written by the closing thread, read by the message thread
    int paused;                     // under the window mutex
    std::atomic<uint8_t> flags;     // changed by the window's thread during mode switches
    truv_soft_buffer* soft_buffer;  // software window only
    truv_gl_record* gl;             // null for software windows
    truv_window_thread* thread;     // threaded windows: the message thread and its mailboxes
    int frames_open;                // frames begun and not ended (game thread only)
    char title_text[1];             // the title, stored with the record
};

// A window record with a software frame buffer (WIN_SOFTWARE) or without a
// GL context yet; null on failure (logged).
window* truv_window_open(const char* title, int width, int height, unsigned flags);

// A window with a double-buffered RGBA OpenGL context made current on the
// calling thread; null on failure. Width or height 0 take the desktop size.
window* truv_gl_window_open(const char* title, int width, int height, unsigned flags, int alpha_bits, int depth_bits,
                            int stencil_bits, int accum_bits);

// Closes and frees the window; null is ignored.
void truv_window_close(window* w);

// Deletes the OpenGL context, then closes the window.
void truv_gl_window_close(window* w);

// The frame's size, with the window mutex held until truv_frame_end; null
// (nothing held) without a GL context, while the window is hidden or
// minimised, or while it is paused.
frame_info* truv_frame_begin(window* w);

// Swaps the buffers and releases the window mutex; the swap result (non-zero
// on success), 0 for a window without GL or without a frame begun.
int truv_frame_end(window* w);

// Dispatches the calling thread's pending window messages (unthreaded), or
// only yields (threaded: the message thread pumps).
void truv_pump_messages(window* w);

// Always 1. Asks the window's thread to enter full screen at width x height
// (flags hold WIN_FULLSCREEN; 0 x 0 = the desktop size) or to become a window
// of that client size. The switch happens when the window's thread dispatches
// the request (unthreaded: at the next event fetch).
int truv_window_request_mode(window* w, int width, int height, unsigned flags);

// Software window frames: pixels, size and pitch of the frame buffer with the
// window mutex held; null for GL windows, windows without a buffer, hidden or
// paused windows.
frame_info* truv_soft_frame_begin(window* w);
// Copies the buffer to the window when given the window's own frame, and
// releases the window mutex.
void truv_soft_frame_end(window* w, frame_info* frame);
// Copies the frame buffer to the window again.
void truv_soft_repaint(window* w);

// One colour of a palette; flags bit 0 set keeps the system's entry.
struct truv_palette_entry {
    uint8_t red, green, blue, flags;
};

enum : uint8_t { TRUV_PALETTE_NOCOLLAPSE = 4 };

struct truv_palette {
    int refs;
    truv_palette_entry entries[256];
};

// A palette of the system's 256 colours, every entry whose flags bit 0 is
// clear replaced by the given colour; refcount 1. Null when memory ran out.
truv_palette* truv_palette_create(const truv_palette_entry colours[256]);
void truv_palette_release(truv_palette* palette);
// Replaces the window's palette (taking a reference) and loads it into an
// 8-bit frame buffer's colour table.
void truv_window_set_palette(window* w, truv_palette* palette);
