// The editor view: the track from straight above in an orthographic
// projection around the view centre, the statues as outlines, the overlay of
// the current mode and the side panel with its information rows.
#pragma once

#include <cstddef>

void ed_draw();

// At height 0 of the view with the current colour, texturing off.
void ed_draw_ring(float x, float z, float radius, float width);
// In the object's own frame: two rings and the arrow from the first toward
// the second.
void ed_draw_marker(float radius, float length, float width);

// The information rows of the panel, written into the buffer.
enum {
    ED_INFO_RADIUS,
    ED_INFO_STRENGTH,
    ED_INFO_BILLBOARD,
    ED_INFO_GRADIENT_LENGTH,
    ED_INFO_POINT_SLOPE,
    ED_INFO_POINT_HEIGHT,
    ED_INFO_GATE_SWITCH,
    ED_INFO_CURSOR,
    ED_INFO_STATUS
};
// 0 when the row has nothing to show this frame.
int ed_info_row(int row, char* buffer, size_t size);
