/*
 * Runs the terrain's error pass and then one low-detail ground refresh; the budget passed to the
 * pass decides between a slice and the whole of it.
 */
#include "track/terrain_update.h"

#include "track/ground_update.h"
#include "track/terrain_error.h"

namespace {

const int STEP_BUDGET = 8000;

}  // namespace

void terrain_update_step(terrain* t)
{
    // Null heights mark the empty record.
    if (!t || !t->heights)
        return;
    terrain_update_error(t, STEP_BUDGET);
    ground_refresh_lowdetail(t, 1);
}

void terrain_update_all(terrain* t)
{
    if (!t || !t->heights)
        return;
    terrain_update_error(t, TERRAIN_ERROR_BUDGET_ALL);
    ground_refresh_lowdetail(t, 1);
    // The next ground update composes every clip window afresh.
    t->viewer_cell[0] = TERRAIN_VIEWER_CELL_RESET;
}
