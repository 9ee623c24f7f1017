// Decal editing: pick, stamp, group, select and delete decals, and choose
// where a new decal goes in the drawing order.
#pragma once

struct decal;

void ed_decal_press();
// Step 1: one spacing step from the current decal toward the mouse; step 0:
// at the mouse.
void ed_decal_stamp(int step);
void ed_decal_select(int toggle, float radius);
// Radius 0 means the pick radius.
void ed_decal_delete(float radius);
// Carries the decal selection from the old reference's frame to the new
// one's, scaling the offsets by the factor.
void ed_decal_group_transform(const decal* old_ref, const decal* new_ref, float factor);
int ed_decal_level_index(int reference);

// Draws g uniformly from 0..32767, the range the decal and tile arithmetic
// is written for.
int ed_rand15();
