// Input with the window in its own message thread: SDL's events (and with
// them the controllers' buffered buttons) are taken on the message thread,
// while the game thread fetches, polls the devices and reads axes.
#include "platform/host/host_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "platform/truv_mutex.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "platform/truv_window.h"
#include "platform/truv_window_test.h"
#include "tests/platform/cursor_test_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The next event, waited for until the clock reads `until` (ms); false when
// none came by then.
bool next_event_by(window* w, int64_t until, uint32_t* code, int* pressed)
{
    while (truv_clock_ms() < until) {
        if (truv_event_next(w, code, pressed))
            return true;
        truv_sleep(0, 1000);
    }
    return false;
}

TEST(ThreadedInput, KeysAndControllerButtonsFromTheMessageThread)
{
    setenv("TRUV_OPTIONS", "[msgbox:no][threaded:yes]", 1);
    truv_options_reset_for_tests();
    truv_window_reset_options_for_tests();

    int pad = host_joy_attach_virtual_for_tests(2, 2);
    ASSERT_GE(pad, 0);
    window* w = truv_gl_window_open("Threaded input", 160, 100, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    uint32_t fire = 0, key = 0;
    ASSERT_EQ(truv_binding_lookup(w, &fire, "joystick-a-1"), 1);
    ASSERT_EQ(truv_binding_lookup(w, &key, "space"), 1);
    axis* x = truv_axis_open(w, "joystick-a-x");
    ASSERT_NE(x, nullptr);

    const int ROUNDS = 40;
    int presses = 0, releases = 0, keys = 0;
    for (int i = 0; i < ROUNDS; i++) {
        host_joy_set_virtual_button_for_tests(pad, 0, i % 2 == 0);
        host_joy_set_virtual_axis_for_tests(pad, 0, i * 100);
        host_test_push_key(w->native, 44 /* SDL's space */, i % 2 == 0, 0, 0);
        int64_t until = truv_clock_ms() + 1000;
        int seen = 0;
        uint32_t code;
        int pressed;
        while (seen < 2 && next_event_by(w, until, &code, &pressed)) {
            if (code == fire) {
                (pressed ? presses : releases)++;
                seen++;
            } else if (code == key) {
                keys++;
                seen++;
            }
            truv_axis_read(x);
        }
    }
    EXPECT_EQ(presses, ROUNDS / 2);
    EXPECT_EQ(releases, ROUNDS / 2);
    EXPECT_EQ(keys, ROUNDS);
    truv_axis_close(x);
    truv_gl_window_close(w);
    host_joy_detach_virtual_for_tests(pad);
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    truv_options_reset_for_tests();
    truv_window_reset_options_for_tests();
}

// The pointer tests' window, opened with the message thread.
struct ThreadedCursor : testing::Test, cursor_test_window {
    void SetUp() override
    {
        setenv("TRUV_OPTIONS", "[msgbox:no][threaded:yes]", 1);
        truv_options_reset_for_tests();
        truv_window_reset_options_for_tests();
        ASSERT_TRUE(open("Threaded cursor", 160, 100));
    }
    void TearDown() override
    {
        close();
        setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
        truv_options_reset_for_tests();
        truv_window_reset_options_for_tests();
    }

    int queued()
    {
        truv_mutex_lock(w->event_mutex);
        int n = int(w->events.count);
        truv_mutex_unlock(w->event_mutex);
        return n;
    }
};

// The message thread dispatches pointer motion while the game thread fetches
// and reads the cursor: the position read with each button is where it
// happened, however far the pointer has gone since.
TEST_F(ThreadedCursor, TheCursorReadWithAButtonIsWhereItHappened)
{
    const int ROUNDS = 40;
    int buttons = 0;
    std::string wrong;
    for (int i = 0; i < ROUNDS; i++) {
        // Down at (i, 2i), up at (i + 50, 3), then off to (150, 90).
        host_test_push_motion(w->native, i, 2 * i);
        host_test_push_button(w->native, 1, 1);
        host_test_push_motion(w->native, i + 50, 3);
        host_test_push_button(w->native, 1, 0);
        host_test_push_motion(w->native, 150, 90);
        int64_t until = truv_clock_ms() + 1000;
        int seen = 0;
        uint32_t code;
        int pressed;
        while (seen < 2 && next_event_by(w, until, &code, &pressed)) {
            if (code != EV_MOUSE_LEFT)
                continue;
            seen++;
            buttons++;
            int cx = truv_axis_read(x), cy = truv_axis_read(y);
            if (pressed ? cx != i || cy != 2 * i : cx != i + 50 || cy != 3)
                wrong += "round " + std::to_string(i) + (pressed ? " down" : " up") + " read at " + std::to_string(cx) +
                         "," + std::to_string(cy) + "\n";
        }
    }
    EXPECT_EQ(buttons, 2 * ROUNDS);
    EXPECT_EQ(wrong, "") << "every button is read with its own position";
}

// While the game is busy between two fetches (drawing a slow frame, loading
// a track), the message thread goes on taking the window's messages: keys
// with pointer motion between them and the close request all reach the
// ring, and each key is still read where the pointer was when it went down.
TEST_F(ThreadedCursor, MessagesKeepComingWhileTheGameDoesNotFetch)
{
    uint32_t space = 0;
    ASSERT_EQ(truv_binding_lookup(w, &space, "space"), 1);
    const int KEYS = 3;
    for (int i = 0; i < KEYS; i++) {
        host_test_push_motion(w->native, 10 + 20 * i, 5 + i);
        host_test_push_key(w->native, 44 /* SDL's space */, 1, 0, 0);
    }
    host_test_push_motion(w->native, 150, 90);
    host_test_push_close(w->native);
    int64_t until = truv_clock_ms() + 2000;
    while (queued() < KEYS + 1 && truv_clock_ms() < until)
        truv_sleep(0, 1000);
    EXPECT_EQ(queued(), KEYS + 1) << "every key and the close request, with no fetch in between";

    uint32_t code;
    int pressed;
    for (int i = 0; i < KEYS; i++) {
        ASSERT_EQ(truv_event_next(w, &code, &pressed), 1);
        EXPECT_EQ(code, space);
        EXPECT_EQ(truv_axis_read(x), 10 + 20 * i) << "key " << i;
        EXPECT_EQ(truv_axis_read(y), 5 + i) << "key " << i;
    }
    ASSERT_EQ(truv_event_next(w, &code, &pressed), 1);
    EXPECT_EQ(code, uint32_t(EV_CLOSE));
}

}  // namespace
