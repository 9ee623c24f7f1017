// Until the rider poses are built the feet aim where they already are, so
// a crash leaves the loose feet in place.
#include "bike/rider_pose.h"

#include <cstring>

#include "bike/rider.h"

void rider_foot_targets(const rider* r, float left[3], float right[3], float* left_weight, float* right_weight)
{
    std::memcpy(left, r->foot[0].position, 3 * sizeof(float));
    std::memcpy(right, r->foot[1].position, 3 * sizeof(float));
    if (left_weight)
        *left_weight = 0.0f;
    if (right_weight)
        *right_weight = 0.0f;
}
