// The editor view. To be filled.
#include "editor/ed_draw.h"

void ed_draw() {}
void ed_draw_ring(float, float, float, float) {}
void ed_draw_marker(float, float, float) {}

int ed_info_row(int, char* buffer, size_t size)
{
    if (size)
        buffer[0] = 0;
    return 0;
}
