// Gradients and "edinfo". To be filled.
#include "editor/ed_gradient.h"

#include "editor/ed_state.h"

ed_gradient* ed_selected_gradient()
{
    int i = ed_state.selected_gradient;
    if (i < 0 || i >= ed_state.gradients.count)
        return nullptr;
    return static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i));
}

float ed_profile_slope(int)
{
    return 0;
}
float ed_profile_segment_eval(int, float)
{
    return 0;
}
float ed_profile_eval(float)
{
    return 0;
}
float ed_gradient_paint_linear(float, float)
{
    return 0;
}
float ed_gradient_paint_radial(float, float)
{
    return 0;
}

void ed_gradient_new() {}
void ed_gradient_flatten() {}
void ed_gradient_pick() {}
void ed_profile_press() {}

void ed_gradient_free_all()
{
    for (int i = 0; i < ed_state.gradients.count; i++) {
        ed_gradient* g = static_cast<ed_gradient*>(truv_array_at(&ed_state.gradients, i));
        truv_array_free(&g->points);
        truv_array_free(&g->segment_types);
    }
    truv_array_free(&ed_state.gradients);
    ed_state.gradients.count = 0;
}

void ed_read_edinfo(stream*) {}

int ed_save_edinfo()
{
    return 1;
}
