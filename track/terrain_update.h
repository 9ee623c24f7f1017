// The terrain's per-frame work beyond drawing: the level of detail brought
// up to date a slice at a time, or all at once when the editor view is left.
#pragma once

#include "track/terrain.h"

// Once per frame: a slice of the node error pass and one waiting
// low-detail ground texture. Nothing without a loaded terrain.
void terrain_update_step(terrain* t);

// When the editor view is left: the whole error pass, one low-detail
// texture, and every clip window of the ground composed afresh by the next
// ground updates.
void terrain_update_all(terrain* t);
