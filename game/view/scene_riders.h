// Which riders the race scene draws and how solid: a rider wholly outside
// the view is left out; offline a ghost fades near the local rider; online a
// rider not heard from for a second, a finished or stalled one while the own
// rider races, or the own local rider while he only watches, is hidden.
#pragma once

struct rider;

// How far the parts drawn on a rider's bodies reach from the bodies'
// centres, in feet: every generated model lies within it.
constexpr float SCENE_RIDER_REACH = 4.5f;

// Whether any part of the rider can show in the view from the eye with its
// orientation, with the projection's half extents in screen_state: false
// only when a sphere round all his bodies lies wholly outside the view.
bool scene_rider_in_view(const rider* r, const float eye[3], const float orientation[9]);

// The alpha of the rider in the slot this frame (0 invisible .. 1 drawn in
// the first pass); `local_slot` is the first local rider's slot, -1 none.
float scene_rider_alpha(int slot, int local_slot);

// A ghost at distance d from the local rider with the fade distance g:
// invisible within g/2, solid from g. A fade distance of 0 never fades.
float scene_ghost_alpha(float d, float g);

// Online, no frame of the slot's rider has come for a second of race time.
bool scene_slot_is_stale(int slot);
