// The starting grid: where a slot's rider stands at the start, and putting a
// rider down on the ground clear of it.
#pragma once

struct rider;

struct race_grid_place {
    float x, z;
    float heading;
};

// Grid place n: row n / G, 10 ft further back per row, behind the gate
// piece n % G of the track's G pieces; without pieces 5 ft apart across the
// middle of the terrain.
race_grid_place race_grid_position(int n);

// Puts the rider at (x, z) facing `heading`, on the height of the terrain's
// grid vertex under it, lifted a quarter foot at a time until nothing
// touches the ground.
void race_place_rider(rider* r, float x, float z, float heading);
