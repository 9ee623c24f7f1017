// A small PNG encoder of our own: one IDAT chunk, filter 0 on every row of
// a colour picture and the up filter on height maps, zlib at its best
// compression, no time or text chunks, so the same pixels always give the
// same file.
#include "datagen.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>

namespace {

void put_u32(std::string* out, uint32_t v)
{
    out->push_back((char)(v >> 24));
    out->push_back((char)(v >> 16));
    out->push_back((char)(v >> 8));
    out->push_back((char)v);
}

void put_chunk(std::string* out, const char* type, const std::string& data)
{
    put_u32(out, (uint32_t)data.size());
    std::string body = std::string(type, 4) + data;
    out->append(body);
    put_u32(out, (uint32_t)crc32(0L, reinterpret_cast<const Bytef*>(body.data()), (uInt)body.size()));
}

// A PNG of filtered rows (each row led by its filter byte) of the given
// colour type and bit depth.
std::string png_file(int width, int height, int bit_depth, int colour_type, const std::string& raw)
{
    uLongf packed_size = compressBound((uLong)raw.size());
    std::string packed(packed_size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packed_size, reinterpret_cast<const Bytef*>(raw.data()),
                  (uLong)raw.size(), Z_BEST_COMPRESSION) != Z_OK)
        std::abort();
    packed.resize(packed_size);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string ihdr;
    put_u32(&ihdr, (uint32_t)width);
    put_u32(&ihdr, (uint32_t)height);
    ihdr.push_back((char)bit_depth);
    ihdr.push_back((char)colour_type);
    ihdr.append(std::string(3, '\0'));  // deflate, adaptive filtering, no interlace
    put_chunk(&out, "IHDR", ihdr);
    put_chunk(&out, "IDAT", packed);
    put_chunk(&out, "IEND", "");
    return out;
}

}  // namespace

datagen_picture datagen_picture_make(int width, int height, const unsigned char fill[4])
{
    datagen_picture p;
    p.width = width;
    p.height = height;
    p.rgba.resize((size_t)width * height * 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        for (int k = 0; k < 4; k++)
            p.rgba[i + k] = fill[k];
    return p;
}

std::string datagen_png(const datagen_picture& picture, bool rgb)
{
    int channels = rgb ? 3 : 4;
    std::string raw;
    for (int y = 0; y < picture.height; y++) {
        raw.push_back(0);
        for (int x = 0; x < picture.width; x++) {
            const unsigned char* p = &picture.rgba[((size_t)y * picture.width + x) * 4];
            raw.append(reinterpret_cast<const char*>(p), channels);
        }
    }
    return png_file(picture.width, picture.height, 8, rgb ? 2 : 6, raw);
}

std::string datagen_png_gray16(const std::vector<unsigned short>& samples, int width, int height)
{
    // Up filter: the smooth height fields pack several times smaller.
    std::string raw;
    raw.reserve((size_t)height * (1 + (size_t)width * 2));
    std::vector<unsigned char> prior((size_t)width * 2, 0), row((size_t)width * 2);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            unsigned short v = samples[(size_t)y * width + x];
            row[(size_t)x * 2] = (unsigned char)(v >> 8);  // PNG samples are big-endian
            row[(size_t)x * 2 + 1] = (unsigned char)v;
        }
        raw.push_back(2);
        for (size_t k = 0; k < row.size(); k++)
            raw.push_back((char)(unsigned char)(row[k] - prior[k]));
        prior.swap(row);
    }
    return png_file(width, height, 16, 0, raw);
}
