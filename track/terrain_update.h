// The terrain's per-frame work beyond drawing: the level of detail brought
// up to date a slice at a time, or all at once when the editor view is left.
#pragma once

#include "track/terrain.h"

// Once per frame, with a bounded budget.
void terrain_update_step(terrain* t);

// The whole terrain, level of detail and ground textures.
void terrain_update_all(terrain* t);
