/*
 * Sorts statues into a coarse grid by their bounding squares, so that a search near a point reads
 * few cells. Inserting appends the index to each touched cell, so a list is ascending only if
 * indexes arrive in rising order, as the rebuild feeds them.
 */
#include "track/objgrid.h"

#include "core/shape.h"
#include "track/track_globals.h"
#include "track/track_objects.h"

#include <cmath>

growable_array objgrid[OBJGRID_CELLS];

int objgrid_cell(float c)
{
    // The grid starts at an eighth of the terrain and a cell is 3/32 of it wide: with a world_size
    // of 3200, c = 1100 gives q = 0.21875, scaled 2.33 and cell 2.
    float q = (c / track_terrain->world_size) - 0.125f;
    float scaled = float(double(q) * (4.0 / 3.0)) * float(OBJGRID_SIDE);
    float cell = std::floor(scaled);
    // Written so that a coordinate that is not a number lands in cell 0.
    if (!(cell >= 0.0f))
        return 0;
    if (cell > float(OBJGRID_SIDE - 1))
        return OBJGRID_SIDE - 1;
    return int(cell);
}

void objgrid_insert(int index)
{
    if (index < 0 || index >= track_statues.count)
        return;
    const statue* s = static_cast<const statue*>(truv_array_at(&track_statues, index));
    if (!s->shape)
        return;
    float r = shape_get_bound(s->shape);
    int x0 = objgrid_cell(s->x - r), x1 = objgrid_cell(s->x + r);
    int z0 = objgrid_cell(s->z - r), z1 = objgrid_cell(s->z + r);
    for (int row = z0; row <= z1; row++)
        for (int column = x0; column <= x1; column++) {
            growable_array* cell = &objgrid[column + OBJGRID_SIDE * row];
            // An element size of 0 marks a cell that is not set up yet.
            if (cell->element_size == 0 && !truv_array_init(cell, sizeof(int)))
                continue;
            truv_array_append(cell, &index);  // a cell that cannot grow goes without
        }
}

void objgrid_rebuild()
{
    for (growable_array& cell : objgrid)
        cell.count = 0;
    for (int k = 0; k < track_statues.count; k++)
        objgrid_insert(k);
}

void objgrid_create()
{
    for (growable_array& cell : objgrid) {
        truv_array_free(&cell);
        truv_array_init(&cell, sizeof(int));
    }
}

void objgrid_free()
{
    for (growable_array& cell : objgrid)
        truv_array_free(&cell);
}
