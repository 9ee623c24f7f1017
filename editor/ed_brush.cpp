// Terrain brushes. To be filled.
#include "editor/ed_brush.h"

float ed_base_vertex_at(const terrain*, int, int, int)
{
    return 0;
}

float ed_base_height_at(const terrain*, int, float, float)
{
    return 0;
}

void ed_brush_step() {}
void ed_snap_step() {}
