// Models (".zm"). The trackside marker post comes as a versioned model with
// a lower level of detail beside it in the single-mesh form.
#include "datagen.h"

#include <cstdio>
#include <string>

namespace {

std::string num(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

struct box {
    float x0, y0, z0, x1, y1, z1;
};

// A box with its own vertices per face (flat normals, each face mapped to
// the whole texture), as one versioned mesh block.
std::string box_block(const box& b, float shininess, float alpha, const float rgb[3])
{
    struct face {
        float n[3];
        int corners[4][3];  // 0 = low, 1 = high, per axis
    };
    static const face faces[6] = {
        {{1, 0, 0}, {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
        {{-1, 0, 0}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
        {{0, 1, 0}, {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}},
        {{0, -1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
        {{0, 0, 1}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
        {{0, 0, -1}, {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}}},
    };
    static const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const float lo[3] = {b.x0, b.y0, b.z0}, hi[3] = {b.x1, b.y1, b.z1};
    std::string out =
        num(shininess) + " " + num(alpha) + " " + num(rgb[0]) + " " + num(rgb[1]) + " " + num(rgb[2]) + " 24 12\n";
    for (const face& f : faces)
        for (int c = 0; c < 4; c++) {
            for (int k = 0; k < 3; k++)
                out += num(f.corners[c][k] ? hi[k] : lo[k]) + " ";
            for (int k = 0; k < 3; k++)
                out += num(f.n[k]) + " ";
            out += num(uv[c][0]) + " " + num(uv[c][1]) + "\n";
        }
    for (int i = 0; i < 6; i++) {
        int v = i * 4;
        out += std::to_string(v) + " " + std::to_string(v + 1) + " " + std::to_string(v + 2) + "\n";
        out += std::to_string(v) + " " + std::to_string(v + 2) + " " + std::to_string(v + 3) + "\n";
    }
    return out;
}

// The same box in the single-mesh form: eight shared corners.
std::string legacy_box(const box& b)
{
    std::string out = "8 12\n";
    for (int i = 0; i < 8; i++) {
        int hx = i & 1, hy = (i >> 1) & 1, hz = (i >> 2) & 1;
        out += num(hx ? b.x1 : b.x0) + " " + num(hy ? b.y1 : b.y0) + " " + num(hz ? b.z1 : b.z0) + " ";
        const float s = 0.57735f;
        out += num(hx ? s : -s) + " " + num(hy ? s : -s) + " " + num(hz ? s : -s) + " ";
        out += num((float)hx) + " " + num((float)hy) + "\n";
    }
    // Counter-clockwise seen from outside, as the corners' normals point.
    static const int tris[12][3] = {{1, 7, 5}, {1, 3, 7}, {4, 2, 0}, {4, 6, 2}, {2, 7, 3}, {2, 6, 7},
                                    {0, 5, 4}, {0, 1, 5}, {4, 7, 6}, {4, 5, 7}, {0, 3, 1}, {0, 2, 3}};
    for (const auto& t : tris)
        out += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    return out;
}

}  // namespace

void datagen_models(saf_writer* archive)
{
    const box post = {-0.25f, 0.0f, -0.25f, 0.25f, 4.0f, 0.25f};
    const box cap = {-0.3f, 4.0f, -0.3f, 0.3f, 4.25f, 0.3f};
    const float grey[3] = {0.3f, 0.3f, 0.3f};
    const float glow[3] = {1.0f, 0.5f, 0.0f};
    // A lit post under a self-lit cap.
    datagen_add(archive, "models/marker.zm",
                "ZM1\n" + box_block(post, 16.0f, 1.0f, grey) + box_block(cap, -2.0f, 1.0f, glow));
    datagen_add(archive, "models/marker_lod1.zm", legacy_box(post));
}
