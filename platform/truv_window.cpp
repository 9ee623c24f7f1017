/*
 * Opens, runs and closes game windows, drawn either through an OpenGL context or through a bitmap
 * in memory. open_window builds the record and lets create_native make the native window, on the
 * calling thread or, with the threaded option, on a message thread that then pumps until the close
 * flag is set. Host messages reach window_proc, which turns input into events and carries out mode
 * changes. A begun frame holds window_mutex until its matching end call, so a GL resize on the
 * message thread waits for it. Closing sets the flag first, then destroy_native and free_record
 * take everything down.
 */
#include "platform/truv_window.h"

#include "platform/host/host_os.h"
#include "platform/host/host_window.h"
#include "platform/truv_array.h"
#include "platform/truv_clock.h"
#include "platform/truv_devices.h"
#include "platform/truv_display.h"
#include "platform/truv_log.h"
#include "platform/truv_mutex.h"
#include "platform/truv_options.h"
#include "platform/truv_window_test.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

// What the pixel format of a GL window asks for, and its context.
struct truv_gl_record {
    int colour_bits;
    int alpha_bits;
    int depth_bits;
    int stencil_bits;
    int accum_bits;
    int format;  // the chosen pixel format, 1 once the window has one
    // Null until truv_gl_window_open has made it; truv_frame_begin gives no frame without it.
    host_gl* context;
};

// The software window's device-independent bitmap.
struct truv_soft_buffer {
    uint8_t* bits;
    int width;
    int height;
    int pitch;
    int depth;
    uint32_t colours[256];  // colour table of 8-bit buffers, 0x00RRGGBB
};

// The message thread and the thread messages between it and the creating
// thread.
struct truv_window_thread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<uint32_t> to_creator;
    std::deque<uint32_t> to_window;
};

namespace {

// Zero until the first window reads the options; WIN_OPT_READ then marks them as read for later
// windows.
uint32_t g_option_bits = 0;
std::once_flag g_proc_once;

uint32_t current_thread_id()
{
    static std::atomic<uint32_t> next{1};
    thread_local uint32_t id = next.fetch_add(1);
    return id;
}

void thread_post(truv_window_thread* t, std::deque<uint32_t>& box, uint32_t msg)
{
    std::lock_guard<std::mutex> hold(t->lock);
    box.push_back(msg);
    // Both boxes share one condition variable, so all waiters are woken and each rechecks its own
    // box.
    t->wake.notify_all();
}

uint32_t thread_wait(truv_window_thread* t, std::deque<uint32_t>& box)
{
    std::unique_lock<std::mutex> hold(t->lock);
    t->wake.wait(hold, [&] { return !box.empty(); });
    uint32_t msg = box.front();
    box.pop_front();
    return msg;
}

// Splits milliseconds into seconds and microseconds: 1234 gives 1 and 234000.
void split_ms(int64_t ms, int* s, int* u)
{
    *s = int(ms / 1000);
    *u = int(ms % 1000) * 1000;
}

int soft_pitch(int width, int depth)
{
    // A row is padded to four bytes: 5 pixels at 24 bits take 15 bytes and give a pitch of 16.
    // Depth 15 uses two bytes per pixel, as 16 does.
    int bytes = depth == 8 ? width : depth <= 16 ? width * 2 : depth == 24 ? width * 3 : width * 4;
    return (bytes + 3) & ~3;
}

// The colours the system keeps for itself: the twenty static entries at both
// ends of a palette, black in between.
const uint8_t SYSTEM_STATIC[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},     {128, 0, 128},   {0, 128, 128},
    {192, 192, 192}, {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
    {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

truv_palette_entry system_entry(int i)
{
    // Indices 0 to 9 map to themselves and 246 to 255 map to 10 to 19; the rest get -1 and come
    // back black.
    int s = i < 10 ? i : i >= 246 ? i - 236 : -1;
    if (s < 0)
        return truv_palette_entry{0, 0, 0, 0};
    return truv_palette_entry{SYSTEM_STATIC[s][0], SYSTEM_STATIC[s][1], SYSTEM_STATIC[s][2], 0};
}

// A colour-table entry, 0x00RRGGBB.
uint32_t table_colour(const truv_palette_entry& e)
{
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

truv_soft_buffer* soft_buffer_create(int width, int height, int depth)
{
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return nullptr;
    truv_soft_buffer* b = static_cast<truv_soft_buffer*>(std::calloc(1, sizeof(truv_soft_buffer)));
    if (!b)
        return nullptr;
    b->width = width;
    b->height = height;
    b->depth = depth;
    b->pitch = soft_pitch(width, depth);
    b->bits = static_cast<uint8_t*>(std::calloc(size_t(b->pitch) * size_t(height > 0 ? height : 1), 1));
    if (!b->bits) {
        std::free(b);
        return nullptr;
    }
    for (int i = 0; i < 256; ++i)
        b->colours[i] = table_colour(system_entry(i));
    return b;
}

void soft_buffer_free(truv_soft_buffer* b)
{
    if (!b)
        return;
    std::free(b->bits);
    std::free(b);
}

void soft_present(window* w)
{
    truv_soft_buffer* b = w->soft_buffer;
    if (b && w->native)
        host_window_present(w->native, b->bits, b->width, b->height, b->pitch, b->depth, b->colours);
}

void window_proc(host_window* hw, const host_msg& m);

// Free entries of the window's event ring; input beyond them waits.
int window_room(host_window* hw)
{
    window* w = static_cast<window*>(host_window_user(hw));
    if (!w || w->close_flag.load() || !w->event_mutex)
        return EVENT_RING_SIZE;  // such messages go nowhere
    truv_mutex_lock(w->event_mutex);
    int room = EVENT_RING_SIZE - int(w->events.count);
    truv_mutex_unlock(w->event_mutex);
    return room;
}

// Runs on the thread that will own the window.
bool create_native(window* w)
{
    w->window_thread = current_thread_id();
    if (!host_video_init()) {
        truv_log_error("Can't register window class\n");
        return false;
    }
    std::call_once(g_proc_once, [] {
        host_set_window_proc(window_proc);
        host_set_room_proc(window_room);
    });

    bool gl = (w->flags & WIN_FLAG_GL) != 0;
    bool fullscreen = (w->flags & WIN_FLAG_IN_FULLSCREEN) != 0;
    host_style style = !gl ? HOST_STYLE_FIXED : fullscreen ? HOST_STYLE_POPUP : HOST_STYLE_OVERLAPPED;
    // Either size being zero replaces both: 640 by 0 opens at desktop size.
    if (w->client_width == 0 || w->client_height == 0)
        truv_display_desktop_size(&w->client_width, &w->client_height);

    truv_log("Creating window\n");
    // The pixel format of a window is fixed when the window is made.
    if (gl && w->gl)
        host_gl_attributes(w->gl->colour_bits, w->gl->alpha_bits, w->gl->depth_bits, w->gl->stencil_bits,
                           w->gl->accum_bits);
    w->native = host_window_create(w->title, w->client_width, w->client_height, style, gl);
    if (!w->native) {
        truv_log_error("Can't create window!\n");
        // Last, so that the error the game shows says why.
        if (const char* why = host_video_no_display())
            truv_log_error(why);
        return false;
    }
    w->window_mutex = truv_mutex_create();
    w->event_mutex = truv_mutex_create();
    w->device_context = w->native;

    if (!gl) {
        w->soft_buffer = soft_buffer_create(w->client_width, w->client_height, w->colour_depth);
        if (!w->soft_buffer) {
            truv_log_error("Can't create frame buffer\n");
            return false;
        }
    }

    // Up to here the flag was the caller's request. It is cleared before
    // truv_display_enter_fullscreen, so that a window shown normally is not taken for a fullscreen
    // one.
    w->flags &= uint8_t(~WIN_FLAG_IN_FULLSCREEN);
    if (fullscreen && gl)
        truv_display_enter_fullscreen(w, w->client_width, w->client_height);
    else
        host_window_show(w->native, HOST_SHOW_NORMAL);

    // What the window said while being made goes unanswered, as it would
    // before the record is published.
    host_pump(0);
    // From here on window_proc and window_room find the record, so all they use must be in place.
    host_window_set_user(w->native, w);
    if (host_window_user(w->native) != w) {
        truv_log_error("Can't set window user data\n");
        return false;
    }
    host_window_raise(w->native);
    return true;
}

// Runs on the thread that owns the window; the close flag is already set.
void destroy_native(window* w)
{
    // Also cleans up after a create_native that failed halfway, so some members may still be null.
    // The flag must be set beforehand: window_proc then ignores a destroy message, which would
    // otherwise end the process.
    truv_mutex_destroy(w->window_mutex);
    truv_mutex_destroy(w->event_mutex);
    w->window_mutex = nullptr;
    w->event_mutex = nullptr;
    soft_buffer_free(w->soft_buffer);
    w->soft_buffer = nullptr;
    std::free(w->axis_names);
    w->axis_names = nullptr;
    if (w->input_devices) {
        truv_log("Closing input devices\n");
        truv_devices_close_all(w);
    }
    truv_palette_release(w->palette);
    w->palette = nullptr;
    w->device_context = nullptr;
    if (w->native) {
        if (w->flags & WIN_FLAG_IN_FULLSCREEN)
            host_display_restore(w->native);
        truv_log("Destroying window\n");
        host_window_destroy(w->native);
        w->native = nullptr;
    }
    truv_log("Window shutdown complete\n");
}

void message_thread(window* w)
{
    truv_window_thread* t = w->thread;
    if (!create_native(w)) {
        w->close_flag.store(1);
        destroy_native(w);
        thread_post(t, t->to_creator, WM_TRUV_DONE);
        return;
    }
    thread_post(t, t->to_creator, WM_TRUV_READY);
    while (!w->close_flag.load())
        host_pump(50);
    destroy_native(w);
    thread_post(t, t->to_creator, WM_TRUV_DONE);
}

void free_record(window* w)
{
    // Joined before anything is freed, since the thread still uses the record and its queues until
    // it returns.
    if (w->thread) {
        if (w->thread->thread.joinable())
            w->thread->thread.join();
        delete w->thread;
    }
    delete w->gl;
    // The record was built with placement new in a calloc block, so the destructor is called by
    // hand and the block goes back through free.
    w->~window();
    std::free(w);
}

// The input devices and their axis names, and the default mouse aliases.
void open_devices(window* w)
{
    growable_array list;
    if (truv_array_init(&list, sizeof(const char*))) {
        // Points at a local array while the devices open, and must be cleared before this function
        // returns.
        w->axis_list = &list;
        truv_devices_open(w);
        truv_array_append(&list, nullptr);
        size_t bytes = size_t(list.count) * sizeof(const char*);
        // The window keeps its own copy of the list, which destroy_native frees; if memory runs
        // out axis_names stays null and opening goes on.
        w->axis_names = static_cast<const char**>(std::malloc(bytes));
        if (w->axis_names)
            std::memcpy(w->axis_names, list.data, bytes);
        truv_array_free(&list);
        w->axis_list = nullptr;
    }
    truv_alias_add("cursor-left", "Mouse Left");
    truv_alias_add("cursor-middle", "Mouse Middle");
    truv_alias_add("cursor-right", "Mouse Right");
}

// Takes over gl: on each failure path it is deleted here or by free_record, so the caller must not
// touch it once null comes back. On success free_record deletes it at close.
window* open_window(const char* title, int width, int height, unsigned flags, truv_gl_record* gl)
{
    size_t len = std::strlen(title);
    // The extra len + 1 bytes hold the title and its ending zero, so the title needs no free of
    // its own.
    void* mem = std::calloc(1, sizeof(window) + len + 1);
    window* w = mem ? new (mem) window() : nullptr;
    truv_display_modes();
    if (!(g_option_bits & WIN_OPT_READ)) {
        g_option_bits = WIN_OPT_READ;
        if (truv_option_bool("fullscreen", 0))
            g_option_bits |= WIN_OPT_FULLSCREEN;
        if (truv_option_bool("threaded", 0))
            g_option_bits |= WIN_OPT_THREADED;
        truv_log("Options:\n");
        truv_log("%10s [%s]\n", "threaded:", (g_option_bits & WIN_OPT_THREADED) ? "on" : "off");
    }
    if (!w) {
        delete gl;
        return nullptr;
    }
    // The millisecond timer period is always 1 ms here.
    w->client_width = width;
    w->client_height = height;
    w->colour_depth = int(flags & WIN_DEPTH_MASK);
    std::memcpy(w->title_text, title, len + 1);
    w->title = w->title_text;
    w->option_bits = g_option_bits;
    w->gl = gl;
    w->flags = uint8_t(((flags & WIN_SOFTWARE) ? 0 : WIN_FLAG_GL) |
                       ((g_option_bits & WIN_OPT_THREADED) ? WIN_FLAG_THREADED : 0) |
                       ((flags & WIN_FULLSCREEN) ? WIN_FLAG_IN_FULLSCREEN : 0));
    w->creating_thread = current_thread_id();

    if (w->flags & WIN_FLAG_THREADED) {
        truv_log("Starting message processing thread\n");
        // w->thread must be in place before the thread starts, because message_thread reads it at
        // once. A failed allocation and a failed start both leave started false.
        w->thread = new (std::nothrow) truv_window_thread;
        bool started = false;
        if (w->thread) {
            try {
                w->thread->thread = std::thread(message_thread, w);
                started = true;
            } catch (...) {
            }
        }
        if (!started) {
            truv_log_error("Can't create thread!\n");
            free_record(w);
            return nullptr;
        }
        // Waits until the native window exists or has failed. After WM_TRUV_DONE the thread has
        // already called destroy_native, so the record alone is left to free.
        for (;;) {
            uint32_t msg = thread_wait(w->thread, w->thread->to_creator);
            if (msg == WM_TRUV_READY)
                break;
            if (msg == WM_TRUV_DONE) {
                free_record(w);
                return nullptr;
            }
        }
    } else if (!create_native(w)) {
        w->close_flag.store(1);
        destroy_native(w);
        free_record(w);
        return nullptr;
    }

    open_devices(w);
    w->frame.spare = 0;
    return w;
}

// Parks the message thread: it posts its reply and handles no further message until the release
// arrives. Without a message thread there is nobody to wait for.
void handshake(window* w)
{
    truv_window_thread* t = w->thread;
    if (!t)
        return;
    thread_post(t, t->to_creator, WM_TRUV_HANDSHAKE_REPLY);
    while (thread_wait(t, t->to_window) != WM_TRUV_HANDSHAKE_RELEASE) {
    }
}

void window_proc(host_window* hw, const host_msg& m)
{
    window* w = static_cast<window*>(host_window_user(hw));
    // Before the record is published and once the window closes, messages get
    // the default handling, which here is none.
    if (!w || w->close_flag.load())
        return;
    int s, u;
    split_ms(m.time_ms, &s, &u);
    switch (m.kind) {
    case HOST_MSG_SIZE:
        // A software window keeps its bitmap size, so a resize changes client_width and
        // client_height for GL windows alone. The lock keeps the pair from changing under a begun
        // frame on another thread.
        if (w->flags & WIN_FLAG_GL) {
            truv_mutex_lock(w->window_mutex);
            w->client_width = m.a & 0xFFFF;
            w->client_height = m.b & 0xFFFF;
            truv_mutex_unlock(w->window_mutex);
        }
        truv_log("WM_SIZE message %dx%d\n", w->client_width, w->client_height);
        break;
    case HOST_MSG_BUTTON: truv_event_post_at(w, EV_MOUSE_LEFT + uint32_t(m.a), m.b, s, u); break;
    case HOST_MSG_KEY: truv_event_post_at(w, EV_KEY_BASE + (uint32_t(m.a) & 0x1FF), m.b, s, u); break;
    case HOST_MSG_SYSKEY: break;
    case HOST_MSG_CHAR: truv_event_post_at(w, uint32_t(m.a) & 0xFF, 1, s, u); break;
    case HOST_MSG_CLOSE:
        // Never closes the window: the game decides.
        truv_event_post(w, EV_CLOSE, 1);
        break;
    case HOST_MSG_DESTROY: truv_log("Unexpected destroy message!\n"); std::exit(1);
    case HOST_MSG_PAINT: break;
    case HOST_MSG_ACTIVATE:
        if (w->flags & WIN_FLAG_IN_FULLSCREEN)
            truv_display_activate(w, m.a);
        break;
    case HOST_MSG_PRIVATE: {
        // Undoes the packing of truv_window_request_mode: 0x028001E0 gives 640 by 480.
        int width = int(m.param >> 16), height = int(m.param & 0xFFFF);
        switch (uint32_t(m.a)) {
        case WM_TRUV_QUIT: w->close_flag.store(1); break;
        case WM_TRUV_HANDSHAKE: handshake(w); break;
        case WM_TRUV_FULLSCREEN: truv_display_enter_fullscreen(w, width, height); break;
        case WM_TRUV_WINDOWED: truv_display_leave_fullscreen(w, width, height); break;
        default: break;
        }
        break;
    }
    }
}

}  // namespace

window* truv_window_open(const char* title, int width, int height, unsigned flags)
{
    return open_window(title, width, height, flags, nullptr);
}

window* truv_gl_window_open(const char* title, int width, int height, unsigned flags, int alpha_bits, int depth_bits,
                            int stencil_bits, int accum_bits)
{
    if (flags & WIN_SOFTWARE)
        return open_window(title, width, height, flags, nullptr);
    int bits = int(flags & WIN_DEPTH_MASK);
    // A 32-bit depth asks for 24 colour bits, as alpha has its own count; 16 stays 16.
    truv_gl_record* gl = new (std::nothrow)
        truv_gl_record{bits == 32 ? 24 : bits, alpha_bits, depth_bits, stencil_bits, accum_bits, 0, nullptr};
    if (!gl)
        return nullptr;
    window* w = open_window(title, width, height, flags, gl);
    if (!w)
        return nullptr;
    // The pixel format was settled when the window was made.
    truv_log("Choosing pixel format\n");
    gl->format = 1;
    truv_log("Setting pixel format %d\n", gl->format);
    truv_log("Creating OpenGL context\n");
    // Runs on the calling thread even when a message thread owns the window; an OpenGL context is
    // current on one thread at a time.
    gl->context = host_gl_create(w->native);
    if (!gl->context) {
        truv_log_error("Couldn't create OpenGL context\n");
        truv_window_close(w);
        return nullptr;
    }
    return w;
}

void truv_window_close(window* w)
{
    if (!w)
        return;
    if (w->flags & WIN_FLAG_THREADED) {
        truv_log("Setting close flag\n");
        // The wake-up goes first: once the message thread sees the flag it
        // destroys the native window that the post names.
        host_window_post(w->native, WM_TRUV_QUIT, 0);
        w->close_flag.store(1);
        // Messages left over from before, such as a handshake reply, are read and dropped until
        // the thread reports that the window is gone.
        while (thread_wait(w->thread, w->thread->to_creator) != WM_TRUV_DONE) {
        }
        truv_log("Message processing thread done\n");
    } else {
        w->close_flag.store(1);
        destroy_native(w);
    }
    free_record(w);
}

void truv_gl_window_close(window* w)
{
    if (!w)
        return;
    if (w->gl) {
        truv_log("Deleting OpenGL context\n");
        // Released from the thread before it is deleted, and both happen while the native window
        // still exists.
        host_gl_release();
        host_gl_delete(w->gl->context);
        w->gl->context = nullptr;
    }
    truv_window_close(w);
}

frame_info* truv_frame_begin(window* w)
{
    if (!w || !w->gl || !w->gl->context)
        return nullptr;
    if (!host_window_visible(w->native))
        return nullptr;
    // On success the mutex stays locked until truv_frame_end, so each non-null result needs one
    // matching call. paused is tested under the lock, and the refusal gives it back.
    truv_mutex_lock(w->window_mutex);
    if (w->paused) {
        truv_mutex_unlock(w->window_mutex);
        return nullptr;
    }
    w->frame.pixels = nullptr;
    w->frame.pitch = 0;
    w->frame.spare = 0;
    int width, height;
    host_window_drawable_size(w->native, &width, &height);
    if (width <= 0 || height <= 0) {
        width = w->client_width;
        height = w->client_height;
    }
    w->frame.width = width;
    w->frame.height = height;
    w->frames_open++;
    return &w->frame;
}

int truv_frame_end(window* w)
{
    if (!w || !w->gl)
        return 0;
    // Only a frame that was begun holds the mutex.
    if (w->frames_open <= 0)
        return 0;
    // Swapped while the mutex is still held, so a resize on the message thread comes in between
    // frames. A failed swap still ends the frame and unlocks.
    int ok = host_gl_swap(w->native) ? 1 : 0;
    w->frames_open--;
    truv_mutex_unlock(w->window_mutex);
    return ok;
}

void truv_pump_messages(window* w)
{
    if (w && (w->flags & WIN_FLAG_THREADED)) {
        // The message thread pumps for this window, so the caller just gives up its time slice.
        host_yield();
        return;
    }
    if (w && w->native)
        host_pump(0);
}

int truv_window_request_mode(window* w, int width, int height, unsigned flags)
{
    // Width goes in the high half and height in the low half, each cut to 16 bits. The 1 returned
    // means the request was posted; the mode changes when window_proc gets the message.
    uint32_t param = (uint32_t(width) & 0xFFFF) << 16 | (uint32_t(height) & 0xFFFF);
    host_window_post(w->native, (flags & WIN_FULLSCREEN) ? WM_TRUV_FULLSCREEN : WM_TRUV_WINDOWED, param);
    return 1;
}

frame_info* truv_soft_frame_begin(window* w)
{
    if (!w || (w->flags & WIN_FLAG_GL) || !w->soft_buffer || !host_window_visible(w->native))
        return nullptr;
    truv_mutex_lock(w->window_mutex);
    if (w->paused) {
        truv_mutex_unlock(w->window_mutex);
        return nullptr;
    }
    truv_soft_buffer* b = w->soft_buffer;
    // The frame points straight at the window's bitmap, so drawing changes what the next present
    // shows, and truv_soft_frame_end must follow to release the mutex.
    w->frame = frame_info{b->bits, b->width, b->height, b->pitch, 0};
    w->frames_open++;
    return &w->frame;
}

void truv_soft_frame_end(window* w, frame_info* frame)
{
    if (!w || w->frames_open <= 0)
        return;
    // Passing null or another pointer ends the frame without showing it; the mutex is released
    // either way.
    if (frame == &w->frame)
        soft_present(w);
    w->frames_open--;
    truv_mutex_unlock(w->window_mutex);
}

void truv_soft_repaint(window* w)
{
    if (w)
        soft_present(w);
}

truv_palette* truv_palette_create(const truv_palette_entry colours[256])
{
    truv_palette* p = static_cast<truv_palette*>(std::malloc(sizeof(truv_palette)));
    if (!p)
        return nullptr;
    p->refs = 1;
    for (int i = 0; i < 256; ++i) {
        // Bit 0 of the flags asks for the system's own colour at this index, whatever colour was
        // passed in.
        if (colours[i].flags & 1) {
            p->entries[i] = system_entry(i);
        } else {
            p->entries[i] = colours[i];
            p->entries[i].flags = TRUV_PALETTE_NOCOLLAPSE;
        }
    }
    return p;
}

void truv_palette_release(truv_palette* palette)
{
    if (palette && --palette->refs <= 0)
        std::free(palette);
}

void truv_window_set_palette(window* w, truv_palette* palette)
{
    if (!w)
        return;
    // Counted before the old one is released: setting the palette the window already holds with a
    // count of 1 would otherwise free it and then use it.
    if (palette)
        palette->refs++;
    truv_palette_release(w->palette);
    w->palette = palette;
    // Deeper bitmaps have no use for a colour table. A null palette leaves the last colours in
    // place.
    if (palette && w->soft_buffer && w->soft_buffer->depth == 8) {
        for (int i = 0; i < 256; ++i)
            w->soft_buffer->colours[i] = table_colour(palette->entries[i]);
        soft_present(w);
    }
}

void truv_window_reset_options_for_tests()
{
    // Clears WIN_OPT_READ too, so the next window asks for the options again; the cached
    // TRUV_OPTIONS text has its own reset in truv_options_reset_for_tests.
    g_option_bits = 0;
}
