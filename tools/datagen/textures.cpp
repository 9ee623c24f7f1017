// Plain textures.
#include "datagen.h"

#include <algorithm>
#include <cmath>

namespace {

// The dirt particles' sprite, "@roost.png": a soft clod, light so that the
// ground type's roost colour tints it, grainy, fading out toward its rim.
std::string roost_texture()
{
    const int side = 32;
    const unsigned char clear[4] = {0, 0, 0, 0};
    datagen_picture p = datagen_picture_make(side, side, clear);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            double dx = (x + 0.5) / side * 2 - 1, dy = (y + 0.5) / side * 2 - 1;
            double d = std::sqrt(dx * dx + dy * dy);
            // A fixed grain from the pixel's own coordinates.
            unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
            h = (h ^ (h >> 13)) * 1274126177u;
            double grain = double((h >> 8) & 0xFF) / 255.0;
            double body = std::clamp(1.0 - d, 0.0, 1.0);
            double alpha = std::clamp(body * 1.6 * (0.7 + 0.3 * grain), 0.0, 1.0);
            unsigned char* px = p.at(x, y);
            unsigned char shade = (unsigned char)std::lround(200 + 55 * grain * body);
            px[0] = px[1] = px[2] = shade;
            px[3] = (unsigned char)std::lround(alpha * 255);
        }
    return datagen_png(p, false);
}

}  // namespace

void datagen_textures(saf_writer* archive)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    datagen_add(archive, "colors/white.png", datagen_png(datagen_picture_make(16, 16, white), true));
    datagen_add(archive, "roost.png", roost_texture());
}
