// The "cursor" device of a real window, fed by the window's own pointer
// messages as the system queues them: the position follows every motion at
// once, while the program acts on a key or button it fetched it is read
// where the pointer was when that one went down or up (so a click is read
// where the button went down), and a pointer that left the window is read
// where the system says it is.
#include "platform/host/host_test.h"
#include "platform/truv_axis.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "tests/platform/cursor_test_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const int W = 200, H = 100;

struct CursorTest : testing::Test, cursor_test_window {
    void SetUp() override { ASSERT_TRUE(open("Cursor", W, H)); }
    void TearDown() override { close(); }

    // One fetch, as the game's step makes it: the event, or 0 for none.
    uint32_t fetch(int* pressed = nullptr)
    {
        uint32_t code = 0;
        int p = 0;
        if (!truv_event_next(w, &code, &p))
            return 0;
        if (pressed)
            *pressed = p;
        return code;
    }

    std::vector<int> cursor() { return {truv_axis_read(x), truv_axis_read(y)}; }
};

TEST_F(CursorTest, FollowsEveryMotionAtOnce)
{
    struct spot {
        const char* what;
        int x, y;
    } spots[] = {
        {"inside", 30, 40},
        {"the next motion", 120, 7},
        {"the last pixel", W - 1, H - 1},
        {"outside, as motion comes while a button pressed in the window holds the pointer", 250, -20},
        {"the first pixel", 0, 0},
    };
    for (const spot& s : spots) {
        host_test_push_motion(w->native, s.x, s.y);
        EXPECT_EQ(fetch(), 0u) << "motion is no event: " << s.what;
        EXPECT_EQ(cursor(), (std::vector<int>{s.x, s.y})) << s.what;
    }
}

TEST_F(CursorTest, ReadWithAnEventWhereThePointerWasWhenItHappened)
{
    uint32_t space = 0;
    ASSERT_EQ(truv_binding_lookup(w, &space, "space"), 1);
    host_test_push_motion(w->native, 10, 10);
    host_test_push_button(w->native, 1, 1);
    host_test_push_motion(w->native, 60, 20);
    host_test_push_key(w->native, 44 /* SDL's space */, 1, 0, 0);
    host_test_push_motion(w->native, 70, 25);
    host_test_push_button(w->native, 1, 0);
    host_test_push_motion(w->native, 90, 30);

    int pressed = -1;
    EXPECT_EQ(fetch(&pressed), uint32_t(EV_MOUSE_LEFT));
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(cursor(), (std::vector<int>{10, 10})) << "where the button went down";
    EXPECT_EQ(fetch(), space) << "the key behind the motion keeps its place";
    EXPECT_EQ(cursor(), (std::vector<int>{60, 20})) << "where the key went down";
    EXPECT_EQ(fetch(&pressed), uint32_t(EV_MOUSE_LEFT));
    EXPECT_EQ(pressed, 0);
    EXPECT_EQ(cursor(), (std::vector<int>{70, 25})) << "where the button went up";
    EXPECT_EQ(fetch(), 0u);
    EXPECT_EQ(cursor(), (std::vector<int>{90, 30})) << "all motion came once every event was taken";
}

TEST_F(CursorTest, OutsideTheWindowWhereTheSystemSays)
{
    host_test_push_motion(w->native, W - 1, 50);
    host_test_push_crossing(w->native, 0);
    EXPECT_EQ(fetch(), 0u);
    // The pointer is parked in the screen's far corner, outside the window.
    std::vector<int> out = cursor();
    EXPECT_TRUE(out[0] >= W || out[1] >= H) << out[0] << "," << out[1];
    host_test_push_crossing(w->native, 1);
    host_test_push_motion(w->native, 5, 6);
    EXPECT_EQ(fetch(), 0u);
    EXPECT_EQ(cursor(), (std::vector<int>{5, 6})) << "back in, the motion again";
}

}  // namespace
