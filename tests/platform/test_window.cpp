/*
 * Drives real windows through the platform layer and checks their frames, input events, mode
 * changes and software drawing. Input is pushed into the native window as host messages and comes
 * back as events once the event calls dispatch it, so state that depends on messages is examined
 * only after draining. A frame that was begun holds the window mutex until it is ended, which is
 * why each successful wait for a frame is paired with an end before the window is closed. GL
 * windows and software windows have separate frame calls.
 */
#include "platform/host/host_test.h"
#include "platform/truv_clock.h"
#include "platform/truv_display.h"
#include "platform/truv_mutex.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "window_test_helpers.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

namespace {

using event = std::pair<uint32_t, int>;  // code, pressed

// The flags carry the colour depth in their low bits, 24 by default, combined with WIN_ bits such
// as WIN_FULLSCREEN.
window* open_gl(int width, int height, unsigned flags = 24)
{
    return truv_gl_window_open("Test", width, height, flags, 0, 16, 0, 0);
}

// Everything queued after the messages waiting now were dispatched.
std::vector<event> drain(window* w)
{
    std::vector<event> got;
    uint32_t code;
    int pressed;
    // Dispatching one message can queue another, so an empty queue does not end the wait: three
    // passes with 5 ms pauses pick up late arrivals. Tests also call this just to have pending
    // messages handled, and then ignore the result.
    for (int round = 0; round < 3; ++round) {
        while (truv_event_next(w, &code, &pressed))
            got.push_back({code, pressed});
        truv_sleep(0, 5000);
    }
    return got;
}

TEST(Window, OpenClearReadBackClose)
{
    window* w = open_gl(320, 240);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->client_width, 320);
    EXPECT_EQ(w->client_height, 240);
    EXPECT_STREQ(w->title, "Test");
    ASSERT_NE(w->axis_names, nullptr);
    EXPECT_EQ(w->axis_list, nullptr);

    // Components of 0 and 1 read back as exactly 0 and 255, so the comparisons need no tolerance
    // for rounding.
    const float colours[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& c : colours) {
        frame_info* f = wait_frame(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, 320);
        EXPECT_EQ(f->height, 240);
        // A GL frame has no pixel buffer to write to, hence the null pointer and zero pitch;
        // software frames supply both.
        EXPECT_EQ(f->pixels, nullptr);
        EXPECT_EQ(f->pitch, 0);
        glViewport(0, 0, f->width, f->height);
        glClearColor(c[0], c[1], c[2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
        unsigned char px[4] = {};
        // Reads the pixel at the centre of the 320 by 240 window, and does so before the frame
        // ends, while the frame's drawing is still in hand.
        glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(px[0], c[0] * 255);
        EXPECT_EQ(px[1], c[1] * 255);
        EXPECT_EQ(px[2], c[2] * 255);
        EXPECT_NE(truv_frame_end(w), 0);
    }
    truv_gl_window_close(w);
    truv_window_close(nullptr);  // ignored

    // Read after the close, since the last three messages are written during shutdown.
    std::string log = qv_test_read_file(qv_test_dir() + "/log.txt");
    for (const char* line : {"Options:\n", " threaded: [off]\n", "Creating window\n", "Creating OpenGL context\n",
                             "Deleting OpenGL context\n", "Destroying window\n", "Window shutdown complete\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST(Window, ZeroSizeTakesTheDesktopSize)
{
    int dw, dh;
    ASSERT_TRUE(truv_display_desktop_size(&dw, &dh));
    // One zero is enough to replace both sizes: a request for 0 by 300 opens at the full desktop
    // size, not at the desktop width by 300.
    const struct {
        int width, height;
        unsigned flags;
    } cases[] = {{0, 0, 24}, {0, 300, 24}, {400, 0, 24}, {0, 0, 24 | WIN_FULLSCREEN}};
    for (const auto& c : cases) {
        window* w = open_gl(c.width, c.height, c.flags);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->client_width, dw);
        EXPECT_EQ(w->client_height, dh);
        // Covering the whole desktop does not by itself count as full screen; only the requested
        // flag does.
        bool fullscreen = (c.flags & WIN_FULLSCREEN) != 0;
        EXPECT_EQ(bool(w->flags & WIN_FLAG_IN_FULLSCREEN), fullscreen);
        if (fullscreen) {
            EXPECT_EQ(w->fullscreen_width, dw);
            EXPECT_EQ(w->fullscreen_height, dh);
        }
        frame_info* f = wait_frame(w);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->width, dw);
        EXPECT_EQ(f->height, dh);
        truv_frame_end(w);
        truv_gl_window_close(w);
    }
}

// The frame holds the window mutex from begin to end; a refused begin holds
// nothing and its end releases nothing.
TEST(Window, FrameHoldsTheWindowMutexOnlyWhenBegun)
{
    window* w = open_gl(200, 100);
    ASSERT_NE(w, nullptr);
    // The frame stays open here, so this thread owns the window mutex while the second thread
    // tries to take it.
    ASSERT_NE(wait_frame(w), nullptr);
    std::atomic<bool> got{false};
    std::thread other([&] {
        truv_mutex_lock(w->window_mutex);
        got = true;
        truv_mutex_unlock(w->window_mutex);
    });
    // Time enough for the other thread to get the mutex if the frame were not holding it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load());
    // The frame has to end before the join, or the other thread would wait for the mutex and this
    // one for the thread.
    EXPECT_NE(truv_frame_end(w), 0);
    other.join();
    EXPECT_TRUE(got.load());

    // Paused (as during a mode switch): refused, and the end is a no-op.
    w->paused = 1;
    EXPECT_EQ(truv_frame_begin(w), nullptr);
    EXPECT_EQ(truv_frame_end(w), 0);
    EXPECT_EQ(truv_frame_end(w), 0);
    w->paused = 0;
    // Were the mutex still held after the refused begin, this thread would block and the join
    // would never return.
    std::thread free_now([&] {
        truv_mutex_lock(w->window_mutex);
        truv_mutex_unlock(w->window_mutex);
    });
    free_now.join();

    // Hidden: refused until shown again.
    host_window_show(w->native, HOST_SHOW_HIDDEN);
    EXPECT_EQ(truv_frame_begin(w), nullptr);
    host_window_show(w->native, HOST_SHOW_NORMAL);
    ASSERT_NE(wait_frame(w), nullptr);
    EXPECT_NE(truv_frame_end(w), 0);
    truv_gl_window_close(w);
}

TEST(Window, CloseRequestGivesOneCloseEventAndKeepsTheWindow)
{
    window* w = open_gl(200, 100);
    ASSERT_NE(w, nullptr);
    // Clears the events that opening the window produced, so that the exact comparison below sees
    // only the close request.
    drain(w);
    host_test_push_close(w->native);
    std::vector<event> got = drain(w);
    std::vector<event> want = {{EV_CLOSE, 1}};
    EXPECT_EQ(got, want);
    // The request is only reported; the window must still be able to give a frame until the
    // program closes it.
    ASSERT_NE(wait_frame(w), nullptr);
    truv_frame_end(w);
    truv_gl_window_close(w);
}

// SDL scan codes (USB usage codes) and modifier bits used below.
enum {
    SC_A = 4,
    SC_C = 6,
    SC_RETURN = 40,
    SC_ESCAPE = 41,
    SC_BACKSPACE = 42,
    SC_TAB = 43,
    SC_F10 = 67,
    SC_KP_ENTER = 88,
    SC_LCTRL = 224,
    SC_LALT = 226,
    SC_RALT = 230,
    MOD_LCTRL = 0x0040,
    MOD_LALT = 0x0100,
};

// The kind decides which fields count: keys use all but the text, buttons use the code and down,
// and text uses only its pointer. The string is borrowed and must outlive the case, which literals
// do.
struct input {
    enum { KEY, TEXT, BUTTON } kind;
    int code;  // scan code or button
    int down;
    int repeat;
    int mods;
    const char* text;
};

// The modifiers come before the repeat flag here, the reverse of their order in the struct:
// key(SC_A, 1, 0, 1) is a repeat with no modifiers held.
input key(int sc, int down, int mods = 0, int repeat = 0)
{
    return input{input::KEY, sc, down, repeat, mods, nullptr};
}
input text(const char* t)
{
    return input{input::TEXT, 0, 0, 0, 0, t};
}
input button(int b, int down)
{
    return input{input::BUTTON, b, down, 0, 0, nullptr};
}

// An expected key event: resolved through the keyboard table, and left out
// while the table has no code for the key.
struct expect {
    bool is_key;
    int value;  // SDL scan code for keys, else the event code
    int pressed;
};

expect k(int sc, int pressed)
{
    return expect{true, sc, pressed};
}
// Pressed defaults to 1 because a character arrives as a single press with no release to match.
expect e(uint32_t code, int pressed = 1)
{
    return expect{false, int(code), pressed};
}

// The wanted events are compared whole and in order, so an extra event fails a case just as a
// missing one does.
struct input_case {
    const char* what;
    std::vector<input> inputs;
    std::vector<expect> want;
};

TEST(Window, KeysCharactersAndButtonsBecomeEvents)
{
    // Ctrl with a letter gives that letter's place in the alphabet, so Ctrl+C adds 3, and Ctrl
    // turns Return's 13 into 10. Text is decoded from UTF-8: the bytes C3 A9 become the single
    // code E9, while E2 82 AC decode to 20AC, which is above FF and is dropped without losing the
    // x after it. Buttons 1, 2 and 3 are left, middle and right.
    const input_case cases[] = {
        {"a character key: press, character, release",
         {key(SC_A, 1), text("a"), key(SC_A, 0)},
         {k(SC_A, 1), e('a'), k(SC_A, 0)}},
        {"autorepeat is another press",
         {key(SC_A, 1), key(SC_A, 1, 0, 1), key(SC_A, 0)},
         {k(SC_A, 1), k(SC_A, 1), k(SC_A, 0)}},
        {"Alt alone gives nothing", {key(SC_LALT, 1, MOD_LALT), key(SC_LALT, 0)}, {}},
        {"right Alt gives nothing", {key(SC_RALT, 1), key(SC_RALT, 0)}, {}},
        {"F10 gives nothing", {key(SC_F10, 1), key(SC_F10, 0)}, {}},
        {"a key with Alt gives nothing", {key(SC_A, 1, MOD_LALT), key(SC_A, 0, MOD_LALT)}, {}},
        {"Ctrl+Alt is no system key and has no control character", {key(SC_A, 1, MOD_LCTRL | MOD_LALT)}, {k(SC_A, 1)}},
        {"control characters follow their key press",
         {key(SC_BACKSPACE, 1), key(SC_TAB, 1), key(SC_RETURN, 1), key(SC_KP_ENTER, 1), key(SC_ESCAPE, 1)},
         {k(SC_BACKSPACE, 1), e(8), k(SC_TAB, 1), e(9), k(SC_RETURN, 1), e(13), k(SC_KP_ENTER, 1), e(13),
          k(SC_ESCAPE, 1), e(27)}},
        {"Ctrl+letters",
         {key(SC_LCTRL, 1, MOD_LCTRL), key(SC_C, 1, MOD_LCTRL), key(SC_RETURN, 1, MOD_LCTRL)},
         {k(SC_LCTRL, 1), k(SC_C, 1), e(3), k(SC_RETURN, 1), e(10)}},
        {"text past Latin-1 is dropped",
         {text("\xC3\xA9\xE2\x82\xAC"
               "x")},
         {e(0xE9), e('x')}},
        {"mouse buttons; the side buttons are ignored",
         {button(1, 1), button(1, 0), button(2, 1), button(3, 1), button(3, 0), button(4, 1)},
         {e(EV_MOUSE_LEFT, 1), e(EV_MOUSE_LEFT, 0), e(EV_MOUSE_MIDDLE, 1), e(EV_MOUSE_RIGHT, 1), e(EV_MOUSE_RIGHT, 0)}},
    };
    window* w = open_gl(200, 100);
    ASSERT_NE(w, nullptr);
    drain(w);
    // All cases share one window; the drain at the end of each leaves the queue empty for the
    // next.
    for (const input_case& c : cases) {
        for (const input& in : c.inputs) {
            if (in.kind == input::KEY)
                host_test_push_key(w->native, in.code, in.down, in.repeat, in.mods);
            else if (in.kind == input::TEXT)
                host_test_push_text(w->native, in.text);
            else
                host_test_push_button(w->native, in.code, in.down);
        }
        std::vector<event> want;
        for (const expect& x : c.want) {
            if (!x.is_key) {
                want.push_back({uint32_t(x.value), x.pressed});
                continue;
            }
            // A negative result means the table has no code for the key, in which case no event is
            // expected.
            int set1 = host_keymap_set1(x.value);
            if (set1 >= 0)
                want.push_back({EV_KEY_BASE + uint32_t(set1), x.pressed});
        }
        EXPECT_EQ(drain(w), want) << c.what;
    }
    truv_gl_window_close(w);
}

TEST(Window, MessageTimesAreOnTheGameClock)
{
    window* w = open_gl(200, 100);
    ASSERT_NE(w, nullptr);
    drain(w);
    int s0, u0;
    // One clock reading before the push and one after the event arrives enclose the time that the
    // message may carry.
    truv_clock(&s0, &u0);
    host_test_push_button(w->native, 1, 1);
    uint32_t code = 0;
    int pressed, s, u;
    // Polls for at most two seconds, so a lost message fails the test instead of hanging it.
    int64_t until = truv_clock_ms() + 2000;
    int got = 0;
    while (!got && truv_clock_ms() < until)
        got = truv_event_next_timed(w, &code, &pressed, &s, &u);
    ASSERT_EQ(got, 1);
    int s1, u1;
    truv_clock(&s1, &u1);
    EXPECT_EQ(code, uint32_t(EV_MOUSE_LEFT));
    // Within the clock readings around it, give or take SDL's own millisecond.
    int64_t t = int64_t(s) * 1000 + u / 1000;
    // Both sides are compared in whole milliseconds, for example 3 s and 250999 us give 3250.
    // Widening to 64 bits before multiplying keeps large second counts from overflowing.
    EXPECT_GE(t, int64_t(s0) * 1000 + u0 / 1000 - 2);
    EXPECT_LE(t, int64_t(s1) * 1000 + u1 / 1000);
    truv_gl_window_close(w);
}

TEST(Window, FullScreenAndBack)
{
    int dw, dh;
    ASSERT_TRUE(truv_display_desktop_size(&dw, &dh));
    window* w = open_gl(320, 240);
    ASSERT_NE(w, nullptr);
    ASSERT_NE(wait_frame(w), nullptr);
    truv_frame_end(w);

    // The 1 says that the request was accepted, not that the mode has changed; the sizes of 0 ask
    // for the desktop's.
    EXPECT_EQ(truv_window_request_mode(w, 0, 0, WIN_FULLSCREEN), 1);
    EXPECT_FALSE(w->flags & WIN_FLAG_IN_FULLSCREEN);  // not before the window's thread dispatches it
    drain(w);
    EXPECT_TRUE(w->flags & WIN_FLAG_IN_FULLSCREEN);
    EXPECT_EQ(w->fullscreen_width, dw);
    EXPECT_EQ(w->fullscreen_height, dh);
    EXPECT_EQ(w->paused, 0);

    // Switching away keeps the full-screen flag, so coming back switches again.
    host_test_push_focus(w->native, 0);
    drain(w);
    EXPECT_TRUE(w->flags & WIN_FLAG_IN_FULLSCREEN);
    EXPECT_EQ(w->paused, 0);
    host_test_push_focus(w->native, 1);
    drain(w);
    EXPECT_TRUE(w->flags & WIN_FLAG_IN_FULLSCREEN);
    EXPECT_EQ(w->paused, 0);
    frame_info* back = wait_frame(w);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width, dw);
    EXPECT_EQ(back->height, dh);
    truv_frame_end(w);

    // A size larger than every mode falls back to the desktop size.
    truv_window_request_mode(w, 5000, 5000, WIN_FULLSCREEN);
    drain(w);
    EXPECT_EQ(w->fullscreen_width, dw);
    EXPECT_EQ(w->fullscreen_height, dh);

    // Without WIN_FULLSCREEN the same call leads back to an ordinary window of the given size.
    truv_window_request_mode(w, 400, 300, 0);
    drain(w);
    EXPECT_FALSE(w->flags & WIN_FLAG_IN_FULLSCREEN);
    EXPECT_EQ(w->paused, 0);
    frame_info* f = nullptr;
    int64_t until = truv_clock_ms() + 3000;
    // Frames may keep their old size for a while after the switch, so they are taken until one
    // measures 400 by 300. Each is ended before the loop can stop, leaving no frame open at the
    // close. Running out of time is not itself a failure; the size checks below decide.
    while (truv_clock_ms() < until) {
        f = wait_frame(w);
        ASSERT_NE(f, nullptr);
        bool done = f->width == 400 && f->height == 300;
        truv_frame_end(w);
        if (done)
            break;
    }
    EXPECT_EQ(w->client_width, 400);
    EXPECT_EQ(w->client_height, 300);
    truv_gl_window_close(w);
}

TEST(SoftwareWindow, FrameBufferPerDepth)
{
    struct depth_case {
        int depth;
        int pitch;                 // for a width of 63
        std::vector<uint8_t> red;  // the bytes of one pure red pixel
    };
    // Rows are padded to a multiple of four bytes: 63 pixels take 63, 126, 189 or 252 bytes at one
    // to four bytes each, giving 64, 128, 192 and 252. Depth 15 also uses two bytes per pixel.
    // Values are stored low byte first, so red is 7C00 at depth 15 and F800 at 16, and comes third
    // after blue and green at 24 and 32.
    const depth_case cases[] = {
        {8, 64, {249}},  // the system's red
        {15, 128, {0x00, 0x7C}},
        {16, 128, {0x00, 0xF8}},
        {24, 192, {0x00, 0x00, 0xFF}},
        {32, 252, {0x00, 0x00, 0xFF, 0x00}},
    };
    for (const depth_case& c : cases) {
        window* w = truv_window_open("Soft", 63, 40, unsigned(c.depth) | WIN_SOFTWARE);
        ASSERT_NE(w, nullptr) << c.depth;
        EXPECT_EQ(w->gl, nullptr);
        // The refused GL begin takes no lock, so the software frame asked for next can still be
        // had.
        EXPECT_EQ(truv_frame_begin(w), nullptr);  // no GL frames
        EXPECT_EQ(truv_frame_end(w), 0);
        frame_info* f = wait_soft_frame(w);
        ASSERT_NE(f, nullptr) << c.depth;
        EXPECT_NE(f->pixels, nullptr);
        EXPECT_EQ(f->width, 63);
        EXPECT_EQ(f->height, 40);
        EXPECT_EQ(f->pitch, c.pitch) << c.depth;
        // The whole buffer is writable (the sanitizer checks the bounds).
        unsigned char* rows = static_cast<unsigned char*>(f->pixels);
        // Runs over the pitch and not the width, so the padding at the end of each row is written
        // as well.
        for (int y = 0; y < f->height; ++y)
            for (int x = 0; x < f->pitch; ++x)
                rows[y * f->pitch + x] = (unsigned char)(x ^ y);
        // Pure red at (5, 7), black at (6, 7).
        size_t bpp = c.red.size();
        // Offsets are in bytes: at depth 24 the red pixel begins at 7 * 192 + 5 * 3 = 1359.
        for (size_t i = 0; i < bpp; ++i) {
            rows[7 * f->pitch + 5 * bpp + i] = c.red[i];
            rows[7 * f->pitch + 6 * bpp + i] = 0;
        }
        truv_soft_frame_end(w, f);
        // The window reports colours as RRGGBB at whatever depth; five full bits of red must come
        // back as FF.
        EXPECT_EQ(host_test_window_pixel(w->native, 5, 7), 0xFF0000L) << c.depth;
        EXPECT_EQ(host_test_window_pixel(w->native, 6, 7), 0L) << c.depth;
        truv_soft_repaint(w);
        truv_window_close(w);
    }
    // A depth of 12 is not supported, and opening fails instead of choosing a near one.
    EXPECT_EQ(truv_window_open("Soft", 63, 40, 12 | WIN_SOFTWARE), nullptr);
}

TEST(SoftwareWindow, PaletteKeepsFlaggedSystemEntries)
{
    truv_palette_entry colours[256];
    // Red rises and green falls with the index, so each entry is recognisable: entry 100 is (100,
    // 155, 7).
    for (int i = 0; i < 256; ++i)
        colours[i] = truv_palette_entry{uint8_t(i), uint8_t(255 - i), 7, 0};
    colours[0].flags = 1;    // system black
    colours[255].flags = 1;  // system white
    truv_palette* p = truv_palette_create(colours);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->refs, 1);
    EXPECT_EQ(p->entries[0].red, 0);
    EXPECT_EQ(p->entries[255].red, 255);
    // Green tells the difference here: the array asked for 0 at index 255, and the system's white
    // has 255. Red would be 255 either way.
    EXPECT_EQ(p->entries[255].green, 255);
    EXPECT_EQ(p->entries[100].red, 100);
    EXPECT_EQ(p->entries[100].green, 155);
    EXPECT_EQ(p->entries[100].flags, TRUV_PALETTE_NOCOLLAPSE);

    window* w = truv_window_open("Soft", 32, 32, 8 | WIN_SOFTWARE);
    ASSERT_NE(w, nullptr);
    truv_window_set_palette(w, p);
    // The creator holds one reference and the window adds its own.
    EXPECT_EQ(p->refs, 2);
    frame_info* f = wait_soft_frame(w);
    ASSERT_NE(f, nullptr);
    // At depth 8 the byte is a palette index, so writing 100 at column 1 of row 1 must show as
    // 649B07, the colour of entry 100.
    static_cast<uint8_t*>(f->pixels)[1 * f->pitch + 1] = 100;
    truv_soft_frame_end(w, f);
    EXPECT_EQ(host_test_window_pixel(w->native, 1, 1), (100L << 16) | (155L << 8) | 7);
    // Gives up only the test's reference; the window still keeps the palette alive until another
    // replaces it, after which p must not be used.
    truv_palette_release(p);
    truv_palette* q = truv_palette_create(colours);
    truv_window_set_palette(w, q);  // frees the first
    truv_palette_release(q);
    truv_window_close(w);  // frees the second
}

}  // namespace
