#include "bike/robot_step.h"

#include "bike/rider.h"

void robot_step(rider* r)
{
    (void)r;
}
