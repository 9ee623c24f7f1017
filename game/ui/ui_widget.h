// The widget kit: buttons, list rows, choices, sliders and text fields drawn
// immediate-mode over the game view in panel units (one unit = one text row),
// and the boxes they are made of. A widget record holds its value and the
// window rectangle it was last drawn in; the mouse is matched against those
// rectangles, so drawing and hit tests agree whatever the window's shape.
// The records and their values are game/settings/ui_record.h.
#pragma once

#include "game/settings/ui_record.h"
#include "game/view/ui_frame.h"

#include <cstdint>

// The named keys the screens use, bound at start-up in this order.
enum {
    NAV_UP,
    NAV_DOWN,
    NAV_LEFT,
    NAV_RIGHT,
    NAV_ENTER,
    NAV_KEYPAD_ENTER,
    NAV_ESC,
    NAV_PAUSE,
    NAV_CURSOR_LEFT,
    NAV_CURSOR_RIGHT,
    NAV_PAGE_UP,
    NAV_PAGE_DOWN,
    NAV_KEYS,
};

extern const char* const nav_key_names[NAV_KEYS];
extern uint32_t nav_keys[NAV_KEYS];

struct ui_color {
    float r, g, b, a;
};

// A box colour and the colour of the text on it.
struct ui_color_pair {
    ui_color box;
    ui_color text;
};

extern const ui_color_pair UI_LABEL_BOX;
extern const ui_color_pair UI_NORMAL_BOX;
extern const ui_color_pair UI_FOCUS_BOX;
extern const ui_color_pair UI_ROW_EVEN_BOX;
extern const ui_color_pair UI_ROW_ODD_BOX;
extern const ui_color_pair UI_START_BOX;
extern const ui_color_pair UI_START_FOCUS_BOX;
extern const ui_color_pair UI_GOOD_BOX;
extern const ui_color_pair UI_BAD_BOX;

const float UI_BORDER = 0.125f;
const float UI_TITLE_WIDTH = 15.0f;
const uint32_t UI_KEY_DRAG = 16;

// A bordered box at least min_width wide holding the text; align 0 left,
// 0.5 centred, 1 right.
void ui_draw_text_box(const char* text, const ui_color& text_color, const ui_color& box_color, float min_width,
                      float align);

void ui_draw_button(ui_button* button, int focused, ui_pen pen, ui_scale scale, float width, float align);
void ui_draw_button_colored(ui_button* button, ui_pen pen, ui_scale scale, float width, float align,
                            const ui_color& text_color, const ui_color& box_color);
void ui_draw_list_row(ui_button* button, int focused, ui_pen pen, ui_scale scale, float width, float align,
                      int row_index);
// Label and value across the width, the label taking the fraction split.
void ui_draw_choice(ui_choice* choice, int focused, ui_pen pen, ui_scale scale, float width, float align, float split);
void ui_draw_slider(ui_slider* slider, int focused, ui_pen pen, ui_scale scale, float width, float align, float split);
void ui_draw_text_field(ui_text_field* field, int focused, ui_pen pen, ui_scale scale, float width, float align,
                        float split);
// The cursor block under the character at the position, nothing past the text.
void ui_draw_caret(const ui_text_field* field, float r, float g, float b, int position);
void ui_hide_widget(ui_rect* rect);

// The mouse (screen_state) strictly inside the rectangle.
int ui_mouse_in_rect(const ui_rect* rect);
// Index of the first rectangle of the null-terminated list holding the
// mouse, or -1.
int ui_find_hovered(ui_rect* const* list);

// Pressed keys as delivered to the menu.
int ui_handle_button(const ui_button* button, uint32_t key);
void ui_handle_choice(ui_choice* choice, uint32_t key);
void ui_handle_slider(ui_slider* slider, uint32_t key);
void ui_handle_text_field(ui_text_field* field, uint32_t key);
