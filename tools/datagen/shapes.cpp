// Sphere-set collision shapes (".shp"): a count, then per sphere the centre,
// radius, friction, stiffness and damping.
#include "datagen.h"

#include <cstdio>
#include <string>

void datagen_shapes(saf_writer* archive)
{
    // The marker post: three spheres up its 4 ft height.
    struct sphere_line {
        float x, y, z, radius, friction, stiffness, damping;
    };
    const sphere_line marker[3] = {
        {0, 0.3f, 0, 0.35f, 0.8f, 20000, 200},
        {0, 2.0f, 0, 0.35f, 0.8f, 20000, 200},
        {0, 3.7f, 0, 0.35f, 0.8f, 20000, 200},
    };
    std::string out = "3\n";
    for (const sphere_line& s : marker) {
        char line[256];
        std::snprintf(line, sizeof line, "%g %g %g %g %g %g %g\n", s.x, s.y, s.z, s.radius, s.friction, s.stiffness,
                      s.damping);
        out += line;
    }
    datagen_add(archive, "shapes/marker.shp", out);
}
