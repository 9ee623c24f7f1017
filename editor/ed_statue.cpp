// Statue editing. To be filled.
#include "editor/ed_statue.h"

void ed_statue_press() {}
void ed_statue_delete() {}
void ed_statue_duplicate() {}
void ed_statue_interpolate() {}
