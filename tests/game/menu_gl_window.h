// A real window for the menu tests' pictures (Xvfb with Mesa under
// scripts/test): 1024 x 768, opened on first use over the generated game
// data with the fonts loaded, closed when the test program ends.
#pragma once
#include "core/font.h"
#include "core/gl_caps.h"
#include "platform/truv_window.h"
#include "tests/core/generated_data.h"

#include <gtest/gtest.h>

const int MENU_WINDOW_W = 1024, MENU_WINDOW_H = 768;

class menu_gl_environment : public ::testing::Environment {
public:
    void TearDown() override
    {
        truv_gl_window_close(win);
        win = nullptr;
    }
    static window* win;
};

inline window* menu_gl_environment::win = nullptr;

// The window, or null without a display or the generated data.
inline window* menu_gl_window(const char* title)
{
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!start_generated_data())
            return nullptr;
        window* w = truv_gl_window_open(title, MENU_WINDOW_W, MENU_WINDOW_H, 32, 8, 24, 0, 0);
        if (!w)
            return nullptr;
        menu_gl_environment::win = w;
        ::testing::AddGlobalTestEnvironment(new menu_gl_environment);
        gl_detect_caps();
        font_load_all();
    }
    return menu_gl_environment::win;
}
