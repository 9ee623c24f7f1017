// Key releases are never lost once their press reached the game: not while
// Alt is held, not when the event ring is full.
#include "platform/host/host_test.h"
#include "platform/truv_devices.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "platform/truv_window.h"
#include "window_test_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace {

using event = std::pair<uint32_t, int>;  // code, pressed

// SDL's usage codes and modifier bits of the keys used here.
const int SC_A = 4, SC_W = 26, SC_LALT = 226;
const int MOD_LALT = 0x0100;

uint32_t key_code(int sdl_scancode)
{
    return EV_KEY_BASE + uint32_t(host_keymap_set1(sdl_scancode));
}

// The events with codes that `keep` takes, until nothing came for a few pumps.
std::vector<event> drain(window* w, const std::function<bool(uint32_t)>& keep)
{
    std::vector<event> got;
    uint32_t code;
    int pressed;
    for (int idle = 0; idle < 3;) {
        if (truv_event_next(w, &code, &pressed)) {
            idle = 0;
            if (keep(code))
                got.push_back({code, pressed});
        } else {
            idle++;
            truv_sleep(0, 5000);
        }
    }
    return got;
}

std::vector<event> drain_keys(window* w)
{
    return drain(w, [](uint32_t code) { return code >= EV_KEY_BASE && code < EV_KEY_BASE + 0x200; });
}

class KeyReleases : public testing::Test {
protected:
    void SetUp() override
    {
        w = truv_gl_window_open("Keys", 160, 100, 24, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        wait_frame(w) && truv_frame_end(w);
        drain_keys(w);
    }
    void TearDown() override
    {
        if (w)
            truv_gl_window_close(w);
    }
    window* w = nullptr;
};

TEST_F(KeyReleases, ReleaseWhileAltIsHeld)
{
    // Throttle down, then Alt, then throttle up while Alt is still held.
    host_test_push_key(w->native, SC_W, 1, 0, 0);
    host_test_push_key(w->native, SC_LALT, 1, 0, MOD_LALT);
    host_test_push_key(w->native, SC_A, 1, 0, MOD_LALT);  // an Alt combination: not the game's
    host_test_push_key(w->native, SC_W, 0, 0, MOD_LALT);
    host_test_push_key(w->native, SC_A, 0, 0, MOD_LALT);
    host_test_push_key(w->native, SC_LALT, 0, 0, 0);
    std::vector<event> want = {{key_code(SC_W), 1}, {key_code(SC_W), 0}};
    EXPECT_EQ(drain_keys(w), want);
}

TEST_F(KeyReleases, AFullRingKeepsKeysWaitingInOrder)
{
    // 200 taps, 400 key events, before the game fetches anything.
    const int TAPS = 200;
    for (int i = 0; i < TAPS; i++) {
        host_test_push_key(w->native, SC_W, 1, 0, 0);
        host_test_push_key(w->native, SC_W, 0, 0, 0);
    }
    truv_pump_messages(w);
    EXPECT_LE(w->events.count, uint32_t(EVENT_RING_SIZE));
    std::vector<event> got = drain_keys(w);
    ASSERT_EQ(got.size(), size_t(2 * TAPS));
    for (size_t i = 0; i < got.size(); i++) {
        EXPECT_EQ(got[i].first, key_code(SC_W));
        EXPECT_EQ(got[i].second, i % 2 == 0 ? 1 : 0) << i;
    }
}

// The keys whose characters the text fields, the console and the editor act
// on: Delete must give the delete character (127) as Ctrl+Backspace does, or
// the Delete key does nothing in a text field and deletes nothing in the
// editor.
TEST_F(KeyReleases, EditingKeysGiveTheirControlCharacters)
{
    const int SC_RETURN = 40, SC_ESCAPE = 41, SC_BACKSPACE = 42, SC_DELETE = 76;
    const int MOD_LCTRL = 0x0040;
    struct row {
        int scancode, mods;
        uint32_t character;
    };
    const row rows[] = {
        {SC_DELETE, 0, 127}, {SC_BACKSPACE, 0, 8}, {SC_BACKSPACE, MOD_LCTRL, 127},
        {SC_RETURN, 0, 13},  {SC_ESCAPE, 0, 27},   {SC_DELETE, MOD_LALT, 0},
    };
    for (const row& r : rows) {
        host_test_push_key(w->native, r.scancode, 1, 0, r.mods);
        host_test_push_key(w->native, r.scancode, 0, 0, r.mods);
        std::vector<event> got = drain(w, [](uint32_t code) { return code < 256; });
        std::vector<event> want;
        if (r.character)
            want.push_back({r.character, 1});
        EXPECT_EQ(got, want) << "scan code " << r.scancode << " with modifiers " << r.mods;
    }
}

TEST(KeyboardDevice, EveryKindOfDeviceIncludesTheKeyboard)
{
    setenv("TRUV_OPTIONS", "[msgbox:no][dinputsticksonly:no]", 1);
    truv_options_reset_for_tests();
    window* w = truv_gl_window_open("Keyboard", 160, 100, 24, 0, 16, 0, 0);
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    truv_options_reset_for_tests();
    ASSERT_NE(w, nullptr);
    input_device* keyboard = truv_device_find(w, "Keyboard");
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->axis_count, 0);
    EXPECT_EQ(keyboard->button_count, 256);
    uint32_t space = 0, right_ctrl = 0;
    ASSERT_EQ(truv_binding_lookup(w, &space, "Keyboard.key[57]"), 1);
    ASSERT_EQ(truv_binding_lookup(w, &right_ctrl, "Keyboard button 157"), 1);
    drain_keys(w);

    const int SC_SPACE = 44, SC_RCTRL = 228;
    host_test_push_key(w->native, SC_SPACE, 1, 0, 0);
    host_test_push_key(w->native, SC_SPACE, 1, 1, 0);  // repeats are no device events
    host_test_push_key(w->native, SC_RCTRL, 1, 0, 0);
    host_test_push_key(w->native, SC_SPACE, 0, 0, 0);
    host_test_push_key(w->native, SC_RCTRL, 0, 0, 0);
    uint32_t id = keyboard->id;
    std::vector<event> got = drain(w, [id](uint32_t code) { return (code & EV_DEVICE_MASK) == id; });
    std::vector<event> want = {{space, 1}, {right_ctrl, 1}, {space, 0}, {right_ctrl, 0}};
    EXPECT_EQ(got, want);
    EXPECT_STREQ(truv_code_name(w, right_ctrl), "Keyboard button 157");
    truv_gl_window_close(w);
}

}  // namespace
