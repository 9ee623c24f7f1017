// Widget records: most configuration values live in the widget that edits
// them (a choice's option index, a slider's number), which the menus draw
// and the configuration file reads and writes by name.
#pragma once

// Window pixels, top-left origin; all -1 = not shown this frame.
struct ui_rect {
    int x0, y0, x1, y1;
};

struct ui_choice {
    const char* label;
    const char* const* options;  // owned elsewhere: a table or a list rebuilt by its menu
    int count;
    int value;  // index of the current option
    ui_rect rect;
};

struct ui_slider {
    const char* label;
    double value;  // stays within min..max, stored at single precision
    double step;
    double min;
    double max;
    ui_rect rect;
    int bar_x0, bar_x1;
};

// 1 when an option equals the text exactly (the first such wins) and becomes
// the value; 0 with the value unchanged.
int ui_choice_set_by_name(ui_choice* choice, const char* text);

// The option text of the current value, or "" when there is none.
const char* ui_choice_text(const ui_choice* choice);

// Clamps to the slider's limits and rounds to the nearest float.
void ui_slider_set(ui_slider* slider, double value);
