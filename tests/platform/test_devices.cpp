// Game controllers through the roll call and the device polls, on SDL's
// virtual controllers, with a window record that has no native window.
#include "input_fake_window.h"
#include "platform/host/host_test.h"
#include "platform/truv_alias.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_devices.h"
#include "platform/truv_event.h"
#include "platform/truv_joystick.h"
#include "platform/truv_joystick_test.h"
#include "platform/truv_keys.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct posted {
    uint32_t code;
    int pressed;
    int64_t ms;
};

// Empties the ring, so a second call returns only what was posted since the first. Seconds and
// microseconds are folded into one number that can be compared: 12 s and 345000 us give 12345.
std::vector<posted> drain(window* w)
{
    std::vector<posted> out;
    posted e;
    int s, u;
    while (truv_evq_pop(&w->events, &e.code, &e.pressed, &s, &u)) {
        e.ms = int64_t(s) * 1000 + u / 1000;
        out.push_back(e);
    }
    return out;
}

// Each test gets a window that has no devices yet. Controllers are attached first and
// fake_window_open_devices is called after, since the roll call lists what is attached when it
// runs.
class Devices : public testing::Test {
protected:
    void SetUp() override
    {
        // One log per test name, so that a line another test logged cannot satisfy a search.
        log_path = qv_test_dir() + "/" + testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        setenv("TRUV_LOGFILE", log_path.c_str(), 1);
        truv_log_reset_for_tests();
        w = fake_window_open();
    }
    void TearDown() override
    {
        fake_window_close(w);
        // Last to first, so that detaching one controller does not shift the index of those still
        // to be detached.
        for (int i = int(pads.size()) - 1; i >= 0; i--)
            host_joy_detach_virtual_for_tests(pads[size_t(i)]);
        // Both settings belong to the process and not to the window, so they are put back for the
        // next test.
        host_joy_refuse_buffering_for_tests(false);
        host_joy_stamp_offset_for_tests(0);
    }
    int attach(int axes, int buttons)
    {
        int index = host_joy_attach_virtual_for_tests(axes, buttons);
        EXPECT_GE(index, 0);
        pads.push_back(index);
        return index;
    }
    std::string log()
    {
        // The log is closed before it is read, so that everything written is in the file.
        truv_log_close();
        return qv_test_read_file(log_path);
    }
    void press(int pad, int button, bool down)
    {
        // The virtual controller only holds the new state; the pump makes it a change the device
        // sees. Every call pumps for itself, since a press and release set between two pumps would
        // cancel out and leave no event.
        host_joy_set_virtual_button_for_tests(pad, button, down);
        host_joy_pump_for_tests();
    }
    uint32_t bind(const char* name)
    {
        // Looking a button up also marks its device as watched, which is what makes a poll post
        // its buttons. Tests that expect events therefore bind at least one first.
        uint32_t code = 0;
        EXPECT_EQ(truv_binding_lookup(w, &code, name), 1) << name;
        return code;
    }

    window* w = nullptr;
    std::vector<int> pads;
    std::string log_path;
};

TEST_F(Devices, RollCallNamesDevicesAxesAndAliases)
{
    attach(3, 4);
    attach(2, 2);
    attach(0, 0);
    fake_window_open_devices(w);

    input_device* one = truv_device_find(w, "Joystick1");
    input_device* two = truv_device_find(w, "Joystick2");
    ASSERT_TRUE(one && two);
    EXPECT_EQ(truv_device_find(w, "Joystick3"), nullptr) << "no axes and no buttons";
    EXPECT_NE(truv_device_find(w, "cursor"), nullptr);
    EXPECT_EQ(one->axis_count, 3);
    EXPECT_EQ(one->button_count, 4);
    // The id is worked out again in a window without devices, so that nothing already listed in w
    // can influence it.
    window* empty = fake_window_open();
    EXPECT_EQ(one->id, truv_device_make_id(empty, "Joystick1"));
    fake_window_close(empty);
    EXPECT_NE(one->id, two->id);

    std::vector<std::string> names;
    // The list ends with the null that fake_window_open_devices appends. The cursor device was
    // found above, yet it adds no names here.
    for (const char** n = truv_axis_names(w); *n; n++)
        names.push_back(*n);
    EXPECT_EQ(names, (std::vector<std::string>{"Joystick1 axis 0", "Joystick1 axis 1", "Joystick1 axis 2",
                                               "Joystick2 axis 0", "Joystick2 axis 1"}));

    // The alias counts buttons from 1 and the device counts them from 0: b is the second
    // controller and 2 its key 1, so the code is that device's id with 1 in the low bits.
    EXPECT_STREQ(truv_alias_resolve("joystick-b-2"), "Joystick2.key[1]");
    EXPECT_EQ(bind("joystick-b-2"), two->id | 1);
    EXPECT_EQ(two->watched, 1);
    EXPECT_STREQ(truv_code_name(w, two->id | 1), "Joystick2 button 1");

    std::string text = log();
    for (const char* line :
         {"DirectInput roll call...\n", "Joystick 1 (", "3 axes, 4 keys\n", "axis 2 is absolute\n",
          "Adding axis \"Joystick2 axis 1\"\n", "Ignoring Dunsel device\n", "End of DirectInput roll call\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(Devices, SameNameGetsANumber)
{
    // A device already called "Joystick1" makes the controller "Joystick1#2".
    input_device* taken = static_cast<input_device*>(std::calloc(1, sizeof(input_device)));
    taken->name = "Joystick1";
    taken->id = truv_device_make_id(w, "Joystick1");
    // The name is a literal, so only the record itself is freed when the window closes its
    // devices.
    taken->ops.destroy = [](input_device* d) { std::free(d); };
    truv_device_add(w, taken);
    attach(1, 1);
    fake_window_open_devices(w);
    input_device* pad = truv_device_find(w, "Joystick1#2");
    ASSERT_NE(pad, nullptr);
    EXPECT_NE(pad->id, taken->id);
    EXPECT_STREQ(truv_axis_names(w)[0], "Joystick1#2 axis 0");
    // Button 0 adds nothing to the low bits, so its code equals the bare device id.
    EXPECT_EQ(bind("Joystick1#2 button 0"), pad->id);
}

TEST_F(Devices, AxesReadFullRangeAndOpenTheDeviceOnce)
{
    int pad = attach(2, 1);
    host_joy_set_virtual_axis_for_tests(pad, 0, 12345);
    host_joy_set_virtual_axis_for_tests(pad, 1, -32768);
    host_joy_pump_for_tests();
    fake_window_open_devices(w);
    axis* x = truv_axis_open(w, "joystick-a-x");
    axis* y = truv_axis_open(w, "Joystick1 axis 1");
    // This is the same axis as x under another spelling. Every open counts, so the one device
    // reaches a use count of 3 and returns to 0 only after all three closes.
    axis* x2 = truv_axis_open(w, "Joystick1.axis[0]");
    ASSERT_TRUE(x && y && x2);
    EXPECT_EQ(truv_device_find(w, "Joystick1")->use_count, 3);
    // Values where the sticks already rest, before any movement.
    EXPECT_EQ(truv_axis_read(x), 12345);
    // The range is symmetric, so the stick's lowest value, -32768, is read as -32767.
    EXPECT_EQ(truv_axis_read(y), -32767);
    host_joy_set_virtual_axis_for_tests(pad, 1, 32767);
    host_joy_set_virtual_axis_for_tests(pad, 0, 0);
    host_joy_pump_for_tests();
    EXPECT_EQ(truv_axis_read(y), 32767);
    EXPECT_EQ(truv_axis_read(x2), 0);
    truv_axis_close(x);
    truv_axis_close(y);
    truv_axis_close(x2);
    EXPECT_EQ(truv_device_find(w, "Joystick1")->use_count, 0);
}

TEST_F(Devices, AnAxisMovedWhileItsElementIsLookedAtIsNotLost)
{
    // Works on the host_joy layer directly, without a window, because the looking and the taking
    // must be separate calls with a movement in between.
    int pad = attach(1, 0);
    host_joy_instance instance{};
    instance.kind = HOST_JOY_KIND_JOYSTICK;
    instance.index = pad;
    host_joy* joy = host_joy_create(instance);
    ASSERT_NE(joy, nullptr);
    host_joy_object_format object{0, HOST_JOY_ABSAXIS};
    ASSERT_TRUE(host_joy_set_format(joy, {sizeof(host_joy_element), 0, 4, 1, &object}));
    ASSERT_TRUE(host_joy_set_buffer_size(joy, 25));
    ASSERT_TRUE(host_joy_set_axis_range(joy, HOST_JOY_ABSAXIS, -32767, 32767));
    host_joy_acquire(joy);
    host_joy_element e;
    uint32_t n = 1;
    // With true as the last argument the element is looked at and stays in the buffer; with false
    // it is taken out. So the resting value 0 is still queued after this call.
    ASSERT_TRUE(host_joy_get_data(joy, sizeof e, &e, &n, true));
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(int(e.data), 0);
    // The stick moves between looking at the element and taking it.
    host_joy_set_virtual_axis_for_tests(pad, 0, 20000);
    host_joy_pump_for_tests();
    // This takes the element already seen. Had the move been merged into it, 20000 would leave
    // with it and the next call would find nothing.
    host_joy_get_data(joy, sizeof e, &e, &n, false);
    n = 1;
    ASSERT_TRUE(host_joy_get_data(joy, sizeof e, &e, &n, false));
    ASSERT_EQ(n, 1u) << "the move was taken away with the element already looked at";
    EXPECT_EQ(int(e.data), 20000);
    host_joy_release(joy);
}

TEST_F(Devices, ButtonsArriveStampedInOrderWithTheDeviceId)
{
    int pad = attach(2, 3);
    fake_window_open_devices(w);
    uint32_t fire = bind("joystick-a-2");
    int64_t before = truv_clock_ms();
    // All three changes happen before the single poll, so their order and times must come from the
    // device's buffer and not from the moment of polling.
    press(pad, 1, true);
    press(pad, 2, true);  // not bound, still posted: the device is watched
    press(pad, 1, false);
    truv_devices_poll(w);
    int64_t after = truv_clock_ms();
    std::vector<posted> got = drain(w);
    ASSERT_EQ(got.size(), 3u);
    input_device* dev = truv_device_find(w, "Joystick1");
    EXPECT_EQ(got[0].code, fire);
    EXPECT_EQ(got[0].code & EV_DEVICE_MASK, dev->id);
    EXPECT_EQ(got[0].pressed, 1);
    EXPECT_EQ(got[1].code, dev->id | 2);
    EXPECT_EQ(got[2].code, fire);
    EXPECT_EQ(got[2].pressed, 0);
    // A stamp may not lie before the first press or after the poll, and no stamp may precede the
    // one before it.
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_GE(got[i].ms, before);
        EXPECT_LE(got[i].ms, after);
        if (i) {
            EXPECT_GE(got[i].ms, got[i - 1].ms);
        }
    }
    // Nothing twice.
    truv_devices_poll(w);
    EXPECT_TRUE(drain(w).empty());
}

TEST_F(Devices, StampsNeverRunBackwards)
{
    // Each stamp is taken from two clocks read a moment apart; across many
    // quick taps a later one must still never come out earlier.
    int pad = attach(0, 1);
    fake_window_open_devices(w);
    bind("Joystick1.key[0]");
    std::vector<posted> got;
    for (int round = 0; round < 1000; round++) {
        // Twelve taps make 24 events, one less than the 25 the device buffers, so no round
        // overflows and the total of 24000 can be checked exactly.
        for (int i = 0; i < 12; i++) {
            press(pad, 0, true);
            press(pad, 0, false);
        }
        truv_devices_poll(w);
        for (const posted& e : drain(w))
            got.push_back(e);
    }
    ASSERT_EQ(got.size(), 1000u * 24u);
    for (size_t i = 1; i < got.size(); i++)
        ASSERT_GE(got[i].ms, got[i - 1].ms) << "event " << i;
}

TEST_F(Devices, StampsAheadOfTheClockAreAdjusted)
{
    int pad = attach(0, 1);
    host_joy_stamp_offset_for_tests(50);
    fake_window_open_devices(w);
    bind("Joystick1.key[0]");
    press(pad, 0, true);
    truv_devices_poll(w);
    // Read between the two polls: the first stamp started 50 ms ahead, so it passes only if it was
    // pulled back to the present.
    int64_t now = truv_clock_ms();
    press(pad, 0, false);
    truv_devices_poll(w);
    std::vector<posted> got = drain(w);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_LE(got[0].ms, now);
    EXPECT_LE(got[1].ms, truv_clock_ms());
    EXPECT_GE(got[1].ms, got[0].ms);
    int adjustment = truv_dinput_adjustment(truv_device_find(w, "Joystick1"));
    // The adjustment must cover the 50 ms offset; the 10 ms above that leave room for the two
    // clocks being read at different moments.
    EXPECT_GE(adjustment, 50);
    EXPECT_LE(adjustment, 60);
    // The adjustment is logged when the device closes, so this has to come before the log is read.
    truv_devices_close_all(w);
    EXPECT_NE(log().find("Timestamp adjustment was "), std::string::npos);
}

// Every button's events alternate press, release and end released.
void expect_balanced(const std::vector<posted>& got, uint32_t id, int buttons)
{
    for (int b = 0; b < buttons; b++) {
        // The next event of this button must have this value. It starts at press and flips with
        // each event, so ending at 1 means the last one was a release. A button without events
        // passes too, which is why the caller checks the number of events itself.
        int expect = 1;
        for (const posted& e : got)
            if (e.code == (id | uint32_t(b))) {
                EXPECT_EQ(e.pressed, expect) << "button " << b;
                expect = !expect;
            }
        EXPECT_EQ(expect, 1) << "button " << b << " left held";
    }
}

TEST_F(Devices, AFullDeviceBufferKeepsEveryRelease)
{
    const int BUTTONS = 20;
    int pad = attach(0, BUTTONS);
    fake_window_open_devices(w);
    bind("Joystick1.key[0]");
    // 20 presses, 20 releases and 20 presses again without a poll: far more
    // than the 25 events the device buffers.
    for (int round = 0; round < 3; round++)
        for (int b = 0; b < BUTTONS; b++)
            press(pad, b, round != 1);
    // With these releases there are 80 changes before the poll. Some may be dropped, but no button
    // may end up held or show two presses in a row.
    for (int b = 0; b < BUTTONS; b++)
        press(pad, b, false);
    truv_devices_poll(w);
    std::vector<posted> got = drain(w);
    EXPECT_GE(got.size(), 25u);
    expect_balanced(got, truv_device_find(w, "Joystick1")->id, BUTTONS);
}

TEST_F(Devices, AFullRingKeepsButtonsWaiting)
{
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate ? "immediate" : "buffered");
        host_joy_refuse_buffering_for_tests(immediate);
        int pad = attach(1, 2);
        fake_window_open_devices(w);
        uint32_t code = bind("Joystick1.key[1]");
        press(pad, 1, true);
        truv_devices_poll(w);
        ASSERT_EQ(drain(w).size(), 1u);

        // The ring was just drained, so these posts fill it exactly and leave no room for the
        // release that follows.
        for (int i = 0; i < EVENT_RING_SIZE; i++)
            truv_event_post(w, 'a', 1);
        press(pad, 1, false);
        // This poll finds no free slot and must leave the release pending, to be delivered by the
        // poll after the drain. That has to work both from the device's buffer and from compared
        // states.
        truv_devices_poll(w);
        EXPECT_EQ(w->events.count, uint32_t(EVENT_RING_SIZE));
        EXPECT_EQ(drain(w).size(), size_t(EVENT_RING_SIZE));
        truv_devices_poll(w);
        std::vector<posted> got = drain(w);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].code, code);
        EXPECT_EQ(got[0].pressed, 0);

        // The next pass opens devices on the same window and collects a new list. The pointer is
        // cleared because closing the window frees it again, and freeing null does nothing.
        std::free(w->axis_names);
        w->axis_names = nullptr;
        truv_devices_close_all(w);
        // Detached and dropped from pads here, so that the next pass's controller is Joystick1
        // again and TearDown does not detach this one twice.
        host_joy_detach_virtual_for_tests(pads.back());
        pads.pop_back();
    }
}

TEST_F(Devices, ImmediateModeReadsTheState)
{
    host_joy_refuse_buffering_for_tests(true);
    int pad = attach(2, 2);
    fake_window_open_devices(w);
    EXPECT_NE(log().find("Can't set buffer size\n"), std::string::npos);
    axis* x = truv_axis_open(w, "joystick-a-x");
    ASSERT_NE(x, nullptr);
    host_joy_set_virtual_axis_for_tests(pad, 0, -20000);
    host_joy_pump_for_tests();
    EXPECT_EQ(truv_axis_read(x), -20000);
    truv_axis_close(x);

    uint32_t code = bind("joystick-a-1");
    int64_t before = truv_clock_ms();
    press(pad, 0, true);
    // Without a buffer a poll sees only the present state, so press and release each need their
    // own poll; a tap between two polls would go unnoticed.
    truv_devices_poll(w);
    press(pad, 0, false);
    truv_devices_poll(w);
    std::vector<posted> got = drain(w);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, code);
    EXPECT_EQ(got[0].pressed, 1);
    EXPECT_EQ(got[1].pressed, 0);
    EXPECT_GE(got[0].ms, before);
}

TEST_F(Devices, DisabledByTheSwitch)
{
    setenv("TRUV_OPTIONS", "[msgbox:no][dinput:no]", 1);
    truv_options_reset_for_tests();
    attach(1, 1);
    fake_window_open_devices(w);
    // The switch matters only while the devices open, so it is lifted right after, before it can
    // reach other tests.
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    truv_options_reset_for_tests();
    EXPECT_EQ(truv_device_find(w, "Joystick1"), nullptr);
    EXPECT_NE(truv_device_find(w, "cursor"), nullptr);
    // With no controller listed, the closing null is the first entry.
    EXPECT_EQ(truv_axis_names(w)[0], nullptr);
    EXPECT_NE(log().find("DirectInput disabled\n"), std::string::npos);
}

}  // namespace
