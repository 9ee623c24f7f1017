// The widget kit: buttons, list rows, choices, sliders and text fields drawn
// immediate-mode over the game view in panel units (one unit = one text row),
// and the boxes they are made of. A widget record holds its value and the
// window rectangle it was last drawn in; the mouse is matched against those
// rectangles, so drawing and hit tests agree whatever the window's shape.
// Most configuration values live in these records, which the configuration
// file reads and writes by name through the set-from-text operations.
#pragma once

#include <cstdint>

// Window pixels, top-left origin, y downward. Inside means strictly inside;
// all -1 = not shown this frame, all 0 = never drawn: neither can be hit.
struct ui_rect {
    int32_t x0, y0, x1, y1;
};

struct ui_button {
    const char* text;  // may be null (an empty list row)
    ui_rect rect;
};

struct ui_choice {
    const char* label;
    const char* const* options;  // owned elsewhere: a table or a list rebuilt by its menu
    int32_t count;
    int32_t value;  // index of the current option
    ui_rect rect;
};

struct ui_slider {
    const char* label;
    double value;  // stays within min..max, stored at single precision
    double step;
    double min;
    double max;
    ui_rect rect;
    int32_t bar_x0, bar_x1;  // window pixels of the bar's track when last drawn
};

struct ui_text_field {
    const char* label;
    int32_t capacity;  // characters the text may hold
    char* text;        // capacity + 1 bytes, zero after the text
    int32_t cursor;    // 0..length
    int32_t insert;    // 1 = typed characters insert, else overwrite
    ui_rect rect;
};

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

// Panel units from the window's top-left corner, y upward.
struct ui_pen {
    float x, y;
};

// Window pixels per panel unit; y is negative (pixels grow downward).
struct ui_scale {
    float x, y;
};

// A 4:3 panel `height` units tall fitted into the window (full height and
// centred when wider, full width and centred when narrower); the GL origin
// is left at the start point, pen out is that point so that pen × scale is
// in window pixels.
void ui_panel_begin(float height, float start_x, float start_y, ui_pen* pen, ui_scale* scale);
// A frame in which the window is `rows` text rows tall, the origin at the
// left edge one row below the top.
void ui_text_frame_begin(float rows);
// Pops the matrix of either frame.
void ui_panel_end();
// Moves the GL origin and the pen together.
void ui_pen_advance(ui_pen* pen, float dx, float dy);

void ui_fill_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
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

// 1 when an option equals the text exactly (the first such wins) and becomes
// the value; 0 with the value unchanged.
int ui_choice_set_by_name(ui_choice* choice, const char* text);
// 1 when the text begins with a finite number (C locale), which becomes the
// value clamped to the limits; 0 with the value unchanged.
int ui_slider_set_from_text(ui_slider* slider, const char* text);
// Copies at most capacity characters, zero-filling the rest; the cursor stays.
int ui_text_field_set(ui_text_field* field, const char* text);

// The option text of the current value, or "" when there is none.
const char* ui_choice_text(const ui_choice* choice);
// Rounds to single precision and clamps to the slider's limits.
void ui_slider_set(ui_slider* slider, double value);

// The number at the start of the text as "%f" reads it (C locale, leading
// blanks skipped); false for no number, a value that is not finite or one
// that overflows. `end` receives where the number stops.
bool ui_scan_double(const char* text, double* out, const char** end = nullptr);
// The same for "%d"; false for no number or one outside int's range.
bool ui_scan_int(const char* text, int* out);
