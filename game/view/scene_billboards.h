// Billboards and dirt sprites in the race scene: which of them stand in front
// of the camera, their order far to near (a stable radix sort on a depth key
// kept in each billboard), same-texture sprites pulled together where none
// between overlaps them on screen, and their drawing in that order as
// camera-facing quads.
#pragma once

// Billboards drawn by the last scene_render (the display's statistics).
extern int scene_billboards_drawn;

// Fills billboard_order with the billboards in front of the camera, sorted
// far to near and ended by -1 (their keys written into the billboards), and
// regroups it by the lookahead; returns the count before the -1.
int scene_order_billboards(const float eye[3], const float orientation[9], int lookahead);

// Sorts `count` billboard indexes ascending by their keys, stably, with
// `scratch` of the same size.
void scene_radix_sort(int* list, int* scratch, int count);

// Draws the billboards of billboard_order, upright and turned across the
// view of the orientation, counting them in scene_billboards_drawn.
void scene_draw_billboards(const float orientation[9]);
