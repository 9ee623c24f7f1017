// Ground wear: each loaded wheel contact is queued in the rider's ring, and
// once the rider has moved on 10 ft, dirt is dug at the queued point and
// piled a little further along against the wheel's ground force, through
// terrain_deform (which changes nothing on a frozen terrain). At most four
// records are applied per rider and step.
#pragma once

struct rider;
struct wheel_contact;

// Queues one wheel's load when it touches the ground and the ring has room.
void rider_erosion_record(rider* r, const wheel_contact* c);

// Queues both wheels, then applies the ripe records.
void rider_erosion_apply(rider* r);
