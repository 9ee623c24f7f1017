// Decal editing. To be filled.
#include "editor/ed_decal.h"

#include <cstdlib>

void ed_decal_press() {}
void ed_decal_stamp(int) {}
void ed_decal_select(int, float) {}
void ed_decal_delete(float) {}
void ed_decal_group_transform(const decal*, const decal*, float) {}

int ed_decal_level_index(int reference)
{
    return reference;
}

int ed_rand15()
{
    return std::rand() & 0x7fff;
}
