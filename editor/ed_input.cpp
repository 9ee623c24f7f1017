// Editor input: presses and releases. To be filled.
#include "editor/ed_input.h"

int ed_handle_event(uint32_t code, int pressed)
{
    (void)code;
    (void)pressed;
    return 0;
}

void ed_save_track() {}
