// The widget kit's records: buttons, choices, sliders and text fields, each
// holding its value and the window rectangle it was last drawn in. Most
// configuration values live in these records, which the configuration file
// reads and writes by name through the set-from-text operations below; the
// drawing and the keys are the widget kit's (game/ui/ui_widget.h).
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
