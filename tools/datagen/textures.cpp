// Plain textures.
#include "datagen.h"

void datagen_textures(saf_writer* archive)
{
    const unsigned char white[4] = {255, 255, 255, 255};
    datagen_add(archive, "colors/white.png", datagen_png(datagen_picture_make(16, 16, white), true));
}
