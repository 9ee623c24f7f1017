/*
 * Checks how names of keys, mouse buttons and device controls turn into codes and back, and how
 * devices are opened, polled and closed on behalf of the names bound to them. A binding may pass
 * through one alias before it is looked up, and display names come back as pooled strings, so
 * equal names can be compared by pointer. The device tests put records with counted operations on
 * a fake window's device list. That list is the shared state: ids are chosen against it, bindings
 * search it, and closing the window's devices destroys the records on it.
 */
#include "input_fake_window.h"
#include "platform/truv_alias.h"
#include "platform/truv_axis.h"
#include "platform/truv_devices.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "platform/truv_strpool.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Stands for "no code". No name in the tables below has this value as its code, and a variable
// preset to it shows whether a lookup wrote anything.
const uint32_t UNSET = 0xCAFEu;

// Folds a failed lookup into UNSET, so one table can hold good and bad names alike.
uint32_t code_of(const char* name)
{
    uint32_t code = UNSET;
    return truv_keyname_to_code(&code, name) ? code : UNSET;
}

TEST(KeyNames, NamesGiveTheirCodes)
{
    struct name_case {
        const char* name;
        uint32_t code;
    };
    // A key's code is 0x1000 plus its scan code: "up" is scan code 0x148, so 0x1148. Bit 0x100
    // tells twin keys apart, as with enter (0x1C) and keypad enter (0x11C). Written-out scan codes
    // stop at 0x1ff, which is why "0x200" is refused.
    const name_case cases[] = {
        // The names the game binds its menu keys by.
        {"up", 0x1148},
        {"down", 0x1150},
        {"left", 0x114B},
        {"right", 0x114D},
        {"enter", 0x101C},
        {"keypad enter", 0x111C},
        {"esc", 0x1001},
        {"pause", 0x1045},
        {"page up", 0x1149},
        {"page down", 0x1151},
        // Loose matches: case, '_' and any white space stand for a blank.
        {"keypad_enter", 0x111C},
        {"KEYPAD\tENTER", 0x111C},
        {"Right Ctrl", 0x111D},
        {"right ctrl", 0x111D},
        {"x", 0x102D},
        {"X", 0x102D},
        {"Space", 0x1039},
        {" ", 0x1039},
        {"Num Lock", 0x1145},
        {"Keypad /", 0x1135},
        {"Home", 0x1147},
        {"Delete", 0x1153},
        {"F12", 0x1058},
        // The keyboard's own names come before the game's table.
        {"M", 0x1032},
        {"N", 0x1031},
        // The special names.
        {"Close", EV_CLOSE},
        {"Mouse Left", EV_MOUSE_LEFT},
        {"mouse middle", EV_MOUSE_MIDDLE},
        {"Mouse_Right", EV_MOUSE_RIGHT},
        // Scan codes written out.
        {"0x59", 0x1059},
        {"0x1ff", 0x11FF},
        {"0x0", 0x1000},
        // Not names.
        {"0x200", UNSET},
        {"0x-1", UNSET},
        {"0x", UNSET},
        {" 0x10", UNSET},
        {"nonsense", UNSET},
        {"Joystick1.key[0]", UNSET},
        {"upp", UNSET},
    };
    for (const name_case& c : cases)
        EXPECT_EQ(code_of(c.name), c.code) << '"' << c.name << '"';
}

// A key without a name of its own is shown as its scan code in hex, such as "0x59". The name
// lookup accepts that form, so even nameless keys survive the round trip through a display name.
TEST(KeyNames, CodesGiveDisplayNamesThatFindThemAgain)
{
    window* w = fake_window_open();
    struct code_case {
        uint32_t code;
        const char* name;
    };
    const code_case cases[] = {
        {0x1039, "Space"},    {0x1148, "Up"},      {0x111C, "Keypad Enter"},          {0x1059, "0x59"},
        {0x1000, "0x0"},      {EV_CLOSE, "Close"}, {EV_MOUSE_MIDDLE, "Mouse Middle"}, {0x1045, "Pause"},
        {0x1145, "Num Lock"},
    };
    for (const code_case& c : cases) {
        const char* name = truv_code_name(w, c.code);
        ASSERT_NE(name, nullptr) << std::hex << c.code;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(name, truv_str_intern(c.name)) << "display names are pooled";
    }
    // Characters and buttons of devices the window lacks have no name.
    EXPECT_EQ(truv_code_name(w, 'a'), nullptr);
    EXPECT_EQ(truv_code_name(w, 9), nullptr);
    // This would be button 3 of a device with id 0x12340000, which is not on the window's list.
    EXPECT_EQ(truv_code_name(w, 0x12340003u), nullptr);

    // Every key code shows a name that binds back to that very code.
    for (uint32_t sc = 0; sc < 0x200; sc++) {
        uint32_t code = EV_KEY_BASE + sc;
        const char* name = truv_code_name(w, code);
        // Has to stop the test here, as the name goes straight into the lookup and the failure
        // message.
        ASSERT_NE(name, nullptr);
        // Preset anew in each round, or a lookup that wrote nothing could pass on a value left
        // from before.
        uint32_t back = UNSET;
        EXPECT_TRUE(truv_binding_lookup(w, &back, name)) << name;
        EXPECT_EQ(back, code) << '"' << name << '"';
    }
    fake_window_close(w);
}

// The result is 0 for a match, otherwise the difference of the first unequal characters after case
// and blanks are folded.
TEST(KeyNames, LooseComparison)
{
    EXPECT_EQ(truv_str_equal_loose("Keypad Enter", "keypad_enter"), 0);
    EXPECT_EQ(truv_str_equal_loose("a\tb\nc", "A_B C"), 0);
    EXPECT_EQ(truv_str_equal_loose("", ""), 0);
    EXPECT_LT(truv_str_equal_loose("abc", "abd"), 0);
    EXPECT_GT(truv_str_equal_loose("abd", "ABC"), 0);
    // The end of the shorter text counts as 0, so "ab" against "abc" gives 0 - 'c', and the
    // swapped call gives 'c' - 0.
    EXPECT_EQ(truv_str_equal_loose("ab", "abc"), -'c');
    EXPECT_EQ(truv_str_equal_loose("abc", "ab"), 'c');
}

TEST(StringPool, EqualTextsShareOnePointer)
{
    char first[] = "Joystick1 button 3";
    const char* a = truv_str_intern(first);
    first[0] = 'X';  // the pool keeps its own copy
    EXPECT_STREQ(a, "Joystick1 button 3");
    // 7919 and 300 share no factor, so the 300 names are distinct and arrive in scattered order:
    // 0, 119, 238, 57 and so on. The pool has to take them in without moving the text handed out
    // earlier.
    for (int i = 0; i < 300; i++)
        truv_str_intern(("name " + std::to_string(i * 7919 % 300)).c_str());
    EXPECT_EQ(truv_str_intern("Joystick1 button 3"), a);
    EXPECT_NE(truv_str_intern("Joystick1 button 4"), a);
    // The second text is a temporary at another address, so a match must come from the contents.
    EXPECT_EQ(truv_str_intern("name 17"), truv_str_intern(std::string("name 17").c_str()));
    EXPECT_STREQ(truv_str_intern(""), "");
}

TEST(Aliases, OneLevelAndTheFirstStays)
{
    std::string log = qv_test_dir() + "/aliases.txt";
    // Set before the reset, so that the warning about the second alias opens the log at this path.
    setenv("TRUV_LOGFILE", log.c_str(), 1);
    truv_log_reset_for_tests();

    EXPECT_EQ(truv_alias_add("mouse-x", "Mouse.axis[0]"), 1);
    EXPECT_EQ(truv_alias_add("mouse-x", "Mouse.axis[5]"), 0);
    EXPECT_STREQ(truv_alias_resolve("mouse-x"), "Mouse.axis[0]");
    // Closed before reading, so that the whole log is in the file.
    truv_log_close();
    EXPECT_NE(qv_test_read_file(log).find("Second alias for 'mouse-x' ('Mouse.axis[5]') ignored"), std::string::npos);

    // Exact names only, and a target is not looked up again.
    const char* other = "Mouse-X";
    // Without an alias the argument itself comes back, hence the comparison of pointers rather
    // than texts.
    EXPECT_EQ(truv_alias_resolve(other), other);
    EXPECT_EQ(truv_alias_add("test-hop", "mouse-x"), 1);
    // Stops at "mouse-x" although that is an alias too; going on would give "Mouse.axis[0]". With
    // one step, aliases that name each other cannot loop.
    EXPECT_STREQ(truv_alias_resolve("test-hop"), "mouse-x");

    window* w = fake_window_open();
    truv_alias_add("cursor-left", "Mouse Left");
    uint32_t code = UNSET;
    EXPECT_EQ(truv_binding_lookup(w, &code, "cursor-left"), 1);
    EXPECT_EQ(code, EV_MOUSE_LEFT);
    fake_window_close(w);
}

// A device whose operations count their calls.
struct counting_device {
    // Must stay the first member: dev() casts a pointer to this part into a pointer to the whole
    // record.
    input_device common;
    int opens, closes, watches, polls, destroys;
    // What the open operation returns; 0 makes the device refuse to open.
    int open_result;
    int* destroyed;  // outlives the record
};

// Valid just for devices made by add_counting_device, since nothing checks the type.
counting_device* dev(input_device* d)
{
    return reinterpret_cast<counting_device*>(d);
}

counting_device* add_counting_device(window* w, const char* name, int axes, int buttons, int* destroyed = nullptr)
{
    // Zeroed memory starts the counters at 0. It comes from calloc because the destroy operation
    // releases it with free.
    counting_device* d = static_cast<counting_device*>(std::calloc(1, sizeof(counting_device)));
    d->common.owner = w;
    d->common.name = truv_str_intern(name);
    // Made before the device joins the list, because an id already taken there is passed over.
    d->common.id = truv_device_make_id(w, name);
    d->common.axis_count = axes;
    d->common.button_count = buttons;
    d->open_result = 1;
    d->destroyed = destroyed;
    d->common.ops.watch_buttons = [](input_device* x) { return ++dev(x)->watches, 1; };
    d->common.ops.open = [](input_device* x) { return ++dev(x)->opens, dev(x)->open_result; };
    d->common.ops.close = [](input_device* x) { ++dev(x)->closes; };
    // The value carries the index, so a test can tell which axis was read: axis 2 gives 1002.
    d->common.ops.read_axis = [](input_device*, int index) { return 1000 + index; };
    d->common.ops.poll = [](input_device* x) { ++dev(x)->polls; };
    d->common.ops.destroy = [](input_device* x) {
        if (dev(x)->destroyed)
            ++*dev(x)->destroyed;
        std::free(x);
    };
    // From here on the window's list holds the record, and destroying the device frees it. Tests
    // must not touch the record after that.
    truv_device_add(w, &d->common);
    return d;
}

TEST(Bindings, DeviceButtonsInBothSpellings)
{
    window* w = fake_window_open();
    counting_device* pad = add_counting_device(w, "Pad", 2, 500);
    counting_device* two = add_counting_device(w, "Pad2", 0, 4);
    // The low bits of an id are clear, so a button's code is the id with the index put in by OR.
    uint32_t id = pad->common.id;

    struct binding_case {
        const char* name;
        uint32_t code;
    };
    const binding_case cases[] = {
        {"Pad.key[0]", id | 0},
        {"Pad.key[255]", id | 255},
        {"Pad button 7", id | 7},
        {"Pad  button\t7", id | 7},
        {"Pad2.key[3]", two->common.id | 3},
        // Index above 255 even on a device with 500 buttons, below 0, or past
        // the device's buttons; unknown devices; wrong words.
        {"Pad.key[300]", UNSET},
        {"Pad.key[-1]", UNSET},
        {"Pad.key[99999999999]", UNSET},
        {"Pad2.key[4]", UNSET},
        {"Nobody.key[0]", UNSET},
        {"pad.key[0]", UNSET},
        {"Pad.axis[0]", UNSET},
        {"Pad key 1", UNSET},
        {"Pad button", UNSET},
        {".key[0]", UNSET},
    };
    for (const binding_case& c : cases) {
        // A refused name must leave this untouched, which is what the UNSET rows check.
        uint32_t code = UNSET;
        truv_binding_lookup(w, &code, c.name);
        EXPECT_EQ(code, c.code) << '"' << c.name << '"';
    }
    EXPECT_EQ(pad->common.watched, 1);
    EXPECT_EQ(two->common.watched, 1);

    // Display names of buttons bind back to the same code.
    const char* name = truv_code_name(w, id | 7);
    EXPECT_STREQ(name, "Pad button 7");
    EXPECT_EQ(name, truv_button_name(&pad->common, id | 7));
    uint32_t code = UNSET;
    EXPECT_EQ(truv_binding_lookup(w, &code, name), 1);
    EXPECT_EQ(code, id | 7);

    // Only watched devices are polled.
    counting_device* idle = add_counting_device(w, "Idle", 1, 1);
    truv_devices_poll(w);
    EXPECT_EQ(pad->polls, 1);
    EXPECT_EQ(idle->polls, 0);
    fake_window_close(w);
}

TEST(Axes, OpenedOnceAndClosedByTheLastUser)
{
    window* w = fake_window_open();
    int destroyed = 0;
    counting_device* pad = add_counting_device(w, "Pad", 3, 0, &destroyed);
    counting_device* stuck = add_counting_device(w, "Stuck", 1, 0, &destroyed);
    stuck->open_result = 0;
    truv_alias_add("test-pad-z", "Pad.axis[2]");

    // Two spellings of axis 1 and an alias for axis 2 share one device: it is opened once and
    // counts three users.
    axis* a = truv_axis_open(w, "Pad.axis[1]");
    axis* b = truv_axis_open(w, "Pad axis 1");
    axis* c = truv_axis_open(w, "test-pad-z");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(pad->opens, 1);
    EXPECT_EQ(pad->common.use_count, 3);
    EXPECT_EQ(truv_axis_read(a), 1001);
    EXPECT_EQ(truv_axis_read(c), 1002);

    EXPECT_EQ(truv_axis_open(w, "Pad.axis[3]"), nullptr);
    EXPECT_EQ(truv_axis_open(w, "Pad.axis[-1]"), nullptr);
    EXPECT_EQ(truv_axis_open(w, "Pad.key[0]"), nullptr);
    EXPECT_EQ(truv_axis_open(w, "Nobody.axis[0]"), nullptr);
    EXPECT_EQ(truv_axis_open(w, "Stuck.axis[0]"), nullptr);
    // A failed open must not leave a user counted, or the device would seem to be in use.
    EXPECT_EQ(stuck->common.use_count, 0);

    truv_axis_close(a);
    truv_axis_close(c);
    EXPECT_EQ(pad->closes, 0);
    truv_axis_close(b);
    EXPECT_EQ(pad->closes, 1);
    EXPECT_EQ(pad->common.use_count, 0);
    truv_axis_close(nullptr);

    // Closing the window closes a device still in use, then destroys all.
    axis* left_open = truv_axis_open(w, "Pad.axis[0]");
    ASSERT_NE(left_open, nullptr);
    // Frees the axis record without truv_axis_close, so the device still counts a user when the
    // window's devices are closed.
    std::free(left_open);
    truv_devices_close_all(w);
    EXPECT_EQ(w->input_devices, nullptr);
    // Pad and Stuck make two. The counter is a local of the test because the records are gone by
    // now.
    EXPECT_EQ(destroyed, 2);
    fake_window_close(w);
}

// The number sits in the upper 16 bits, leaving the lower ones for button indexes. Asking for an
// id reserves nothing; the number is taken once a device with it is on the list, and then the next
// free one is given.
TEST(DeviceIds, FromTheNameAndUnique)
{
    window* w = fake_window_open();
    EXPECT_EQ(truv_device_make_id(w, "cursor"), 0x5B440000u);
    add_counting_device(w, "cursor", 2, 0);
    EXPECT_EQ(truv_device_make_id(w, "cursor"), 0x5B450000u);
    // Characters count as signed bytes: 0xFF is -1.
    EXPECT_EQ(truv_device_make_id(w, "\xff"), 0x7FFF0000u);
    // A name summing to 0 never gets id 0, and the ids wrap past 0x7FFF.
    EXPECT_EQ(truv_device_make_id(w, ""), 0x10000u);
    add_counting_device(w, "\xff", 0, 1);
    // 0x7FFF is taken now and 0 is skipped, so the search goes on at 1.
    EXPECT_EQ(truv_device_make_id(w, "\xff"), 0x10000u);
    fake_window_close(w);
}

}  // namespace
