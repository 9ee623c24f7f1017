// A real OpenGL context for the tests that need one (Xvfb with Mesa under
// scripts/test): one small window per test program, opened on first use,
// with the capabilities detected, closed when the program ends.
#pragma once
#include "core/gl_caps.h"
#include "platform/truv_window.h"

#include <gtest/gtest.h>

class gl_test_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        truv_gl_window_close(win);
        win = nullptr;
    }
    static window* win;
};

inline window* gl_test_environment::win = nullptr;

// The window, or null when no display is available.
inline window* gl_test_window()
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        gl_test_environment::win = truv_gl_window_open("gfx test", 64, 64, 32, 8, 24, 0, 0);
        if (gl_test_environment::win) {
            ::testing::AddGlobalTestEnvironment(new gl_test_environment);
            gl_detect_caps();
        }
    }
    return gl_test_environment::win;
}

#define REQUIRE_GL() \
    do { \
        if (!gl_test_window()) \
            GTEST_FAIL() << "no OpenGL window (is DISPLAY set?)"; \
    } while (0)
