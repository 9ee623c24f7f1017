// The terrain dozer. To be filled.
#include "editor/ed_dozer.h"

ed_dozer* ed_dozer_create()
{
    return nullptr;
}
void ed_dozer_destroy(ed_dozer*) {}
void ed_dozer_place(ed_dozer*) {}
void ed_dozer_translate(ed_dozer*, float, float, float) {}
void ed_dozer_drive(ed_dozer*, float) {}
void ed_dozer_set_turn(ed_dozer*, float) {}
void ed_dozer_set_tilt_target(ed_dozer*, float) {}
void ed_dozer_set_tilt_rate(ed_dozer*, float) {}
void ed_dozer_set_mode(ed_dozer*, int) {}
dxBody* ed_dozer_chassis(ed_dozer*)
{
    return nullptr;
}
void ed_dozer_tilt_step(ed_dozer*) {}
void ed_dozer_blade_step(ed_dozer*) {}
void ed_dozer_push_soil(terrain*, int, int, float, float, float, int) {}
void ed_dozer_paint_tile(terrain*, int, int, int) {}
