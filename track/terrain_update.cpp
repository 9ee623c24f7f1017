#include "track/terrain_update.h"

#include "track/terrain_error.h"

namespace {

const int STEP_BUDGET = 8000;

}  // namespace

// The ground textures' share of both joins the compositor.
void terrain_update_step(terrain* t)
{
    if (t && t->heights)
        terrain_update_error(t, STEP_BUDGET);
}

void terrain_update_all(terrain* t)
{
    if (!t || !t->heights)
        return;
    terrain_update_error(t, TERRAIN_ERROR_BUDGET_ALL);
    t->viewer_cell[0] = TERRAIN_VIEWER_CELL_RESET;
}
