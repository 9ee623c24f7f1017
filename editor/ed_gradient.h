// Gradients: editor-only height profiles laid along a line on the map, their
// profile curve and its evaluation, the operations that make and change
// them, and the track folder's "edinfo" file. Everything that evaluates a
// profile works on the selected gradient and gives 0 without one.
#pragma once

struct ed_gradient;
struct stream;

// The selected gradient, or null when the selection is not a valid index.
ed_gradient* ed_selected_gradient();

// 1 for a gradient nobody has shaped yet: at most its two ends, both at
// height 0. Its handles stretch it instead of carrying a profile along, and
// the placement drag lays it flat on the ground when it lets go.
int ed_gradient_is_fresh(const ed_gradient* g);

float ed_profile_slope(int i);
float ed_profile_segment_eval(int i, float s);
float ed_profile_eval(float t);
float ed_gradient_paint_linear(float x, float z);
float ed_gradient_paint_radial(float x, float z);

// The same values for a brush that must know when to leave the ground
// alone: 0 when the selected gradient paints nothing at all (its two ends
// coincide), else 1 with the height (0 without a selected gradient with
// points, as above). The paint functions give 0 where these give 0.
int ed_gradient_sample_linear(float x, float z, float* height);
int ed_gradient_sample_radial(float x, float z, float* height);

void ed_gradient_new();
void ed_gradient_flatten();
void ed_gradient_pick();
void ed_profile_press();

// Frees every gradient's arrays and the list itself (count and capacity 0).
void ed_gradient_free_all();

// Reads "edinfo" lines from the stream into the gradient list (ed_start).
void ed_read_edinfo(stream* s);
// Writes "edinfo"; 1 when the whole file was written, else 0 after the
// player message "Can't open 'edinfo'".
int ed_save_edinfo();
