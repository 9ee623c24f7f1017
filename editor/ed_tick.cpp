// The editor's step. To be filled.
#include "editor/ed_tick.h"

void ed_tick() {}
