// A real window for the menu tests' pictures (Xvfb with Mesa under
// scripts/test): 1024 x 768, opened on first use over the generated game
// data with the fonts loaded, closed when the test program ends.
#pragma once
#include "core/font.h"
#include "core/gl_caps.h"
#include "core/image_png.h"
#include "game/ui/menu.h"
#include "game/view/scene.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/generated_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// One frame of the current menu screen over a plain sky, as the window
// shows it; the pixels, bottom row first.
inline std::vector<uint8_t> menu_gl_frame()
{
    const int w = MENU_WINDOW_W, h = MENU_WINDOW_H;
    scene_set_projection(w, h, 90.0);
    glViewport(0, 0, w, h);
    glClearColor(0.55f, 0.7f, 0.9f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    menu_draw();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    std::vector<uint8_t> px(size_t(w) * h * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, px.data());
    return px;
}

// A window frame saved under the build's pictures folder.
inline void menu_gl_save(const std::string& name, const std::vector<uint8_t>& px)
{
    EXPECT_EQ(img_write_png_rgb((qv_test_pictures_dir() + "/" + name).c_str(), px.data(), MENU_WINDOW_W, MENU_WINDOW_H),
              1);
}
