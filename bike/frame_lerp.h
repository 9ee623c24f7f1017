// A version-5 rider frame between two stored ones, for the slot history:
// positions and scalar fields blend linearly, quaternions along the shorter
// way and renormalised, wheel angles forward through zero, and the state
// byte's gear, foot and crash bits come whole from the nearer frame (a blend
// of them would invent gears and crashes), its high nibble from a.
#pragma once

#include <cstdint>

// t = 0 gives a byte for byte; otherwise bit 0 of byte 18 is cleared. out may
// be neither a nor b.
void frame_lerp(uint8_t out[39], const uint8_t a[39], const uint8_t b[39], float t);
