// Where a rider's limbs go: the points the feet aim for (on the pegs, on
// the ground while dabbing, blended toward the loose feet while crashed).
// A crash starts the loose feet from these points.
#pragma once

struct rider;

// The world points the left and right feet aim for, and how far each has
// moved from its peg toward the ground (0 on the peg, 1 fully placed); a
// null weight is skipped.
void rider_foot_targets(const rider* r, float left[3], float right[3], float* left_weight, float* right_weight);
