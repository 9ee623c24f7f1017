#include "core/image_png.h"

#include "core/fs_stream.h"
#include "core/image.h"
#include "core/image_mip.h"
#include "core/mem.h"
#include "core/msg.h"

#include <png.h>

#include <cstdlib>
#include <cstring>

// libpng reports errors by longjmp back to the setjmp of the run functions
// below. Nothing between a setjmp and the library calls it guards may own a
// C++ object with a destructor, and every value those functions change lives
// in the job record (not in locals), so the jump skips no clean-up and loses
// no state: the callers release whatever the job holds.

namespace {

// libpng allocates a side chunk (text, colour profile, ...) at its declared
// length before reading it, warning at most; none of its own blocks needs
// more than this (rows, zlib's window, the game's info texts), so a larger
// one fails, which libpng takes as a chunk to skip.
const png_alloc_size_t PNG_ALLOC_BYTES_MAX = 8000000;

png_voidp bounded_malloc(png_structp, png_alloc_size_t size)
{
    return size > PNG_ALLOC_BYTES_MAX ? nullptr : std::malloc(size);
}

void plain_free(png_structp, png_voidp p)
{
    std::free(p);
}

enum png_job_kind { PNG_JOB_PICTURE, PNG_JOB_GRAY16 };

struct png_read_job {
    stream* s;
    int kind;
    png_structp png;
    png_infop info;
    png_infop end_info;
    unsigned char* pixels;  // chain (picture) or samples (grey)
    png_bytep* rows;
    char* text;  // text chunks gathered so far
    size_t text_length;
    int width;
    int height;
    int channels;
    int bit_depth;
};

struct png_write_job {
    stream* s;
    png_structp png;
    png_infop info;
    png_bytep* rows;
    const unsigned char* pixels;
    int width;
    int height;
    int gray16;
};

void read_callback(png_structp png, png_bytep data, png_size_t length)
{
    stream* s = static_cast<stream*>(png_get_io_ptr(png));
    png_size_t got = 0;
    while (got < length) {
        png_size_t want = length - got;
        int n = fs_read(s, data + got, want > (1u << 30) ? (1 << 30) : int(want));
        if (n <= 0)
            png_error(png, "Read Error");
        got += png_size_t(n);
    }
}

void write_callback(png_structp png, png_bytep data, png_size_t length)
{
    stream* s = static_cast<stream*>(png_get_io_ptr(png));
    png_size_t done = 0;
    while (done < length) {
        png_size_t want = length - done;
        int chunk = want > (1u << 30) ? (1 << 30) : int(want);
        if (fs_write(s, data + done, chunk) != chunk)
            png_error(png, "Write Error");
        done += png_size_t(chunk);
    }
}

void flush_callback(png_structp png)
{
    fs_flush(static_cast<stream*>(png_get_io_ptr(png)));
}

void append_text(png_read_job* job, const char* text, size_t length)
{
    char* grown = static_cast<char*>(mem_alloc(int(job->text_length + length + 1)));
    if (job->text_length)
        std::memcpy(grown, job->text, job->text_length);
    std::memcpy(grown + job->text_length, text, length);
    grown[job->text_length + length] = '\0';
    std::free(job->text);
    job->text = grown;
    job->text_length += length;
}

void gather_text(png_read_job* job, png_infop info)
{
    png_textp chunks = nullptr;
    int count = 0;
    png_get_text(job->png, info, &chunks, &count);
    for (int i = 0; i < count; i++)
        if (chunks[i].text)
            append_text(job, chunks[i].text, std::strlen(chunks[i].text));
}

// The whole read between the signature and the end of the file.
int png_read_run(png_read_job* job)
{
    job->png = png_create_read_struct_2(png_get_libpng_ver(nullptr), nullptr, nullptr, nullptr, nullptr, bounded_malloc,
                                        plain_free);
    if (!job->png)
        return 0;
    job->info = png_create_info_struct(job->png);
    job->end_info = png_create_info_struct(job->png);
    if (!job->info || !job->end_info)
        return 0;
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_set_read_fn(job->png, job->s, read_callback);
    png_set_sig_bytes(job->png, 8);
    // A header declaring more than any picture of the game would otherwise
    // have its whole chain allocated before the data is found missing.
    png_set_user_limits(job->png, IMG_MAX_SIDE, IMG_MAX_SIDE);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A mutated file almost never keeps its checksums: the fuzzing build
    // lets the decoder see past them.
    png_set_crc_action(job->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    png_set_option(job->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(job->png, job->info);

    png_uint_32 w = 0, h = 0;
    int depth = 0, colour = 0;
    png_get_IHDR(job->png, job->info, &w, &h, &depth, &colour, nullptr, nullptr, nullptr);
    if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x0fffffff)
        png_error(job->png, "bad size");
    job->width = int(w);
    job->height = int(h);
    job->bit_depth = depth;
    const bool trns = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;

    long long row_bytes;
    if (job->kind == PNG_JOB_PICTURE) {
        job->channels = (colour & PNG_COLOR_MASK_ALPHA) ? 4 : 3;
        if (trns) {
            png_set_tRNS_to_alpha(job->png);
            job->channels = 4;
        }
        int bytes = img_chain_bytes(job->width, job->height, job->channels);
        if (bytes < 0)
            png_error(job->png, "too big");
        job->pixels = static_cast<unsigned char*>(mem_alloc(bytes));
        row_bytes = (long long)job->width * job->channels;
        if (colour == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(job->png);
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(job->png);
        if (depth == 16)
            png_set_strip_16(job->png);
        if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(job->png);
    } else {
        job->channels = 1;
        if ((long long)job->width * job->height > 0x3fffffff)
            png_error(job->png, "too big");
        job->pixels = static_cast<unsigned char*>(mem_alloc(job->width * job->height * 2));
        row_bytes = (long long)job->width * 2;
        if (colour == PNG_COLOR_TYPE_PALETTE)
            png_set_palette_to_rgb(job->png);
        if (colour == PNG_COLOR_TYPE_GRAY && depth < 8)
            png_set_expand_gray_1_2_4_to_8(job->png);
        if (depth == 16)
            png_set_swap(job->png);
        // Expanding a palette also turns its transparency into alpha.
        if ((colour & PNG_COLOR_MASK_ALPHA) || (colour == PNG_COLOR_TYPE_PALETTE && trns))
            png_set_strip_alpha(job->png);
        if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA || colour == PNG_COLOR_TYPE_PALETTE)
            png_set_rgb_to_gray_fixed(job->png, 1, -1, -1);
    }
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    // Whatever the file's combination of colour type, depth and chunks, the
    // rows must come out exactly as wide as the block holds.
    png_size_t out_row = png_get_rowbytes(job->png, job->info);
    if (job->kind == PNG_JOB_PICTURE ? (long long)out_row != row_bytes
                                     : (long long)out_row > row_bytes || png_get_channels(job->png, job->info) != 1)
        png_error(job->png, "unexpected row layout");

    job->rows = static_cast<png_bytep*>(mem_alloc(int(sizeof(png_bytep) * size_t(job->height))));
    for (int i = 0; i < job->height; i++)
        job->rows[i] = job->pixels + (long long)i * row_bytes;
    png_read_image(job->png, job->rows);
    png_read_end(job->png, job->end_info);
    if (job->kind == PNG_JOB_PICTURE) {
        gather_text(job, job->info);
        gather_text(job, job->end_info);
    }
    return 1;
}

// Releases the library structures and the row table; the pixels and text
// too when the read failed.
void png_read_release(png_read_job* job, int ok)
{
    if (job->png)
        png_destroy_read_struct(&job->png, job->info ? &job->info : nullptr, job->end_info ? &job->end_info : nullptr);
    std::free(job->rows);
    job->rows = nullptr;
    if (!ok) {
        std::free(job->pixels);
        std::free(job->text);
        job->pixels = nullptr;
        job->text = nullptr;
    }
}

// Reads the whole file into the job; 0 (nothing held) for anything that is
// not a PNG the job can take.
int read_png_file(const char* path, int kind, png_read_job* job)
{
    stream* s = fs_open(path, "rb");
    if (!s)
        return 0;
    unsigned char sig[8];
    int ok = 0;
    if (fs_read(s, sig, 8) == 8 && png_sig_cmp(sig, 0, 8) == 0) {
        job->s = s;
        job->kind = kind;
        ok = png_read_run(job);
        png_read_release(job, ok);
    }
    fs_close(s);
    return ok;
}

void append_side_file(png_read_job* job, const char* path)
{
    size_t n = std::strlen(path);
    char* side = static_cast<char*>(mem_alloc(int(n + 6)));
    std::memcpy(side, path, n);
    std::memcpy(side + n, ".info", 6);
    stream* s = fs_open(side, "rb");
    std::free(side);
    if (!s)
        return;
    // Appended even when empty, so that a side file alone gives a text.
    append_text(job, "", 0);
    char buffer[4096];
    int got;
    while ((got = fs_read(s, buffer, sizeof buffer)) > 0)
        append_text(job, buffer, size_t(got));
    fs_close(s);
}

void copy_rect(const unsigned char* src, int src_width, int x, int y, unsigned char* dst, int w, int h, int channels)
{
    for (int r = 0; r < h; r++)
        std::memcpy(dst + (long long)r * w * channels, src + ((long long)(y + r) * src_width + x) * channels,
                    size_t(w) * size_t(channels));
}

// Hand-made levels: level 0 on top, the rest under it. A level that falls
// outside the picture (sides that do not halve evenly) is computed from the
// one before instead of copied from beyond the block.
unsigned char* custom_chain(const unsigned char* picture, int width, int height, int h0, int channels, int flags)
{
    unsigned char* chain = static_cast<unsigned char*>(mem_alloc(img_chain_bytes(width, h0, channels)));
    unsigned char* level = chain;
    int w = width, h = h0, x = 0, y = 0;
    bool copying = true;
    unsigned char* previous = nullptr;
    int pw = 0, ph = 0;
    for (;;) {
        if (copying && (x + w > width || y + h > height))
            copying = false;
        if (copying)
            copy_rect(picture, width, x, y, level, w, h, channels);
        else
            img_mip_step(previous, pw, ph, channels, flags);
        if (w == 1 && h == 1)
            break;
        if (y + h < height)
            y += h;
        else
            x += w;
        previous = level;
        pw = w;
        ph = h;
        level += (long long)w * h * channels;
        w = w / 2 > 1 ? w / 2 : 1;
        h = h / 2 > 1 ? h / 2 : 1;
    }
    return chain;
}

int png_write_run(png_write_job* job)
{
    job->png = png_create_write_struct(png_get_libpng_ver(nullptr), nullptr, nullptr, nullptr);
    if (!job->png)
        return 0;
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return 0;
    if (setjmp(png_jmpbuf(job->png)))
        return 0;
    png_set_write_fn(job->png, job->s, write_callback, flush_callback);
    png_set_IHDR(job->png, job->info, png_uint_32(job->width), png_uint_32(job->height), job->gray16 ? 16 : 8,
                 job->gray16 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    long long row_bytes = (long long)job->width * (job->gray16 ? 2 : 3);
    job->rows = static_cast<png_bytep*>(mem_alloc(int(sizeof(png_bytep) * size_t(job->height))));
    for (int i = 0; i < job->height; i++) {
        // libpng copies each row before transforming it, so the caller's
        // pixels are only read.
        int r = job->gray16 ? i : job->height - 1 - i;
        job->rows[i] = const_cast<png_bytep>(job->pixels + r * row_bytes);
    }
    png_set_rows(job->png, job->info, job->rows);
    png_write_png(job->png, job->info, job->gray16 ? PNG_TRANSFORM_SWAP_ENDIAN : PNG_TRANSFORM_IDENTITY, nullptr);
    return 1;
}

int write_png(const char* path, const unsigned char* pixels, int width, int height, int gray16)
{
    if (width <= 0 || height <= 0 || height > 0x0fffffff || (long long)width * height * 3 > 0x7fffffff)
        return 0;
    png_write_job job = {};
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.gray16 = gray16;
    job.s = fs_open(path, "wb");
    if (!job.s)
        return 0;
    int ok = png_write_run(&job);
    if (job.png)
        png_destroy_write_struct(&job.png, job.info ? &job.info : nullptr);
    std::free(job.rows);
    // A write that broke off must not replace the file that was there.
    if (!ok)
        job.s->write_failed = 1;
    return fs_close(job.s) && ok;
}

}  // namespace

int img_read_png(const char* path, unsigned char** pixels, int* width, int* height, int* channels, char** info)
{
    png_read_job job = {};
    if (!read_png_file(path, PNG_JOB_PICTURE, &job))
        return 0;
    append_side_file(&job, path);

    const char* text = job.text ? job.text : "";
    int flags = std::strstr(text, "[mip_max_alpha]") ? IMG_MIP_MAX_ALPHA : 0;
    int w = job.width, h = job.height;
    if (!std::strstr(text, "[mip_custom]")) {
        img_mips(job.pixels, w, h, job.channels, flags);
    } else if ((2LL * h) % 3 != 0) {
        msg_printf("Warning: Invalid height for custom MIP map in '%.950s'", path);
        // The smaller levels get the ordinary chain rather than whatever
        // the block held.
        img_mips(job.pixels, w, h, job.channels, flags);
    } else {
        int h0 = int(2LL * h / 3);
        unsigned char* chain = custom_chain(job.pixels, w, h, h0, job.channels, flags);
        std::free(job.pixels);
        job.pixels = chain;
        h = h0;
    }
    *pixels = job.pixels;
    *width = w;
    *height = h;
    *channels = job.channels;
    *info = job.text;
    return 1;
}

int img_read_png_gray16(const char* path, unsigned short** samples, int* width, int* height)
{
    png_read_job job = {};
    if (!read_png_file(path, PNG_JOB_GRAY16, &job))
        return 0;
    if (job.bit_depth <= 8) {
        // Widened in place from the end of each row, so no sample is
        // overwritten before it is read.
        for (int y = 0; y < job.height; y++) {
            unsigned char* row = job.pixels + (long long)y * job.width * 2;
            unsigned short* out = reinterpret_cast<unsigned short*>(row);
            for (int x = job.width - 1; x >= 0; x--)
                out[x] = (unsigned short)(row[x] * 257);
        }
    }
    *samples = reinterpret_cast<unsigned short*>(job.pixels);
    *width = job.width;
    *height = job.height;
    return 1;
}

int img_write_png_gray16(const char* path, const unsigned short* samples, int width, int height)
{
    return write_png(path, reinterpret_cast<const unsigned char*>(samples), width, height, 1);
}

int img_write_png_rgb(const char* path, const unsigned char* pixels, int width, int height)
{
    return write_png(path, pixels, width, height, 0);
}
