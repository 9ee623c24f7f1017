// Small vector helpers of the rider's own geometry, which works in single
// precision on copies of the physics library's double-precision state.
#pragma once

#include <ode/ode.h>

#include <cmath>

namespace rider_math {

inline float clampf(float x, float lo, float hi)
{
    return x < lo ? lo : x > hi ? hi : x;
}

inline float dot(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross(const float a[3], const float b[3], float out[3])
{
    float x = a[1] * b[2] - a[2] * b[1];
    float y = a[2] * b[0] - a[0] * b[2];
    float z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

inline void copy(const dReal* in, float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = float(in[k]);
}

// Scaled to unit length in place; a vector of no length stays zero, so a
// degenerate pose gives a defined (empty) direction instead of NaN.
inline float normalize(float v[3])
{
    float l = std::sqrt(dot(v, v));
    if (!(l > 0.0f)) {
        v[0] = v[1] = v[2] = 0.0f;
        return 0.0f;
    }
    for (int k = 0; k < 3; k++)
        v[k] /= l;
    return l;
}

// A body-local point in world coordinates.
inline void world_point(dBodyID body, const float p[3], float out[3])
{
    dVector3 w;
    dBodyGetRelPointPos(body, p[0], p[1], p[2], w);
    copy(w, out);
}

// A body-local direction in world coordinates.
inline void world_vector(dBodyID body, float x, float y, float z, float out[3])
{
    dVector3 w;
    dBodyVectorToWorld(body, x, y, z, w);
    copy(w, out);
}

inline float speed2(dBodyID body)
{
    const dReal* v = dBodyGetLinearVel(body);
    return float(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The body's angular velocity in its own coordinates.
inline void local_angular_velocity(dBodyID body, float out[3])
{
    const dReal* w = dBodyGetAngularVel(body);
    dVector3 l;
    dBodyVectorFromWorld(body, w[0], w[1], w[2], l);
    copy(l, out);
}

// The world position of the frame-local point where the rider sits.
inline void seat_point_local(const float rider_rest[3], const float frame_centre[3], float out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = rider_rest[k] - frame_centre[k];
}

}  // namespace rider_math
