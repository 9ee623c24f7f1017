// Ground-plane geometry shared by race start's line thinning.
#pragma once

// 1 when c and d lie on different sides of the line through a and b in the
// x-z plane (y ignored); a point on the line counts as the non-negative side.
int geom_points_straddle_xz(const float a[3], const float b[3], const float c[3], const float d[3]);
