/*
 * Draws the menu widgets in panel units and turns menu keys into changes of their values. Each
 * widget's drawing first stores the window rectangle it covers in the widget's record; the key
 * handlers later compare the mouse with that stored rectangle, so a widget must be drawn before it
 * can be clicked. Button, list row, choice and slider drawing all end in the same bordered box,
 * shifted sideways by a temporary GL translation while the pen stays put. The handlers do not
 * check focus, so the caller decides which widget receives a key.
 */
#include "game/ui/ui_widget.h"

#include "core/text.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

const ui_color_pair UI_LABEL_BOX = {{0, 0, 0, 0.25f}, {0.9f, 0.9f, 0.9f, 1}};
const ui_color_pair UI_NORMAL_BOX = {{0.5f, 0.5f, 0.5f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const ui_color_pair UI_FOCUS_BOX = {{0.9f, 0.9f, 0.9f, 0.8f}, {0, 0, 0, 1}};
const ui_color_pair UI_ROW_EVEN_BOX = {{0.3f, 0.3f, 0.3f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const ui_color_pair UI_ROW_ODD_BOX = {{0.2f, 0.2f, 0.2f, 0.25f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const ui_color_pair UI_START_BOX = {{0, 1, 0, 0.3f}, {0.9f, 0.9f, 0.9f, 0.8f}};
const ui_color_pair UI_START_FOCUS_BOX = {{0, 1, 0, 0.8f}, {0.9f, 0.9f, 0.9f, 1}};
const ui_color_pair UI_GOOD_BOX = {{0, 1, 0, 0.5f}, {0.9f, 0.9f, 0.9f, 1}};
const ui_color_pair UI_BAD_BOX = {{1, 0, 0, 0.5f}, {0, 0, 0, 1}};

// Indexed by the NAV_ values, as is nav_keys, so a new key needs the same position here and in the
// enum.
const char* const nav_key_names[NAV_KEYS] = {
    "up",  "down",  "left",        "right",        "enter",   "keypad enter",
    "esc", "pause", "cursor-left", "cursor-right", "page up", "page down",
};
uint32_t nav_keys[NAV_KEYS] = {};

namespace {

const float G = UI_BORDER;

// The box with its border strips: inner x0..x1, y 0..1, border g around it.
// The strips go first and the whole box over them, so the border shows
// stronger than the inside.
void bordered_box(const ui_color& c, float x0, float x1)
{
    ui_fill_rect(c.r, c.g, c.b, c.a, x0 - G, 1, x1 + G, 1 + G);
    ui_fill_rect(c.r, c.g, c.b, c.a, x0 - G, -G, x1 + G, 0);
    // The side strips stop at 0 and 1 because the top and bottom strips already cover the corners;
    // overlapping translucent strips would make the corners stand out.
    ui_fill_rect(c.r, c.g, c.b, c.a, x0 - G, 0, x0, 1);
    ui_fill_rect(c.r, c.g, c.b, c.a, x1, 0, x1 + G, 1);
    ui_fill_rect(c.r, c.g, c.b, c.a, x0 - G, -G, x1 + G, 1 + G);
}

// Converts one text row at the pen to window pixels. The pen's y grows upward and scale.y is
// negative, so the row's top, pen.y + 1, gives the smaller pixel y. With scale (20, -20), pen (2,
// -5) and width 10 the result is x 40 to 240, y 80 to 100.
void record_rect(ui_rect* rect, ui_pen pen, ui_scale scale, float width)
{
    rect->x0 = int32_t(pen.x * scale.x);
    rect->y0 = int32_t((pen.y + 1) * scale.y);
    rect->x1 = int32_t((pen.x + width) * scale.x);
    rect->y1 = int32_t(pen.y * scale.y);
}

// Runs the drawing with the GL origin moved right by x.
template <typename F>
void at_x(float x, F draw)
{
    // Only the GL matrix moves, not the pen; code that needs a window position inside the shifted
    // part has to add x to the pen itself, as the slider's bar does.
    glPushMatrix();
    glTranslatef(x, 0, 0);
    draw();
    glPopMatrix();
}

void draw_text_at(const char* text, const ui_color& c, float x)
{
    at_x(x, [&] { text_draw_color(c.r, c.g, c.b, c.a, text); });
}

bool is_key(uint32_t key, int nav)
{
    return key == nav_keys[nav];
}

bool activates(uint32_t key)
{
    return is_key(key, NAV_ENTER) || is_key(key, NAV_KEYPAD_ENTER) || key == ' ';
}

}  // namespace

void ui_draw_text_box(const char* text, const ui_color& text_color, const ui_color& box_color, float min_width,
                      float align)
{
    if (!text)
        text = "";
    float t = text_width(text);
    float w = std::max(min_width, t);
    // Text wider than min_width widens the box, and the shift below becomes zero, so align matters
    // only when there is room to spare.
    bordered_box(box_color, 0, w);
    draw_text_at(text, text_color, (w - t) * align);
}

void ui_draw_button(ui_button* button, int focused, ui_pen pen, ui_scale scale, float width, float align)
{
    const ui_color_pair& c = focused ? UI_FOCUS_BOX : UI_NORMAL_BOX;
    ui_draw_button_colored(button, pen, scale, width, align, c.text, c.box);
}

void ui_draw_button_colored(ui_button* button, ui_pen pen, ui_scale scale, float width, float align,
                            const ui_color& text_color, const ui_color& box_color)
{
    record_rect(&button->rect, pen, scale, width);
    ui_draw_text_box(button->text, text_color, box_color, width, align);
}

void ui_draw_list_row(ui_button* button, int focused, ui_pen pen, ui_scale scale, float width, float align,
                      int row_index)
{
    const ui_color_pair& c = focused ? UI_FOCUS_BOX : (row_index & 1) ? UI_ROW_ODD_BOX : UI_ROW_EVEN_BOX;
    ui_draw_button_colored(button, pen, scale, width, align, c.text, c.box);
}

void ui_draw_choice(ui_choice* choice, int focused, ui_pen pen, ui_scale scale, float width, float align, float split)
{
    // The label ends a border before the split and the value starts a border after it, so the two
    // borders meet exactly at l and the value box ends at width.
    float l = width * split;
    record_rect(&choice->rect, pen, scale, width);
    ui_draw_text_box(choice->label, UI_LABEL_BOX.text, UI_LABEL_BOX.box, l - G, align);
    const ui_color_pair& c = focused ? UI_FOCUS_BOX : UI_NORMAL_BOX;
    at_x(l + G, [&] { ui_draw_text_box(ui_choice_text(choice), c.text, c.box, width * (1 - split) - G, align); });
}

void ui_draw_slider(ui_slider* slider, int focused, ui_pen pen, ui_scale scale, float width, float align, float split)
{
    float l = width * split;
    char number[64];
    // The number column is sized for the limit, and for at least 1000.00, rather than for the
    // current value, so the label and column keep their widths while the value changes.
    std::snprintf(number, sizeof number, "%.2f", std::max(slider->max, 1000.0));
    float n = text_width(number);
    // A slider whose limits coincide has no range to divide by and shows an empty bar.
    double f = slider->max > slider->min ? (slider->value - slider->min) / (slider->max - slider->min) : 0;
    f = std::clamp(f, 0.0, 1.0);
    record_rect(&slider->rect, pen, scale, width);
    // With width 20, split 0.5 and a number 3 wide, the label runs from 0 to 6.625, the number
    // from 6.875 to 9.875 and the bar from 10.125 to 20; each gap is just the two neighbouring
    // borders.
    ui_draw_text_box(slider->label, UI_LABEL_BOX.text, UI_LABEL_BOX.box, l - n - 3 * G, align);
    std::snprintf(number, sizeof number, "%.2f", slider->value);
    at_x(l - n - G, [&] { ui_draw_text_box(number, UI_LABEL_BOX.text, UI_LABEL_BOX.box, n, 1); });
    float x = l + G;
    // The track's pixels are kept apart from the whole row's rectangle because a click has to be
    // measured along the bar alone.
    slider->bar_x0 = int32_t((pen.x + x) * scale.x);
    slider->bar_x1 = int32_t((pen.x + width) * scale.x);
    const ui_color_pair& c = focused ? UI_FOCUS_BOX : UI_NORMAL_BOX;
    bordered_box(c.box, x, width);
    float fill = x + (width - x) * float(f);
    if (focused)
        ui_fill_rect(0, 0, 0, 1, x, 0, fill, 1);
    else
        ui_fill_rect(0.9f, 0.9f, 0.9f, 0.8f, x, 0, fill, 1);
}

void ui_draw_text_field(ui_text_field* field, int focused, ui_pen pen, ui_scale scale, float width, float align,
                        float split)
{
    float l = width * split;
    record_rect(&field->rect, pen, scale, width);
    ui_draw_text_box(field->label, UI_LABEL_BOX.text, UI_LABEL_BOX.box, l - G, align);
    const ui_color_pair& c = focused ? UI_FOCUS_BOX : UI_NORMAL_BOX;
    at_x(l + G, [&] {
        // A fixed box: the text neither widens it nor is clipped by it.
        bordered_box(c.box, 0, width * (1 - split) - G);
        // The caret goes under the text, so the character at the cursor is drawn over the block.
        if (focused)
            ui_draw_caret(field, 0.5f, 0.5f, 0.5f, field->cursor);
        text_draw_color(c.text.r, c.text.g, c.text.b, c.text.a, field->text ? field->text : "");
    });
}

void ui_draw_caret(const ui_text_field* field, float r, float g, float b, int position)
{
    if (!field->text || position < 0)
        return;
    int n = int(std::strlen(field->text));
    if (position > n)
        return;
    char prefix[1024];
    // Copies at most 1023 characters, leaving room for the terminator; a caret further along is
    // placed after that many.
    int k = std::min(position, int(sizeof prefix) - 1);
    std::memcpy(prefix, field->text, size_t(k));
    prefix[k] = 0;
    float x0 = text_width(prefix);
    // The block is as wide as the character it marks; at the end of the text, where there is none,
    // it takes the width of a space.
    char here[2] = {position < n ? field->text[position] : ' ', 0};
    float x1 = x0 + text_width(here);
    // With blending and texturing off the block comes out as a solid colour.
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glColor3f(r, g, b);
    glBegin(GL_QUADS);
    glVertex3f(x0, 0, 0);
    glVertex3f(x0, 1, 0);
    glVertex3f(x1, 1, 0);
    glVertex3f(x1, 0, 0);
    glEnd();
}

void ui_hide_widget(ui_rect* rect)
{
    // With both edges equal no position lies strictly between them, so a hidden widget cannot be
    // hit even by a mouse at -1.
    rect->x0 = rect->y0 = rect->x1 = rect->y1 = -1;
}

int ui_mouse_in_rect(const ui_rect* rect)
{
    int x = screen_state.mouse_x, y = screen_state.mouse_y;
    return rect->x0 < x && x < rect->x1 && rect->y0 < y && y < rect->y1;
}

int ui_find_hovered(ui_rect* const* list)
{
    // Where rectangles overlap, the earlier one in the list wins.
    for (int i = 0; list[i]; i++)
        if (ui_mouse_in_rect(list[i]))
            return i;
    return -1;
}

int ui_handle_button(const ui_button* button, uint32_t key)
{
    // Enter and space count wherever the mouse is; only the mouse button needs the pointer inside
    // the rectangle.
    return activates(key) || (is_key(key, NAV_CURSOR_LEFT) && ui_mouse_in_rect(&button->rect));
}

void ui_handle_choice(ui_choice* choice, uint32_t key)
{
    // With no options there is nothing to step to (the index would be -1).
    if (choice->count <= 0)
        return;
    int v = choice->value;
    if (activates(key) || is_key(key, NAV_RIGHT) || (is_key(key, NAV_CURSOR_LEFT) && ui_mouse_in_rect(&choice->rect)))
        v++;
    else if (is_key(key, NAV_LEFT))
        v--;
    else
        return;
    // Stepping wraps at both ends: with three options, right from 2 goes to 0 and left from 0 goes
    // to 2. The second test also brings back an index left beyond a list that has become shorter.
    if (v < 0)
        v = choice->count - 1;
    if (v >= choice->count)
        v = 0;
    choice->value = v;
}

void ui_handle_slider(ui_slider* slider, uint32_t key)
{
    double v;
    if (is_key(key, NAV_LEFT)) {
        v = slider->value - slider->step;
    } else if (is_key(key, NAV_RIGHT)) {
        v = slider->value + slider->step;
    } else {
        if (!ui_mouse_in_rect(&slider->rect) || !(is_key(key, NAV_CURSOR_LEFT) || key == UI_KEY_DRAG))
            return;
        int x = screen_state.mouse_x;
        // A press up to 15 pixels left of the bar still counts; its negative distance is clamped
        // to the minimum by ui_slider_set, which makes the end easy to reach.
        int span = slider->bar_x1 - slider->bar_x0;
        // A bar drawn without width has no positions to pick from.
        if (span <= 0 || x < slider->bar_x0 - 15 || x > slider->bar_x1 + 15)
            return;
        double range = slider->max - slider->min;
        double along = double(x - slider->bar_x0) / span * range;
        if (slider->step > 0)
            v = slider->min + slider->step * std::floor(along / slider->step + 0.5);
        else
            v = slider->min + along;
    }
    ui_slider_set(slider, v);
}

void ui_handle_text_field(ui_text_field* field, uint32_t key)
{
    char* t = field->text;
    if (!t)
        return;
    int n = int(std::strlen(t));
    // The text may have been replaced by a shorter one while the cursor stayed, so the cursor is
    // brought back inside before it is used as an offset.
    field->cursor = std::clamp(field->cursor, 0, n);
    if (is_key(key, NAV_LEFT)) {
        field->cursor = std::clamp(field->cursor - 1, 0, n);
        return;
    }
    if (is_key(key, NAV_RIGHT)) {
        field->cursor = std::clamp(field->cursor + 1, 0, n);
        return;
    }
    if (key == 8) {
        if (field->cursor > 0) {
            field->cursor--;
            // The count includes the terminator: in "abc" with the cursor moved back to 1, two
            // bytes move and leave "ac".
            std::memmove(t + field->cursor, t + field->cursor + 1, size_t(n - field->cursor));
        }
        return;
    }
    if (key == 127) {
        if (field->cursor < n)
            std::memmove(t + field->cursor, t + field->cursor + 1, size_t(n - field->cursor));
        return;
    }
    // Only printable ASCII is stored, and the cursor must be below capacity so that the final byte
    // stays zero.
    if (key < 32 || key > 126 || field->cursor >= field->capacity)
        return;
    int cap = field->capacity;
    if (field->insert == 1) {
        // The last character falls off a full text.
        std::memmove(t + field->cursor + 1, t + field->cursor, size_t(cap - 1 - field->cursor));
        t[cap] = 0;
    }
    // Typing at the end relies on the bytes after the text being zero, since no terminator is
    // written here.
    t[field->cursor] = char(key);
    field->cursor++;
}
