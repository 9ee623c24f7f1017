// The terrain dozer: a crawler of nine rigid bodies whose blade cuts, pushes,
// fills or smooths the height field as it drives, repainting the tiles it
// works. Nothing in the game creates one; its tests drive it.
#pragma once

struct ed_dozer;
struct terrain;
struct dxBody;

ed_dozer* ed_dozer_create();
void ed_dozer_destroy(ed_dozer* d);
void ed_dozer_place(ed_dozer* d);
void ed_dozer_translate(ed_dozer* d, float dx, float dy, float dz);
void ed_dozer_drive(ed_dozer* d, float speed);
void ed_dozer_set_turn(ed_dozer* d, float value);
void ed_dozer_set_tilt_target(ed_dozer* d, float value);
void ed_dozer_set_tilt_rate(ed_dozer* d, float value);
void ed_dozer_set_mode(ed_dozer* d, int value);
dxBody* ed_dozer_chassis(ed_dozer* d);
void ed_dozer_tilt_step(ed_dozer* d);
void ed_dozer_blade_step(ed_dozer* d);
void ed_dozer_push_soil(terrain* t, int i, int j, float dir_x, float dir_z, float amount, int skip_first);
void ed_dozer_paint_tile(terrain* t, int x, int z, int type);
