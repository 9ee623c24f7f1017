// POV-Ray export. To be filled.
#include "editor/ed_pov.h"

int ed_export_pov()
{
    return 1;
}

void ed_pov_identifier(stream*, const char*) {}
