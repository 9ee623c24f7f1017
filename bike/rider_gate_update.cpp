#include "bike/rider_gate_update.h"

#include "bike/bike_hooks.h"
#include "bike/rider.h"

void rider_update_gates(rider* r)
{
    (void)r;
}
