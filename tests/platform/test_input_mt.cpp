// Input with the window in its own message thread: SDL's events (and with
// them the controllers' buffered buttons) are taken on the message thread,
// while the game thread fetches, polls the devices and reads axes.
#include "platform/host/host_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "platform/truv_window.h"
#include "platform/truv_window_test.h"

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

// The message thread dispatches pointer motion while the game thread fetches
// and reads the cursor: motion behind a button waits until the game fetches
// past the button, so the position read with each button is where it
// happened.
TEST(ThreadedInput, TheCursorReadWithAButtonIsWhereItHappened)
{
    setenv("TRUV_OPTIONS", "[msgbox:no][threaded:yes]", 1);
    truv_options_reset_for_tests();
    truv_window_reset_options_for_tests();
    host_test_park_pointer();
    window* w = truv_gl_window_open("Threaded cursor", 160, 100, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    axis* x = truv_axis_open(w, "cursor-x");
    axis* y = truv_axis_open(w, "cursor-y");
    ASSERT_TRUE(x && y);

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
    truv_axis_close(x);
    truv_axis_close(y);
    truv_gl_window_close(w);
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    truv_options_reset_for_tests();
    truv_window_reset_options_for_tests();
}

}  // namespace
