// Top views of an in-memory terrain drawn in software for a person to look
// at: the ground by height (grey) or by the ground type at each point (the
// tile corners blended, as the transition tiles show them), with decals as
// outlined boxes pointing along their direction. Saved under the build's
// pictures/ folder.
#pragma once

#include "core/image_png.h"
#include "qv_test.h"
#include "track/terrain.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

struct ground_picture {
    int width = 0, height = 0;
    float scale = 1;  // pixels per foot
    std::vector<unsigned char> rgb;

    ground_picture(const terrain* t, int pixels)
    {
        width = height = pixels;
        scale = float(pixels) / t->world_size;
        rgb.assign(size_t(pixels) * pixels * 3, 0);
    }

    unsigned char* at(int x, int y) { return &rgb[(size_t(y) * width + x) * 3]; }

    // Height as grey between lo and hi, shaded by the slope toward low x.
    void heights(const terrain* t, float lo, float hi)
    {
        int v = t->verts_per_side;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                int i = std::min(int(x / scale / t->cell_size), v - 2);
                int j = std::min(int(y / scale / t->cell_size), v - 1);
                float h = t->heights[size_t(j) * v + i];
                float slope = t->heights[size_t(j) * v + i + 1] - h;
                float g = (h - lo) / (hi - lo) * 200.0f + 30.0f - slope * 40.0f;
                unsigned char c = (unsigned char)std::clamp(int(g), 0, 255);
                unsigned char* p = at(x, y);
                p[0] = p[1] = p[2] = c;
            }
    }

    // Each point coloured by the ground types of its tile's corners.
    void tiles(const terrain* t, const unsigned char (*colours)[3], int colour_count)
    {
        int n = 1 << t->levels;
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                float fx = x / scale / t->tile_size, fz = y / scale / t->tile_size;
                int tx = std::min(int(fx), n - 1), tz = std::min(int(fz), n - 1);
                float u = fx - tx, w = fz - tz;
                int code = t->tile_code[t->tilemap[tz * n + tx]];
                int a = code >> 16, b = (code >> 8) & 255, mask = code & 255;
                // Corner bits: 8 low x low z, 4 high x low z, 2 low x high z, 1 high x high z.
                const float weight[4] = {(1 - u) * (1 - w), u * (1 - w), (1 - u) * w, u * w};
                const int bits[4] = {8, 4, 2, 1};
                float c[3] = {0, 0, 0};
                for (int k = 0; k < 4; k++) {
                    int type = (mask & bits[k]) ? b : a;
                    const unsigned char* col = colours[std::clamp(type, 0, colour_count - 1)];
                    for (int e = 0; e < 3; e++)
                        c[e] += weight[k] * col[e];
                }
                unsigned char* p = at(x, y);
                for (int e = 0; e < 3; e++)
                    p[e] = (unsigned char)c[e];
            }
    }

    void dot(float wx, float wz, const unsigned char colour[3])
    {
        int x = int(wx * scale), y = int(wz * scale);
        if (x >= 0 && y >= 0 && x < width && y < height)
            std::copy(colour, colour + 3, at(x, y));
    }

    // A decal's outline (size across, size × aspect along its direction)
    // and a line from its centre toward where it points.
    void decal_box(const decal& d, const unsigned char colour[3])
    {
        float s = d.sin_angle, c = d.cos_angle;
        float half_across = d.size * 0.5f, half_along = d.size * d.aspect * 0.5f;
        int steps = std::max(8, int((d.size + d.size * d.aspect) * scale * 2));
        for (int k = 0; k <= steps; k++) {
            float f = float(k) / steps * 2 - 1;
            for (int side = -1; side <= 1; side += 2) {
                dot(d.x + side * half_along * s + f * half_across * c,
                    d.z + side * half_along * c - f * half_across * s, colour);
                dot(d.x + f * half_along * s + side * half_across * c,
                    d.z + f * half_along * c - side * half_across * s, colour);
            }
            float g = float(k) / steps;
            dot(d.x + g * half_along * s, d.z + g * half_along * c, colour);
        }
    }

    void decals(const terrain* t, const unsigned char colour[3])
    {
        for (int k = 0; k < t->decal_list.count; k++)
            decal_box(*static_cast<const decal*>(truv_array_at(&t->decal_list, k)), colour);
    }

    bool save(const std::string& name) const
    {
        std::string folder = qv_test_pictures_dir();
        // Low z at the top, as the editor's view shows it; the writer takes
        // rows bottom to top.
        std::vector<unsigned char> rows(rgb.size());
        size_t row = size_t(width) * 3;
        for (int y = 0; y < height; y++)
            std::copy(rgb.begin() + y * row, rgb.begin() + (y + 1) * row, rows.begin() + (height - 1 - y) * row);
        return img_write_png_rgb((folder + "/" + name).c_str(), rows.data(), width, height) == 1;
    }
};
