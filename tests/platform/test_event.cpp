/*
 * Tests the event queue at two levels. The ring tests push and pop on a bare event_ring to check
 * order, capacity, the release flag and the time limit of truv_evq_pop_until. The fetch tests go
 * through the window calls, using a record that has its mutexes but no native window. Throughout,
 * events leave in arrival order and carry the stamp they were posted with.
 */
#include "platform/truv_clock.h"
#include "platform/truv_event.h"
#include "platform/truv_mutex.h"
#include "platform/truv_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// One popped event; s holds the seconds and u the microseconds of its stamp.
struct stamped {
    uint32_t code;
    int pressed;
    int s, u;
};

// Empties the ring as it reads. The fields of e are used only after a successful pop has filled
// them.
std::vector<stamped> drain(event_ring* ring)
{
    std::vector<stamped> out;
    stamped e;
    while (truv_evq_pop(ring, &e.code, &e.pressed, &e.s, &e.u))
        out.push_back(e);
    return out;
}

TEST(EventRing, KeepsArrivalOrderAndDropsThe257th)
{
    auto ring = std::make_unique<event_ring>();
    *ring = {};
    // Start near the end of the storage so the entries wrap around.
    ring->head = 250;
    // Code, pressed state and stamp all follow from i, so a lost or swapped entry is recognisable.
    for (uint32_t i = 0; i < 257; ++i)
        truv_evq_push(ring.get(), EV_KEY_BASE + i, int(i % 2), int(i), 0);
    EXPECT_EQ(ring->count, 256u);
    auto got = drain(ring.get());
    ASSERT_EQ(got.size(), 256u);
    // Codes 0 to 255 above the base remain, so a full ring refuses the newest event and keeps the
    // oldest.
    for (uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(got[i].code, EV_KEY_BASE + i);
        EXPECT_EQ(got[i].pressed, int(i % 2));
        EXPECT_EQ(got[i].s, int(i));
    }
    EXPECT_EQ(ring->count, 0u);
    // Room again after draining.
    truv_evq_push(ring.get(), 'a', 1, 0, 0);
    EXPECT_EQ(drain(ring.get()).size(), 1u);
}

TEST(EventRing, ReleaseFlagNeverLeaksIntoTheCode)
{
    event_ring ring{};
    truv_evq_push(&ring, EV_MOUSE_RIGHT, 0, 1, 2000);
    truv_evq_push(&ring, 0x30005u, 1, 1, 3000);  // a device button
    // The ring stores a release as a flag bit inside the code; popping turns it back into pressed
    // = 0 and the plain code.
    EXPECT_EQ(ring.codes[0], EV_MOUSE_RIGHT | EV_RELEASED);
    auto got = drain(&ring);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, EV_MOUSE_RIGHT);
    EXPECT_EQ(got[0].pressed, 0);
    EXPECT_EQ(got[0].u, 2000);
    EXPECT_EQ(got[1].code, 0x30005u);
    EXPECT_EQ(got[1].pressed, 1);
}

TEST(EventRing, PopUntilComparesTheHeadStampOnly)
{
    struct step {
        int s, u;       // the "until" time
        bool expect;    // an event comes out
        uint32_t code;  // and it is this one
    };
    event_ring ring{};
    // The codes 1 to 4 just number the events in arrival order.
    truv_evq_push(&ring, 1, 1, 5, 500000);
    truv_evq_push(&ring, 2, 0, 5, 500000);
    truv_evq_push(&ring, 3, 1, 7, 0);
    truv_evq_push(&ring, 4, 1, 6, 0);  // earlier than the one ahead of it
    const step steps[] = {
        {5, 499000, false, 0},                                             // head is later
        {4, 999000, false, 0}, {5, 500000, true, 1},                       // equal stamp is not later
        {6, 0, true, 2},       {6, 999000, false, 0},                      // 7.0 at the head blocks 6.0 behind it
        {7, 0, true, 3},       {7, 0, true, 4},       {100, 0, false, 0},  // empty
    };
    // The steps share one ring, so each depends on what the earlier ones removed. Event 4, stamped
    // 6.0, leaves only at the second 7.0 step, once event 3 is gone.
    for (const step& st : steps) {
        uint32_t code = 0;
        int pressed = -1;
        int got = truv_evq_pop_until(&ring, &code, &pressed, st.s, st.u);
        EXPECT_EQ(got, st.expect ? 1 : 0) << st.s << "." << st.u;
        // When nothing is due, only the return value is checked.
        if (st.expect) {
            EXPECT_EQ(code, st.code);
        }
    }
}

// The fetches on a window record without a native window: the post stamps,
// the pump, and the device poll when the ring is empty.
struct bare_window {
    std::unique_ptr<window> w{new window()};
    bare_window()
    {
        // No window is opened here, so the mutexes for posting and fetching are made by hand.
        w->event_mutex = truv_mutex_create();
        w->window_mutex = truv_mutex_create();
    }
    ~bare_window()
    {
        // The destructor body runs before w is released, so the record still exists while its
        // mutexes are destroyed.
        truv_mutex_destroy(w->event_mutex);
        truv_mutex_destroy(w->window_mutex);
    }
};

TEST(EventFetch, PressAndReleaseBetweenStepsComeOutInOneStep)
{
    bare_window bw;
    window* w = bw.w.get();
    truv_event_post_at(w, EV_KEY_BASE + 0x1E, 1, 10, 1000);
    truv_event_post_at(w, 'a', 1, 10, 1000);
    truv_event_post_at(w, EV_KEY_BASE + 0x1E, 0, 10, 5000);
    truv_event_post_at(w, EV_KEY_BASE + 0x1F, 1, 10, 9000);

    uint32_t code;
    int pressed;
    std::vector<std::pair<uint32_t, int>> step;
    // The limit of 10 s 7000 us lets out the stamps 1000, 1000 and 5000 and holds back 9000. A key
    // tapped within one step thus yields both its press and its release.
    while (truv_event_next_until(w, &code, &pressed, 10, 7000))
        step.push_back({code, pressed});
    std::vector<std::pair<uint32_t, int>> want = {{EV_KEY_BASE + 0x1E, 1}, {'a', 1}, {EV_KEY_BASE + 0x1E, 0}};
    EXPECT_EQ(step, want);

    int s, u;
    // This fetch has no time limit, so it returns the event held back above, with its posted stamp
    // and not the time of fetching.
    ASSERT_EQ(truv_event_next_timed(w, &code, &pressed, &s, &u), 1);
    EXPECT_EQ(code, EV_KEY_BASE + 0x1Fu);
    EXPECT_EQ(s, 10);
    EXPECT_EQ(u, 9000);
    EXPECT_EQ(truv_event_next(w, &code, &pressed), 0);
}

TEST(EventFetch, PostStampsWithTheClock)
{
    bare_window bw;
    int s0, u0, s1, u1, s, u;
    // Clock readings before and after the post bracket its stamp. Equal times are accepted, as the
    // clock need not advance between calls.
    truv_clock(&s0, &u0);
    truv_event_post(bw.w.get(), EV_CLOSE, 1);
    truv_clock(&s1, &u1);
    uint32_t code;
    int pressed;
    ASSERT_EQ(truv_event_next_timed(bw.w.get(), &code, &pressed, &s, &u), 1);
    EXPECT_EQ(code, uint32_t(EV_CLOSE));
    EXPECT_EQ(pressed, 1);
    EXPECT_GE(truv_time_diff_seconds(s, u, s0, u0), 0);
    EXPECT_GE(truv_time_diff_seconds(s1, u1, s, u), 0);
}

}  // namespace
