#include "bike/rider_erosion.h"

void rider_erosion_record(rider* r, const wheel_contact* c) {}

void rider_erosion_apply(rider* r) {}
