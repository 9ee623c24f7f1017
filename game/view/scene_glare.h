// Lens flares: after the scene is drawn, each flare of the track (the sun,
// or a lamp at a place) counts as seen where its point on screen is bright
// and the depth there lies far enough; its elements are then drawn along the
// line through the screen's centre, faded at the screen's edges.
#pragma once

// Measures each lens flare's visibility against the frame drawn so far and
// draws the visible ones.
void scene_test_glare(const float eye[3], const float orientation[9]);

// A depth-buffer value 0..1 as the linear fraction of the way from the near
// to the far plane.
float scene_linearize_depth(float d);
