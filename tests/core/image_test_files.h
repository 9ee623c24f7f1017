// Picture files made by the tests themselves: the predictive format (no
// other tool writes it) and plain PPMs of any content.
#pragma once
#include <functional>
#include <string>
#include <vector>

// A Z6 or Z7 file holding the given channel values (w x h x channels, rows
// top to bottom): each stored byte is the value minus the reader's
// prediction, modulo 256.
inline std::string predictive_file(const char* magic, int w, int h, int channels, const std::vector<int>& v)
{
    std::string out =
        std::string(magic) + "\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) + "\n";
    auto at = [&](int x, int y, int c) { return v[(y * w + x) * channels + c]; };
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < channels; c++) {
                int pred;
                if (x == 0 && y == 0)
                    pred = 0;
                else if (y == 0)
                    pred = at(x - 1, y, c);
                else if (x == 0)
                    pred = at(x, y - 1, c);
                else {
                    pred = at(x - 1, y, c) + at(x, y - 1, c) - at(x - 1, y - 1, c);
                    pred = pred < 0 ? 0 : pred > 255 ? 255 : pred;
                }
                out += char((at(x, y, c) - pred) & 255);
            }
    return out;
}

// A raw PPM whose pixel (x, y) has colour(x, y, channel).
inline std::string ppm_file(int w, int h, const std::function<int(int, int, int)>& colour)
{
    std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            for (int c = 0; c < 3; c++)
                out += char(colour(x, y, c));
    return out;
}
