// The few vector sums the scene's modules share, on plain float triples.
#pragma once

#include <cmath>

inline float scene_dot3(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline float scene_distance3(const float* a, const float* b)
{
    float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return std::sqrt(scene_dot3(d, d));
}
