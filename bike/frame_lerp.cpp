/*
 * Blends two packed 39-byte frames field by field: each field is decoded from little-endian
 * integers to floats, interpolated, and packed back by rounding down. Plain scalars are clamped to
 * 0 .. 1, quaternions are sign-matched and renormalised, and wheel angles are unwrapped across
 * zero first. frame_lerp holds the layout as byte offsets, and together its steps write every byte
 * of out, so a changed offset or width must leave no gap or overlap.
 */
#include "bike/frame_lerp.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

const int FRAME_BYTES = 39;

float clamp_unit(float x)
{
    // The negated test also turns NaN into 0, which keeps the later cast to an integer defined.
    return !(x > 0.0f) ? 0.0f : (x > 1.0f ? 1.0f : x);
}

float clamp_signed(float x)
{
    return !(x > -1.0f) ? -1.0f : (x > 1.0f ? 1.0f : x);
}

uint32_t get_bytes(const uint8_t* p, int n)
{
    uint32_t v = 0;
    for (int k = 0; k < n; k++)
        v |= uint32_t(p[k]) << (8 * k);
    return v;
}

void put_bytes(uint8_t* p, int n, uint32_t v)
{
    for (int k = 0; k < n; k++)
        p[k] = uint8_t(v >> (8 * k));
}

float fraction(const uint8_t* p, int n)
{
    uint32_t u = get_bytes(p, n);
    if (n == 1)
        return float(u) * (1.0f / 256) * (256.0f / 255);
    return float(u) / (n == 2 ? 65535.0f : 16777215.0f);
}

void blend_scalar(uint8_t* out, const uint8_t* a, const uint8_t* b, int offset, int n, float t)
{
    float fa = fraction(a + offset, n), fb = fraction(b + offset, n);
    float r = clamp_unit(fa + (fb - fa) * t);
    float scale = n == 1 ? 255.0f : (n == 2 ? 65535.0f : 16777215.0f);
    // Rounds down: bytes 10 and 13 at t = 0.5 blend to 11.5 and store 11.
    put_bytes(out + offset, n, uint32_t(std::floor(r * scale)));
}

// Along the shorter way: a quaternion and its negation are one rotation.
void blend_quaternion(uint8_t* out, const uint8_t* a, const uint8_t* b, int offset, float t)
{
    float qa[4], qb[4];
    for (int k = 0; k < 4; k++) {
        // Maps the stored 0 .. 65535 onto -1 .. 1; packing below reverses it.
        qa[k] = 2.0f * float(get_bytes(a + offset + 2 * k, 2)) / 65535.0f - 1.0f;
        qb[k] = 2.0f * float(get_bytes(b + offset + 2 * k, 2)) / 65535.0f - 1.0f;
    }
    if (qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3] < 0)
        for (float& c : qa)
            c = -c;
    float q[4], length2 = 0;
    for (int k = 0; k < 4; k++) {
        q[k] = qa[k] + (qb[k] - qa[k]) * t;
        length2 += q[k] * q[k];
    }
    float length = std::sqrt(length2);
    for (int k = 0; k < 4; k++) {
        // A zero length gives zeros instead of a division by it, and a zero packs as 32767.
        float c = length > 0.0f ? q[k] / length : 0.0f;
        put_bytes(out + offset + 2 * k, 2, uint32_t(std::floor((clamp_signed(c) + 1) * 0.5f * 65535)));
    }
}

// The wheel is taken to have turned forward by up to 7/8 of a turn, or
// backward by at most 1/8, between the two frames.
void blend_wheel(uint8_t* out, const uint8_t* a, const uint8_t* b, int offset, float t)
{
    float fa = fraction(a + offset, 1), fb = fraction(b + offset, 1);
    if (fb < fa - 0.125f)
        fa -= 1.0f;
    else if (fb > fa + 0.875f)
        fb -= 1.0f;
    // Fractions 0.75 and 0.25 arrive here as -0.25 and 0.25; t = 0.25 gives -0.125, which wraps to
    // 0.875.
    float r = fa + (fb - fa) * t;
    if (r < 0.0f)
        r += 1.0f;
    out[offset] = uint8_t(std::floor(clamp_unit(r) * 255));
}

}  // namespace

void frame_lerp(uint8_t out[39], const uint8_t a[39], const uint8_t b[39], float t)
{
    // A plain copy, because unpacking and repacking could round a field down by a step.
    if (t == 0.0f) {
        std::memcpy(out, a, FRAME_BYTES);
        return;
    }
    for (int offset : {0, 3, 6})
        blend_scalar(out, a, b, offset, 3, t);
    for (int offset : {17, 18, 19})
        blend_scalar(out, a, b, offset, 1, t);
    for (int offset : {20, 22, 24, 37})
        blend_scalar(out, a, b, offset, 2, t);
    blend_quaternion(out, a, b, 9, t);
    blend_quaternion(out, a, b, 26, t);
    blend_wheel(out, a, b, 34, t);
    blend_wheel(out, a, b, 35, t);
    // Gear, foot and crash bits mean nothing in between: they come whole from
    // the nearer frame. The throttle or crash time stays a's.
    uint8_t low = (t < 0.5f ? a[36] : b[36]) & 0x0F;
    out[36] = uint8_t((a[36] & 0xF0) | low);
    // Has to follow the blend of byte 18, which can leave this bit either way.
    out[18] &= uint8_t(~1u);
}
