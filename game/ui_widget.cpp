/*
 * Finds and changes the current option of a choice and the value of a slider.
 */
#include "game/ui_widget.h"

#include <algorithm>
#include <cstring>

int ui_choice_set_by_name(ui_choice* choice, const char* text)
{
    // A null text or an empty list ends the loop at once and reports no match.
    for (int i = 0; i < choice->count && text; i++) {
        if (choice->options[i] && std::strcmp(choice->options[i], text) == 0) {
            choice->value = i;
            return 1;
        }
    }
    return 0;
}

const char* ui_choice_text(const ui_choice* choice)
{
    if (choice->value < 0 || choice->value >= choice->count || !choice->options[choice->value])
        return "";
    return choice->options[choice->value];
}

void ui_slider_set(ui_slider* slider, double value)
{
    // Passing through float means 0.1 is kept as about 0.10000000149.
    slider->value = static_cast<float>(std::clamp(value, slider->min, slider->max));
}
