// The game-data generator: every asset the game ships is made here, one
// place per kind of asset, and gathered into the base archive. Output is
// byte-identical from run to run: nothing depends on the time, the machine
// or the order of a hash.
#pragma once
#include "tools/lib/saf_writer.h"

#include <string>
#include <vector>

// Adds a member to the base archive; a name the archive refuses is a fault
// of this program, which then stops.
void datagen_add(saf_writer* archive, const std::string& name, const std::string& bytes);

// An RGBA picture, rows top to bottom.
struct datagen_picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
    unsigned char* at(int x, int y) { return &rgba[((size_t)y * width + x) * 4]; }
};

datagen_picture datagen_picture_make(int width, int height, const unsigned char fill[4]);

// PNG file bytes (8-bit RGBA, or RGB when `rgb` is set).
std::string datagen_png(const datagen_picture& picture, bool rgb);

// 16-bit grey PNG file bytes, samples row by row from the top.
std::string datagen_png_gray16(const std::vector<unsigned short>& samples, int width, int height);

// One place per kind of asset.
void datagen_fonts(saf_writer* archive);
void datagen_textures(saf_writer* archive);
void datagen_models(saf_writer* archive);
void datagen_shapes(saf_writer* archive);
// The bike table's own assets: shared sphere sets, bikes and wheels, rider.
void datagen_bike_shapes(saf_writer* archive);
void datagen_bikes(saf_writer* archive);
void datagen_rider(saf_writer* archive);
void datagen_tracks(saf_writer* archive);
