// The window in its own message thread ([threaded:yes]): the message thread
// owns the native window and runs the window procedure, the test thread draws
// and fetches input.
#include "platform/host/host_test.h"
#include "platform/truv_clock.h"
#include "platform/truv_display.h"
#include "platform/truv_mutex.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "platform/truv_window.h"
#include "platform/truv_window_test.h"
#include "qv_test.h"
#include "window_test_helpers.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class ThreadedWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before the two resets, so options read after them include threaded. It replaces the
        // whole value that main put there, which is why msgbox:no is repeated.
        setenv("TRUV_OPTIONS", "[msgbox:no][threaded:yes]", 1);
        truv_options_reset_for_tests();
        truv_window_reset_options_for_tests();
    }
};

// Events arrive from the message thread whenever it gets to them.
int count_events(window* w, uint32_t want_code, int ms)
{
    int n = 0;
    // The loop runs for the full time even after a match, so a surplus event is counted too and a
    // caller that expects exactly one would notice it.
    int64_t until = truv_clock_ms() + ms;
    while (truv_clock_ms() < until) {
        uint32_t code;
        int pressed;
        // Empties the queue on each pass. Events with another code, or with pressed zero, are
        // taken out and lost, so nothing after this call can look for them.
        while (truv_event_next(w, &code, &pressed))
            if (code == want_code && pressed)
                ++n;
        truv_sleep(0, 5000);
    }
    return n;
}

TEST_F(ThreadedWindow, OpensDrawsAndClosesRepeatedly)
{
    // The widths are 160, 176, 192 and 208, so a size carried over from the round before fails the
    // width check.
    for (int round = 0; round < 4; ++round) {
        window* w = truv_gl_window_open("Threaded", 160 + 16 * round, 120, 24, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr) << round;
        EXPECT_TRUE(w->flags & WIN_FLAG_THREADED);
        EXPECT_NE(w->window_thread, w->creating_thread);

        for (int frame = 0; frame < 3; ++frame) {
            frame_info* f = wait_frame(w);
            ASSERT_NE(f, nullptr) << round;
            EXPECT_EQ(f->width, 160 + 16 * round);
            glViewport(0, 0, f->width, f->height);
            glClearColor(0, 1, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            // Starts as zeros, so a read that delivers nothing leaves green at 0 and fails the
            // check for 255. The read comes before truv_frame_end, while the frame is still open.
            unsigned char px[4] = {};
            glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
            EXPECT_EQ(px[1], 255);
            EXPECT_NE(truv_frame_end(w), 0);
        }

        host_test_push_close(w->native);
        // The close request arrives only as an event: w stays valid through the count, and the
        // test closes it itself.
        EXPECT_EQ(count_events(w, EV_CLOSE, 200), 1) << round;
        truv_gl_window_close(w);
    }
    // The message thread cannot make the window (no frame buffer of 12 bits):
    // it says so and ends, and open gives nothing.
    EXPECT_EQ(truv_window_open("Threaded", 64, 64, 12 | WIN_SOFTWARE), nullptr);

    // One log covers the whole program, so these searches prove that each line appeared at least
    // once, not once per round.
    std::string log = qv_test_read_file(qv_test_dir() + "/log.txt");
    EXPECT_NE(log.find(" threaded: [on]\n"), std::string::npos);
    EXPECT_NE(log.find("Error: Can't create frame buffer\n"), std::string::npos);
    EXPECT_NE(log.find("Starting message processing thread\n"), std::string::npos);
    EXPECT_NE(log.find("Setting close flag\n"), std::string::npos);
    EXPECT_NE(log.find("Message processing thread done\n"), std::string::npos);
}

// Mode switches run on the message thread between frames.
TEST_F(ThreadedWindow, ModeSwitchesBetweenFrames)
{
    int dw, dh;
    ASSERT_TRUE(truv_display_desktop_size(&dw, &dh));
    window* w = truv_gl_window_open("Threaded", 300, 200, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    // The order matters. Width and height 0 with the fullscreen flag expect the desktop size; 0
    // and 0 without it expect the size to stay as it was, which is the desktop size only because
    // the step before was fullscreen.
    const struct {
        int width, height;
        unsigned flags;
        int want_width, want_height;
    } steps[] = {
        {0, 0, WIN_FULLSCREEN, dw, dh}, {320, 240, 0, 320, 240}, {0, 0, WIN_FULLSCREEN, dw, dh}, {0, 0, 0, dw, dh},
        {256, 192, 0, 256, 192},
    };
    for (const auto& st : steps) {
        truv_window_request_mode(w, st.width, st.height, st.flags);
        bool reached = false;
        int64_t until = truv_clock_ms() + 5000;
        while (!reached && truv_clock_ms() < until) {
            frame_info* f = wait_frame(w);
            ASSERT_NE(f, nullptr);
            // Size alone is not enough: going from the third step to the fourth keeps dw by dh,
            // and only the fullscreen flag shows that the switch happened.
            reached = f->width == st.want_width && f->height == st.want_height &&
                      bool(w->flags & WIN_FLAG_IN_FULLSCREEN) == bool(st.flags & WIN_FULLSCREEN);
            glClear(GL_COLOR_BUFFER_BIT);
            // Frames that still have the old mode are drawn and ended as well, so each begun frame
            // is ended before wait_frame asks for the next.
            truv_frame_end(w);
        }
        EXPECT_TRUE(reached) << st.width << "x" << st.height << " flags " << st.flags;
    }
    truv_gl_window_close(w);
}

}  // namespace
