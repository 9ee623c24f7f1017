// Real input under X: key presses sent through XTest (xdotool) and SDL's
// virtual controllers reach the event ring of an open window, and the cursor
// and mouse axes follow the pointer.
#include "platform/host/host_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_devices.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "platform/truv_window.h"
#include "qv_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct stamped {
    uint32_t code;
    int pressed;
    int64_t ms;
};

bool have_display()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

std::string unique_title(const char* what)
{
    return std::string("qv-input-") + what + "-" + std::to_string(getpid());
}

window* open_window(const std::string& title)
{
    return truv_gl_window_open(title.c_str(), 200, 120, 24, 0, 16, 0, 0);
}

// Runs an xdotool command on the window of that title (no shell words from
// outside the test go into it).
int xdotool_on(const std::string& title, const std::string& commands)
{
    std::string cmd = "xdotool search --sync --onlyvisible --name '^" + title + "$' " + commands + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

// Events until `want` of them satisfy `keep`, or two seconds passed.
std::vector<stamped> collect(window* w, size_t want, bool (*keep)(uint32_t code))
{
    std::vector<stamped> got;
    int64_t until = truv_clock_ms() + 2000;
    while (got.size() < want && truv_clock_ms() < until) {
        uint32_t code;
        int pressed, s, u;
        if (truv_event_next_timed(w, &code, &pressed, &s, &u)) {
            if (keep(code))
                got.push_back({code, pressed, int64_t(s) * 1000 + u / 1000});
        } else {
            truv_sleep(0, 2000);
        }
    }
    return got;
}

void pump_for(window* w, int ms)
{
    int64_t until = truv_clock_ms() + ms;
    uint32_t code;
    int pressed;
    while (truv_clock_ms() < until)
        if (!truv_event_next(w, &code, &pressed))
            truv_sleep(0, 2000);
}

bool is_key(uint32_t code)
{
    return code >= EV_KEY_BASE && code < EV_KEY_BASE + 0x200;
}

TEST(RealInput, XKeyEventsArriveWithScanCodesInOrder)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display and xdotool";
    std::string title = unique_title("keys");
    window* w = open_window(title);
    ASSERT_NE(w, nullptr);
    pump_for(w, 200);
    ASSERT_EQ(xdotool_on(title, "windowfocus --sync"), 0);
    pump_for(w, 100);

    int64_t before = truv_clock_ms();
    // Keycode 105 is the right-hand Ctrl: with its key symbol xdotool would
    // press the left-hand one.
    ASSERT_EQ(std::system("xdotool key --delay 20 Up shift+x KP_Enter 105 Pause Num_Lock Page_Down"), 0);
    struct want {
        const char* name;
        int pressed;
    };
    const want wanted[] = {
        {"up", 1},           {"up", 0},           {"left shift", 1}, {"x", 1},          {"left shift", 0}, {"x", 0},
        {"keypad enter", 1}, {"keypad enter", 0}, {"right ctrl", 1}, {"right ctrl", 0}, {"pause", 1},      {"pause", 0},
        {"num lock", 1},     {"num lock", 0},     {"page down", 1},  {"page down", 0},
    };
    const size_t n = sizeof wanted / sizeof wanted[0];
    std::vector<stamped> got = collect(w, n, is_key);
    int64_t after = truv_clock_ms();
    ASSERT_EQ(got.size(), n);
    for (size_t i = 0; i < n; i++) {
        uint32_t code = 0;
        ASSERT_TRUE(truv_keyname_to_code(&code, wanted[i].name));
        EXPECT_EQ(got[i].code, code) << i << ": " << wanted[i].name << " came as " << truv_code_name(w, got[i].code);
        EXPECT_EQ(got[i].pressed, wanted[i].pressed) << i;
        EXPECT_GE(got[i].ms, before - 2) << i;
        EXPECT_LE(got[i].ms, after) << i;
        if (i) {
            EXPECT_GE(got[i].ms, got[i - 1].ms) << i;
        }
    }
    truv_gl_window_close(w);
}

bool is_device(uint32_t code)
{
    return (code & EV_DEVICE_MASK) != 0 && code != EV_CLOSE;
}

TEST(RealInput, VirtualJoystickThroughTheWindow)
{
    int pad = host_joy_attach_virtual_for_tests(2, 4);
    ASSERT_GE(pad, 0);
    host_joy_set_virtual_axis_for_tests(pad, 1, -32768);
    window* w = open_window(unique_title("pad"));
    ASSERT_NE(w, nullptr);
    input_device* dev = truv_device_find(w, "Joystick1");
    ASSERT_NE(dev, nullptr);
    ASSERT_NE(truv_axis_names(w)[0], nullptr);
    EXPECT_STREQ(truv_axis_names(w)[0], "Joystick1 axis 0");

    uint32_t fire = 0;
    ASSERT_EQ(truv_binding_lookup(w, &fire, "joystick-a-1"), 1);
    EXPECT_EQ(fire, dev->id);
    axis* y = truv_axis_open(w, "joystick-a-y");
    ASSERT_NE(y, nullptr);
    pump_for(w, 50);
    EXPECT_EQ(truv_axis_read(y), -32767);

    int64_t before = truv_clock_ms();
    host_joy_set_virtual_button_for_tests(pad, 0, true);
    host_joy_set_virtual_axis_for_tests(pad, 1, 32767);
    std::vector<stamped> got = collect(w, 1, is_device);
    host_joy_set_virtual_button_for_tests(pad, 0, false);
    std::vector<stamped> more = collect(w, 1, is_device);
    got.insert(got.end(), more.begin(), more.end());
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, fire);
    EXPECT_EQ(got[0].pressed, 1);
    EXPECT_EQ(got[1].code, fire);
    EXPECT_EQ(got[1].pressed, 0);
    EXPECT_GE(got[0].ms, before - 2);
    EXPECT_LE(got[1].ms, truv_clock_ms());
    EXPECT_EQ(truv_axis_read(y), 32767);
    truv_axis_close(y);
    truv_gl_window_close(w);
    host_joy_detach_virtual_for_tests(pad);
}

TEST(RealInput, CursorAxesFollowThePointerAlsoOutside)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display and xdotool";
    std::string title = unique_title("cursor");
    window* w = open_window(title);
    ASSERT_NE(w, nullptr);
    pump_for(w, 200);
    // Away from the screen's corner, so the pointer can be left of and above it.
    ASSERT_EQ(xdotool_on(title, "windowmove --sync %1 100 100"), 0);
    pump_for(w, 100);
    axis* x = truv_axis_open(w, "cursor-x");
    axis* y = truv_axis_open(w, "cursor-y");
    ASSERT_TRUE(x && y);
    // A warp into the window, then real pointer motion (XTest) away from it:
    // SDL only follows the pointer outside its windows by the device's motion.
    ASSERT_EQ(std::system("xdotool mousemove --sync 130 140"), 0);
    pump_for(w, 20);
    EXPECT_EQ(truv_axis_read(x), 30);
    EXPECT_EQ(truv_axis_read(y), 40);
    struct spot {
        int x, y;
    };
    spot at{30, 40};
    for (spot to : {spot{250, 10}, spot{-20, 300}, spot{0, 0}}) {
        std::string by = std::to_string(to.x - at.x) + " " + std::to_string(to.y - at.y);
        ASSERT_EQ(std::system(("xdotool mousemove_relative --sync -- " + by).c_str()), 0);
        pump_for(w, 20);
        EXPECT_EQ(truv_axis_read(x), to.x);
        EXPECT_EQ(truv_axis_read(y), to.y);
        at = to;
    }
    // A warp from there out past the window's bottom-right corner: SDL's
    // global position does not follow a warp, so the pointer is read where it
    // left, on the last pixel (or, should the system tell, where it went);
    // never where it was inside.
    ASSERT_EQ(std::system("xdotool mousemove --sync 700 600"), 0);
    pump_for(w, 20);
    EXPECT_GE(truv_axis_read(x), 199);
    EXPECT_GE(truv_axis_read(y), 119);
    truv_axis_close(x);
    truv_axis_close(y);
    truv_gl_window_close(w);
}

TEST(RealInput, MouseDeviceReportsMovementSinceTheLastRead)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display and xdotool";
    setenv("TRUV_OPTIONS", "[msgbox:no][dinputsticksonly:no]", 1);
    truv_options_reset_for_tests();
    std::string title = unique_title("mouse");
    window* w = open_window(title);
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    truv_options_reset_for_tests();
    ASSERT_NE(w, nullptr);
    input_device* mouse = truv_device_find(w, "Mouse");
    ASSERT_NE(mouse, nullptr);
    for (const char** n = truv_axis_names(w); *n; n++)
        EXPECT_EQ(std::string(*n).find("Mouse"), std::string::npos) << "relative axes are not listed";
    pump_for(w, 200);
    ASSERT_EQ(xdotool_on(title, "mousemove --sync --window %1 50 50"), 0);
    pump_for(w, 50);
    axis* mx = truv_axis_open(w, "mouse-x");
    axis* my = truv_axis_open(w, "mouse-y");
    ASSERT_TRUE(mx && my);
    truv_axis_read(mx);
    truv_axis_read(my);
    ASSERT_EQ(xdotool_on(title, "mousemove --sync --window %1 62 43"), 0);
    pump_for(w, 50);
    EXPECT_EQ(truv_axis_read(mx), 12);
    EXPECT_EQ(truv_axis_read(my), -7);
    EXPECT_EQ(truv_axis_read(mx), 0);
    EXPECT_EQ(truv_axis_read(my), 0);
    truv_axis_close(mx);
    truv_axis_close(my);
    truv_gl_window_close(w);
}

}  // namespace
