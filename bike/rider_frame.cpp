#include "bike/rider_frame.h"

#include <cstring>

int frame_size_for_version(int version)
{
    if (version == FRAME_VERSION_OLD)
        return FRAME_BYTES_V4;
    if (version == FRAME_VERSION)
        return FRAME_BYTES;
    return 0;
}

void frame_pack(rider* r, uint8_t out[FRAME_BYTES])
{
    std::memset(out, 0, FRAME_BYTES);
}

int frame_unpack(rider* r, const uint8_t* frame, size_t length, int version, int ticks)
{
    return 0;
}

void frame_quat_to_matrix(float out[9], float w, float x, float y, float z)
{
    std::memset(out, 0, 9 * sizeof(float));
}

void frame_angular_velocity(float out[3], const float q0[4], const float q1[4])
{
    out[0] = out[1] = out[2] = 0;
}

void frame_rotation_vector(float axis[3], const float p[3], const float q[3]) {}
