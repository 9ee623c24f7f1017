#include "bike/frame_lerp.h"

#include <cstring>

void frame_lerp(uint8_t out[39], const uint8_t a[39], const uint8_t b[39], float t)
{
    std::memcpy(out, a, 39);
}
