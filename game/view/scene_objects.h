// The placed objects (statues) of the track, drawn in the race scene and in
// the editor's view: a lit pass with their normal and specular maps on the
// shader path, then an additive reflection pass of the sky for the models
// that have one. Far statues that face the camera are turned toward it.
#pragma once

struct statue;

// Every placed object in a lit pass and then an additive reflection pass.
void scene_draw_track_objects(const float eye[3]);

// One placed object; pass 0 lit, 1 the reflections. Far statues that face
// the camera are turned toward it first (and stay turned).
void scene_draw_object(statue* s, const float eye[3], int pass);
