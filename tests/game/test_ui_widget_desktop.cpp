// The widget kit in real windows of three shapes (4:3, wide, portrait): a
// test panel of every widget kind, focused and not, saved as a picture, and
// real X pointer clicks and typed keys (xdotool) landing on what was drawn.
#include "core/font.h"
#include "core/image_png.h"
#include "game/ui/ui_widget.h"
#include "game/view/scene.h"
#include "platform/truv_axis.h"
#include "platform/truv_clock.h"
#include "platform/truv_event.h"
#include "platform/truv_keys.h"
#include "platform/truv_window.h"
#include "qv_test.h"
#include "tests/core/fs_test_env.h"
#include "tests/core/generated_data.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The shell's command -v exits with 0 when it finds xdotool on the PATH. An unset or empty DISPLAY
// ends the check before a shell is started.
bool have_display()
{
    const char* d = std::getenv("DISPLAY");
    return d && *d && std::system("command -v xdotool >/dev/null 2>&1") == 0;
}

// Runs one xdotool chain on the window of that title and returns the shell's status, 0 on success.
// The search waits until such a window is visible, and ^ and $ keep it from matching a longer
// title. The title stands in single quotes and is read as a pattern, so it must hold no quote.
int xdotool_on(const std::string& title, const std::string& commands)
{
    std::string cmd = "xdotool search --sync --onlyvisible --name '^" + title + "$' " + commands + " >/dev/null 2>&1";
    return std::system(cmd.c_str());
}

// Takes events off the queue and drops them until the time is up, so what opening and focusing the
// window sent is not taken for the test's own input.
void pump_for(window* w, int ms)
{
    int64_t until = truv_clock_ms() + ms;
    uint32_t code;
    int pressed;
    while (truv_clock_ms() < until)
        if (!truv_event_next(w, &code, &pressed))
            truv_sleep(0, 2000);
}

// The next press that `keep` accepts, or 0 after two seconds.
uint32_t next_press(window* w, bool (*keep)(uint32_t))
{
    // The deadline is set once, so a stream of unwanted events cannot prolong the wait. Releases
    // and refused presses are consumed here, and a later call will not see them.
    int64_t until = truv_clock_ms() + 2000;
    while (truv_clock_ms() < until) {
        uint32_t code;
        int pressed;
        if (truv_event_next(w, &code, &pressed)) {
            if (pressed && keep(code))
                return code;
        } else {
            truv_sleep(0, 2000);
        }
    }
    return 0;
}

const char* const OPTIONS[] = {"Empty", "Human", "Robot"};

// The text fields point at the name and number arrays of the same object, so a panel is passed by
// reference: the fields of a copy would still edit the original.
struct panel {
    ui_button button = {"Back to Main Menu", {}};
    ui_button button_focused = {"Start", {}};
    ui_button rows[2] = {{"rabbithill", {}}, {"starter", {}}};
    ui_choice choice = {"Gate 1", OPTIONS, 3, 0, {}};
    ui_choice choice_focused = {"Gate 2", OPTIONS, 3, 1, {}};
    ui_choice empty_choice = {"Bike Graphics", nullptr, 0, 0, {}};
    ui_slider slider = {"Laps", 5, 1, 0, 100, {}, 0, 0};
    ui_slider slider_focused = {"Volume", 7, 1, 0, 10, {}, 0, 0};
    char name[64] = "Dusty";
    char number[4] = "999";
    // The limits 63 and 3 leave one byte of each array for the closing zero. The name starts with
    // its cursor at 2 and inserts; the number starts at 1 and overwrites.
    ui_text_field field = {"Name", 63, name, 2, 1, {}};
    ui_text_field field_focused = {"Number", 3, number, 1, 0, {}};
};

// Draws the panel into the frame and returns the frame's pixels (RGB,
// bottom row first).
std::vector<unsigned char> draw(window* w, panel& p, int* width, int* height)
{
    frame_info* f = truv_frame_begin(w);
    EXPECT_NE(f, nullptr);
    if (!f)
        return {};
    *width = f->width;
    *height = f->height;
    screen_state.width = f->width;
    screen_state.height = f->height;
    scene_set_projection(f->width, f->height, 90.0);
    glClearColor(0.1f, 0.2f, 0.3f, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);

    // The panel sets up the pen, which is then moved before each row; negative steps go down.
    // Drawing also leaves in the widgets the window rectangles that the test checks and aims its
    // clicks at, so a panel must be drawn before it is clicked.
    ui_pen pen;
    ui_scale scale;
    const float step = -1.375f;
    ui_panel_begin(20, 0.5f, -1.5f, &pen, &scale);
    ui_draw_text_box("Widgets", UI_LABEL_BOX.text, UI_LABEL_BOX.box, UI_TITLE_WIDTH, 0.5f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_button(&p.button, 0, pen, scale, UI_TITLE_WIDTH, 0);
    ui_pen_advance(&pen, 0, step);
    ui_draw_button_colored(&p.button_focused, pen, scale, UI_TITLE_WIDTH, 0.5f, UI_START_FOCUS_BOX.text,
                           UI_START_FOCUS_BOX.box);
    for (int i = 0; i < 2; i++) {
        ui_pen_advance(&pen, 0, -1.25f);
        ui_draw_list_row(&p.rows[i], 0, pen, scale, 20, 0, i);
    }
    const float row = 20;
    ui_pen_advance(&pen, 0, step);
    ui_draw_choice(&p.choice, 0, pen, scale, row, 0, 0.4f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_choice(&p.choice_focused, 1, pen, scale, row, 0, 0.4f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_choice(&p.empty_choice, 0, pen, scale, row, 0, 0.4f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_slider(&p.slider, 0, pen, scale, row, 0, 0.5f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_slider(&p.slider_focused, 1, pen, scale, row, 0, 0.5f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_text_field(&p.field, 0, pen, scale, row, 0, 0.33f);
    ui_pen_advance(&pen, 0, step);
    ui_draw_text_field(&p.field_focused, 1, pen, scale, row, 0, 0.33f);
    ui_panel_end();

    std::vector<unsigned char> rgb(size_t(f->width) * f->height * 3);
    // GL pads rows to four bytes by default: a width of 401 would then give 1204 bytes a row
    // instead of 1203 and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The pixels are read before the frame ends, while the back buffer still holds what was drawn.
    glReadPixels(0, 0, f->width, f->height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    truv_frame_end(w);
    return rgb;
}

// The picture writer takes rows bottom first, as GL reads them.
void save(const std::string& name, const std::vector<unsigned char>& bottom_up, int w, int h)
{
    std::string dir = qv_test_pictures_dir();
    img_write_png_rgb((dir + "/" + name).c_str(), bottom_up.data(), w, h);
}

// Pixel (x, y) from the window's top-left corner.
const unsigned char* pixel(const std::vector<unsigned char>& rgb, int w, int h, int x, int y)
{
    // The rows are stored bottom first, so y is turned over: at a height of 480, y = 0 is found in
    // stored row 479.
    return &rgb[(size_t(h - 1 - y) * w + x) * 3];
}

bool is_background(const unsigned char* p)
{
    // The clear colour 0.1, 0.2, 0.3 times 255 is 25.5, 51 and 76.5, so about 26, 51 and 77; the
    // slack of 2 takes up the driver's rounding.
    return std::abs(p[0] - 26) <= 2 && std::abs(p[1] - 51) <= 2 && std::abs(p[2] - 77) <= 2;
}

bool is_left_click(uint32_t code)
{
    return code == nav_keys[NAV_CURSOR_LEFT];
}

bool is_character(uint32_t code)
{
    return code < 256;
}

bool is_nav(uint32_t code)
{
    return code == nav_keys[NAV_LEFT] || code == nav_keys[NAV_RIGHT];
}

struct shape {
    const char* name;
    int width, height;
};

class WidgetDesktop : public testing::TestWithParam<shape> {};

TEST_P(WidgetDesktop, PanelDrawnAndClicked)
{
    if (!have_display())
        GTEST_SKIP() << "needs an X display and xdotool";
    const shape s = GetParam();
    fs_fresh_folders(std::string("widgets-") + s.name);
    install_generated_data();
    // The process number keeps the search from finding the window of another run on the same
    // display.
    std::string title = std::string("qv-widgets-") + s.name + "-" + std::to_string(getpid());
    window* w = truv_gl_window_open(title.c_str(), s.width, s.height, 24, 0, 16, 0, 0);
    ASSERT_NE(w, nullptr);
    font_load_all();
    pump_for(w, 200);
    ASSERT_EQ(xdotool_on(title, "windowfocus --sync"), 0);
    pump_for(w, 100);
    // The lookup fills nav_keys with this window's codes. The filters given to next_press compare
    // against them, so it has to come before the first click.
    for (int i = 0; i < NAV_KEYS; i++)
        ASSERT_TRUE(truv_binding_lookup(w, &nav_keys[i], nav_key_names[i])) << nav_key_names[i];
    axis* ax = truv_axis_open(w, "cursor-x");
    axis* ay = truv_axis_open(w, "cursor-y");
    ASSERT_TRUE(ax && ay);

    panel p;
    int fw = 0, fh = 0;
    std::vector<unsigned char> rgb = draw(w, p, &fw, &fh);
    ASSERT_FALSE(rgb.empty());
    save(std::string("ui_widgets_") + s.name + ".png", rgb, fw, fh);

    // The panel is 4:3, fitted and centred: its recorded rectangles stay
    // inside the window and inside the panel's area.
    float panel_w = fw * 3.0f > fh * 4.0f ? fh * 4.0f / 3.0f : fw;
    // Half of what the panel leaves free. At 960 by 400 the panel is 533.3 wide and starts at
    // 213.3; at 400 by 640 it takes the full width and starts at 0. The checks below allow one
    // pixel for rounding.
    float left = (fw - panel_w) / 2;
    for (const ui_rect* r : {&p.button.rect, &p.choice.rect, &p.slider.rect, &p.field_focused.rect}) {
        EXPECT_GT(r->x0, left - 1) << s.name;
        EXPECT_LT(r->x1, left + panel_w + 1) << s.name;
        EXPECT_GT(r->y0, 0) << s.name;
        EXPECT_LT(r->y1, fh) << s.name;
        EXPECT_LT(r->x0, r->x1);
        EXPECT_LT(r->y0, r->y1);
    }

    struct click {
        const char* what;
        const ui_rect* rect;
        int x, y;  // -1: the rectangle's centre
    };
    int slider_middle = (p.slider.bar_x0 + p.slider.bar_x1) / 2;
    int choice_value_x = p.choice.rect.x1 - 10;
    const click clicks[] = {
        {"the button", &p.button.rect, -1, -1},
        {"the choice's value", &p.choice.rect, choice_value_x, -1},
        {"the middle of the slider's bar", &p.slider.rect, slider_middle, -1},
        {"the empty choice", &p.empty_choice.rect, -1, -1},
    };
    int activated = 0;
    // Every click is handed to all four widgets, as if none knew whose it was. A widget that
    // answered to a click outside its rectangle would show in the totals after the loop: one
    // activation, one step of the choice, the slider at its middle.
    for (const click& c : clicks) {
        int x = c.x >= 0 ? c.x : (c.rect->x0 + c.rect->x1) / 2;
        int y = c.y >= 0 ? c.y : (c.rect->y0 + c.rect->y1) / 2;
        // Something was drawn where the click goes.
        EXPECT_FALSE(is_background(pixel(rgb, fw, fh, x, y))) << s.name << ": " << c.what << " at " << x << "," << y;
        std::string to = std::to_string(x) + " " + std::to_string(y);
        ASSERT_EQ(xdotool_on(title, "mousemove --sync --window %1 " + to + " click 1"), 0);
        uint32_t code = next_press(w, is_left_click);
        ASSERT_EQ(code, nav_keys[NAV_CURSOR_LEFT]) << s.name << ": " << c.what;
        // The handlers get just a key code, so the pointer's place must be in screen_state before
        // they are called, and it is read after the press has arrived.
        screen_state.mouse_x = truv_axis_read(ax);
        screen_state.mouse_y = truv_axis_read(ay);
        EXPECT_EQ(screen_state.mouse_x, x) << c.what;
        EXPECT_EQ(screen_state.mouse_y, y) << c.what;
        activated += ui_handle_button(&p.button, code);
        ui_handle_choice(&p.choice, code);
        ui_handle_choice(&p.empty_choice, code);
        ui_handle_slider(&p.slider, code);
    }
    EXPECT_EQ(activated, 1) << s.name << ": the button took its own click only";
    EXPECT_EQ(p.choice.value, 1) << s.name;
    EXPECT_EQ(p.empty_choice.value, 0) << s.name;
    EXPECT_NEAR(p.slider.value, 50, 1) << s.name;

    // Keys typed into the focused fields: insert into the name, overwrite
    // the number from its cursor.
    ASSERT_EQ(xdotool_on(title, "key --delay 20 Left Right Right"), 0);
    // From 2 the cursor goes to 1, back to 2 and on to 3.
    for (int i = 0; i < 3; i++) {
        uint32_t code = next_press(w, is_nav);
        ASSERT_NE(code, 0u);
        ui_handle_text_field(&p.field, code);
    }
    EXPECT_EQ(p.field.cursor, 3);
    ASSERT_EQ(xdotool_on(title, "type --delay 20 'x7'"), 0);
    for (int i = 0; i < 2; i++) {
        uint32_t code = next_press(w, is_character);
        ASSERT_NE(code, 0u);
        // Both fields get the same characters, since the caller decides who has the focus.
        // Inserting at 3 turns Dusty into Dusxty and then Dusx7ty; overwriting from 1 turns 999
        // into 9x9 and then 9x7.
        ui_handle_text_field(&p.field, code);
        ui_handle_text_field(&p.field_focused, code);
    }
    EXPECT_STREQ(p.name, "Dusx7ty");
    EXPECT_STREQ(p.number, "9x7");

    // The changed values drawn again: a second picture shows them.
    std::vector<unsigned char> after = draw(w, p, &fw, &fh);
    save(std::string("ui_widgets_") + s.name + "_after.png", after, fw, fh);
    EXPECT_NE(after, rgb);

    truv_axis_close(ax);
    truv_axis_close(ay);
    // The fonts were loaded after the window opened and are freed before it closes, while its GL
    // context still exists.
    font_free_all();
    truv_gl_window_close(w);
}

INSTANTIATE_TEST_SUITE_P(Shapes, WidgetDesktop,
                         testing::Values(shape{"4x3", 640, 480}, shape{"wide", 960, 400}, shape{"portrait", 400, 640}),
                         [](const testing::TestParamInfo<shape>& i) {
                             return std::string(i.param.name == std::string("4x3") ? "four_by_three" : i.param.name);
                         });

}  // namespace
