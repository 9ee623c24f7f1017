// Frames between two history frames: the byte fields, the quaternions, the
// wheel angles through zero and the state byte; and the frame sizes by
// version.
#include "bike/frame_lerp.h"
#include "bike/rider_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The 39 bytes match the frame size expected below for version 5. Fields wider than a byte lie low
// byte first, and the tests reach them by plain offset: quaternions at 9 and 26, wheel angles at
// 34 and 35, the state byte at 36.
struct frame {
    uint8_t b[39];
};

// A riding frame with every field somewhere in its middle and a unit
// quaternion (w = 1) for both bodies.
frame middle()
{
    frame f;
    // Bytes run from 0x40 to 0x66, so no two offsets start with the same value. Byte 18 becomes
    // 0x52, with its low bit clear.
    for (int i = 0; i < 39; i++)
        f.b[i] = uint8_t(0x40 + i);
    for (int offset : {9, 26}) {
        f.b[offset] = 0xFF;
        f.b[offset + 1] = 0xFF;
        // Each remaining component is 0x7FFF, or 32767, which quat_component reads as about
        // -0.000015; 16 bits over this range have no exact zero.
        for (int k = 2; k < 8; k++)
            f.b[offset + k] = k % 2 ? 0x7F : 0xFF;
    }
    f.b[36] = 0x93;  // throttle 9, gear 3
    return f;
}

uint32_t u24_at(const frame& f, int offset)
{
    return f.b[offset] | f.b[offset + 1] << 8 | f.b[offset + 2] << 16;
}

// Maps 0..65535 linearly onto -1..1, undoing put_quat to within one step of about 0.00003.
float quat_component(const frame& f, int offset, int k)
{
    return 2.0f * float(f.b[offset + 2 * k] | f.b[offset + 2 * k + 1] << 8) / 65535.0f - 1.0f;
}

// Components must lie in -1..1 to fit 16 bits. The floor rounds down: 0 gives 32767.5 and is
// stored as 32767.
void put_quat(frame* f, int offset, const float q[4])
{
    for (int k = 0; k < 4; k++) {
        uint32_t u = uint32_t(std::floor((q[k] + 1) * 0.5f * 65535));
        f->b[offset + 2 * k] = uint8_t(u);
        f->b[offset + 2 * k + 1] = uint8_t(u >> 8);
    }
}

frame lerp(const frame& a, const frame& b, float t)
{
    frame out;
    // A known fill makes a byte that frame_lerp leaves unwritten show up as 0xCC instead of stack
    // leftovers.
    std::memset(out.b, 0xCC, sizeof out.b);
    frame_lerp(out.b, a.b, b.b, t);
    return out;
}

TEST(FrameLerp, TimeZeroIsTheFirstFrameWholeReservedBitIncluded)
{
    frame a = middle(), b = middle();
    // Set in the first frame only, so a whole copy can be told from a blend that clears the bit.
    a.b[18] |= 1;
    // Inverting makes b differ from a in every byte, so anything taken from b fails the
    // comparison.
    for (uint8_t& x : b.b)
        x = uint8_t(~x);
    frame out = lerp(a, b, 0.0f);
    EXPECT_EQ(0, std::memcmp(out.b, a.b, 39));
}

TEST(FrameLerp, ByteFieldsBlendAndTheReservedBitIsCleared)
{
    struct row {
        const char* what;
        int offset, size;
        uint32_t a, b;
        float t;
        uint32_t want;
    };
    // Expected values are truncated, not rounded: 101 and 200 at 0.5 give 150.5, stored as 150.
    const row rows[] = {
        {"position x from all ones to zero", 0, 3, 0xFFFFFF, 0, 0.5f, 0x7FFFFF},
        {"position z a quarter up", 6, 3, 0, 0xFFFFFF, 0.25f, 4194303},
        {"steering byte", 17, 1, 0, 255, 0.5f, 127},
        {"fork byte", 19, 1, 101, 200, 0.5f, 150},
        {"rider offset y", 22, 2, 0, 65535, 0.5f, 32767},
        {"rpm", 37, 2, 1000, 3001, 0.5f, 2000},
    };
    for (const row& r : rows) {
        frame a = middle(), b = middle();
        for (int k = 0; k < r.size; k++) {
            a.b[r.offset + k] = uint8_t(r.a >> (8 * k));
            b.b[r.offset + k] = uint8_t(r.b >> (8 * k));
        }
        frame out = lerp(a, b, r.t);
        uint32_t got = 0;
        for (int k = 0; k < r.size; k++)
            got |= uint32_t(out.b[r.offset + k]) << (8 * k);
        EXPECT_EQ(r.want, got) << r.what;
        EXPECT_EQ(0, out.b[18] & 1) << r.what;
    }
    // Spells out the byte order: 0x7FFFFF must lie as FF, FF, 7F.
    frame a = middle(), b = middle();
    a.b[0] = a.b[1] = a.b[2] = 0xFF;
    b.b[0] = b.b[1] = b.b[2] = 0;
    frame out = lerp(a, b, 0.5f);
    EXPECT_EQ(0xFF, out.b[0]);
    EXPECT_EQ(0xFF, out.b[1]);
    EXPECT_EQ(0x7F, out.b[2]);
    EXPECT_EQ(8388607u, u24_at(out, 0));
}

// Negating all four components leaves the rotation unchanged. A plain blend would shrink to half
// length at t 0.25 and vanish at 0.5, which the length check catches.
TEST(FrameLerp, OppositeQuaternionsOfOneRotationBlendToThatRotation)
{
    const float q[4] = {0.6f, 0.0f, 0.8f, 0.0f};
    const float minus_q[4] = {-0.6f, 0.0f, -0.8f, 0.0f};
    frame a = middle(), b = middle();
    put_quat(&a, 26, q);
    put_quat(&b, 26, minus_q);
    for (float t : {0.25f, 0.5f, 0.75f}) {
        frame out = lerp(a, b, t);
        float len2 = 0, along = 0;
        for (int k = 0; k < 4; k++) {
            float c = quat_component(out, 26, k);
            len2 += c * c;
            along += c * q[k];
        }
        EXPECT_NEAR(1.0f, len2, 1e-3f) << "t " << t;
        // The absolute value accepts either sign, since both stand for the same rotation.
        EXPECT_NEAR(1.0f, std::fabs(along), 1e-3f) << "t " << t;
    }
}

TEST(FrameLerp, WheelAnglesTakeTheShortWayForwardThroughZero)
{
    struct row {
        const char* what;
        uint8_t a, b;
        int want;  // -1: anything within 2 of 0 (mod 255)
    };
    // From 250 to 5 is 10 steps forward modulo 255, so halfway is 255, the same angle as 0; a
    // plain average would give 127.
    const row rows[] = {
        {"forward through zero", 250, 5, -1},
        {"plain forward", 10, 50, 30},
        {"a little backward", 50, 30, 40},
        {"backward through zero", 5, 250, -1},
    };
    for (const row& r : rows) {
        frame a = middle(), b = middle();
        a.b[34] = r.a;
        b.b[34] = r.b;
        a.b[35] = r.a;
        b.b[35] = r.b;
        frame out = lerp(a, b, 0.5f);
        for (int offset : {34, 35}) {
            int got = out.b[offset];
            if (r.want < 0)
                EXPECT_TRUE(got <= 2 || got >= 253) << r.what << ": " << got;
            else
                EXPECT_NEAR(r.want, got, 1) << r.what;
        }
    }
}

TEST(FrameLerp, StateBitsComeWholeFromTheNearerFrameAndTheHighNibbleFromA)
{
    struct row {
        const char* what;
        uint8_t a, b;
        float t;
        uint8_t want;
    };
    // The low nibble switches as a unit while the high one stays a's: 0xA1 and 0x37 at 0.75 give
    // 0xA7.
    const row rows[] = {
        // A blend of gear 1 and crashed (7) would read as gear 4.
        {"riding into a crash, nearer a", 0xA1, 0x37, 0.25f, 0xA1},
        {"riding into a crash, nearer b", 0xA1, 0x37, 0.75f, 0xA7},
        {"foot bit from b", 0x52, 0x5A, 0.9f, 0x5A},
        {"throttle stays a's close to b", 0xF3, 0x03, 0.99f, 0xF3},
        {"gears 2 and 5 never give 3", 0x02, 0x05, 0.4f, 0x02},
    };
    for (const row& r : rows) {
        frame a = middle(), b = middle();
        a.b[36] = r.a;
        b.b[36] = r.b;
        EXPECT_EQ(r.want, lerp(a, b, r.t).b[36]) << r.what;
    }
}

TEST(FrameSize, ByVersion)
{
    // Versions other than 4 and 5, negative ones included, must give size 0.
    const int rows[][2] = {{4, 26}, {5, 39}, {3, 0}, {6, 0}, {0, 0}, {-1, 0}};
    for (const auto& r : rows)
        EXPECT_EQ(r[1], frame_size_for_version(r[0])) << "version " << r[0];
}

}  // namespace
