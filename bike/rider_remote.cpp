#include "bike/rider_remote.h"

void rider_extrapolate(rider* r, int ticks) {}

void rider_save_velocities(rider* r) {}

void rider_restore_velocities(rider* r) {}
