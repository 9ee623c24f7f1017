#include "core/image.h"

#include "core/fs_stream.h"
#include "core/image_mip.h"
#include "core/image_png.h"
#include "core/mem.h"

#include <cstdlib>
#include <cstring>

namespace {

// Comment lines may stand before every number of a header.
void skip_comments(stream* s)
{
    char hash[2];
    while (fs_scanf(s, " %1[#]%*[^\n]", hash) == 1) {
    }
}

// A header number, -1 when none can be read.
int header_number(stream* s)
{
    skip_comments(s);
    int v = -1;
    if (fs_scanf(s, "%d", &v) != 1)
        return -1;
    return v;
}

// Fills the buffer from the stream; what the data does not hold is left as
// fill bytes. The number of bytes read.
long long read_fill(stream* s, unsigned char* buffer, long long length, unsigned char fill)
{
    long long got = 0;
    while (got < length) {
        long long want = length - got;
        int chunk = want > (1 << 30) ? (1 << 30) : int(want);
        int n = fs_read(s, buffer + got, chunk);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < length)
        std::memset(buffer + got, fill, size_t(length - got));
    return got;
}

// A plain-text sample scaled to one byte: a missing one reads as -1, and
// only the low eight bits of the scaled value are kept.
unsigned char plain_sample(int v, int maxval)
{
    return (unsigned char)((long long)v * 255 / maxval);
}

// Bytes taken from the stream so far, a byte peeked at not counted.
long long stream_position(const stream* s)
{
    return (long long)s->consumed - (s->lookahead >= 0 ? 1 : 0);
}

// Whether a picture of that many body bytes can be read from the stream:
// its sides are ones the game can use, and the data could hold it but for
// a short tail. At least min_bytes_per_unit bytes stand for each of units.
bool body_possible(stream* s, int width, int height, long long units, int min_bytes_per_unit)
{
    if (width > IMG_MAX_SIDE || height > IMG_MAX_SIDE)
        return false;
    long long left = fs_remaining(s);
    return left < 0 || units * min_bytes_per_unit <= left + IMG_SHORT_BODY_BYTES;
}

void scale_raw(unsigned char* p, long long n, int maxval)
{
    if (maxval == 255)
        return;
    for (long long i = 0; i < n; i++)
        p[i] = (unsigned char)((unsigned)p[i] * 255u / unsigned(maxval));
}

// Width, height and maxval of a PPM or PGM header; 0 for values a picture
// cannot have. A maxval of 0 would divide by zero, an empty side gives a
// picture with nothing to upload.
int pnm_header(stream* s, int* width, int* height, int* maxval)
{
    *width = header_number(s);
    *height = header_number(s);
    *maxval = header_number(s);
    return *width > 0 && *height > 0 && *maxval > 0;
}

// The samples of a PPM or PGM body in a new block of the given size.
unsigned char* pnm_body(stream* s, bool raw, long long samples, int block_bytes, int maxval)
{
    unsigned char* p = static_cast<unsigned char*>(mem_alloc(block_bytes));
    if (raw) {
        fs_getc(s);
        read_fill(s, p, samples, 0);
        scale_raw(p, samples, maxval);
    } else {
        // A sample that failed without taking a byte leaves the stream as it
        // was, so every later one fails the same way (at the end of the data,
        // or at text that is no number): the rest is filled at once.
        for (long long i = 0; i < samples; i++) {
            long long before = stream_position(s);
            int v = header_number(s);
            p[i] = plain_sample(v, maxval);
            if (v < 0 && stream_position(s) == before) {
                std::memset(p + i, p[i], size_t(samples - i));
                break;
            }
        }
    }
    return p;
}

int predict(int left, int up, int upleft)
{
    int p = left + up - upleft;
    return p < 0 ? 0 : p > 255 ? 255 : p;
}

}  // namespace

int img_read_ppm(const char* magic, stream* s, unsigned char** pixels, int* width, int* height)
{
    bool raw = std::strcmp(magic, "P6") == 0;
    if (!raw && std::strcmp(magic, "P3") != 0)
        return 0;
    int w, h, maxval;
    if (!pnm_header(s, &w, &h, &maxval))
        return 0;
    int bytes = img_chain_bytes(w, h, 3);
    // A plain sample takes at least a digit and the blank after it.
    if (bytes < 0 || !body_possible(s, w, h, (long long)w * h * 3, raw ? 1 : 2))
        return 0;
    unsigned char* p = pnm_body(s, raw, (long long)w * h * 3, bytes, maxval);
    img_mips(p, w, h, 3, 0);
    *pixels = p;
    *width = w;
    *height = h;
    return 1;
}

int img_read_pgm(stream* s, unsigned char** pixels, int* width, int* height)
{
    char magic[16];
    if (fs_scanf(s, "%15s", magic) != 1)
        return 0;
    bool raw = std::strcmp(magic, "P5") == 0;
    if (!raw && std::strcmp(magic, "P2") != 0)
        return 0;
    int w, h, maxval;
    if (!pnm_header(s, &w, &h, &maxval))
        return 0;
    if (img_chain_bytes(w, h, 1) < 0 || !body_possible(s, w, h, (long long)w * h, raw ? 1 : 2))
        return 0;
    unsigned char* p = pnm_body(s, raw, (long long)w * h, w * h, maxval);
    *pixels = p;
    *width = w;
    *height = h;
    return 1;
}

int img_read_predictive(const char* magic, stream* s, unsigned char** pixels, int* width, int* height, int channels)
{
    if (magic[0] != 'Z' || (magic[1] != '6' && magic[1] != '7'))
        return 0;
    if (channels != 3 && channels != 4)
        return 0;
    const int stored = magic[1] == '7' ? 4 : 3;
    int w = header_number(s);
    int h = header_number(s);
    if (w <= 0 || h <= 0)
        return 0;
    int bytes = img_chain_bytes(w, h, channels);
    const int cw = stored > channels ? stored : channels;
    const long long row_bytes = (long long)w * cw;
    const long long scratch = 2 * row_bytes + (long long)w * stored;
    if (bytes < 0 || scratch > 0x7fffffff || !body_possible(s, w, h, (long long)w * h, stored))
        return 0;
    fs_getc(s);

    // Each channel predicts from its own decoded neighbours, so the rows are
    // decoded with every channel the file or the caller has (a Z6 read as
    // RGBA predicts its missing alpha from zeros and keeps 0 throughout).
    unsigned char* rows = static_cast<unsigned char*>(mem_alloc(int(scratch)));
    unsigned char* prev = rows;
    unsigned char* cur = rows + row_bytes;
    unsigned char* in = rows + 2 * row_bytes;
    unsigned char* p = static_cast<unsigned char*>(mem_alloc(bytes));
    for (int y = 0; y < h; y++) {
        // Past the end of the data every byte reads as 255.
        read_fill(s, in, (long long)w * stored, 255);
        for (int x = 0; x < w; x++) {
            for (int c = 0; c < cw; c++) {
                int delta = c < stored ? in[(long long)x * stored + c] : 0;
                int pred;
                if (x == 0 && y == 0)
                    pred = 0;
                else if (y == 0)
                    pred = cur[(long long)(x - 1) * cw + c];
                else if (x == 0)
                    pred = prev[c];
                else
                    pred = predict(cur[(long long)(x - 1) * cw + c], prev[(long long)x * cw + c],
                                   prev[(long long)(x - 1) * cw + c]);
                cur[(long long)x * cw + c] = (unsigned char)(pred + delta);
            }
        }
        unsigned char* out = p + (long long)y * w * channels;
        for (int x = 0; x < w; x++)
            std::memcpy(out + (long long)x * channels, cur + (long long)x * cw, size_t(channels));
        unsigned char* t = prev;
        prev = cur;
        cur = t;
    }
    std::free(rows);
    img_mips(p, w, h, channels, 0);
    *pixels = p;
    *width = w;
    *height = h;
    return 1;
}

int img_read_rgb(stream* s, unsigned char** pixels, int* width, int* height)
{
    char magic[16];
    if (fs_scanf(s, "%15s", magic) != 1)
        return 0;
    if (!std::strcmp(magic, "P3") || !std::strcmp(magic, "P6"))
        return img_read_ppm(magic, s, pixels, width, height);
    if (!std::strcmp(magic, "Z6") || !std::strcmp(magic, "Z7"))
        return img_read_predictive(magic, s, pixels, width, height, 3);
    return 0;
}

int img_read_rgba(const char* path, unsigned char** pixels, int* width, int* height)
{
    unsigned char* p = nullptr;
    int w = 0, h = 0, channels = 0;
    char* info = nullptr;
    if (img_read_png(path, &p, &w, &h, &channels, &info)) {
        std::free(info);
        if (channels == 3) {
            int bytes = img_chain_bytes(w, h, 4);
            if (bytes < 0) {
                std::free(p);
                return 0;
            }
            unsigned char* rgba = static_cast<unsigned char*>(mem_alloc(bytes));
            img_widen_rgba(p, rgba, w, h);
            std::free(p);
            p = rgba;
        }
        *pixels = p;
        *width = w;
        *height = h;
        return 1;
    }
    stream* s = fs_open(path, "rb");
    if (!s)
        return 0;
    char magic[16];
    int ok = 0;
    if (fs_scanf(s, "%15s", magic) == 1 && (!std::strcmp(magic, "Z6") || !std::strcmp(magic, "Z7")))
        ok = img_read_predictive(magic, s, pixels, width, height, 4);
    fs_close(s);
    return ok;
}
