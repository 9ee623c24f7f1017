#include "core/geom.h"

int geom_points_straddle_xz(const float a[3], const float b[3], const float c[3], const float d[3])
{
    double ux = static_cast<double>(b[0]) - a[0];
    double uz = static_cast<double>(b[2]) - a[2];
    double sc = ux * (static_cast<double>(c[2]) - a[2]) - uz * (static_cast<double>(c[0]) - a[0]);
    // d is measured from b: the same line, and what race start has always used.
    double sd = ux * (static_cast<double>(d[2]) - b[2]) - uz * (static_cast<double>(d[0]) - b[0]);
    return (sc < 0) != (sd < 0) ? 1 : 0;
}
