/*
 * Computes RIPEMD-160 digests and compares them with hexadecimal text. A context is initialised,
 * fed by any number of updates and closed once by the final step. Updates gather bytes into
 * 64-byte blocks, and every full block is mixed into the five chain words, from which the digest
 * is written at the end. A context must be initialised again before it hashes another message.
 */
#include "core/rmd160.h"

namespace {

// The count must be 1 to 31, since a shift by 32 is undefined; the callers use 5 to 15.
inline uint32_t rol(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

// One mixing function for each group of 16 steps. The right line passes 79 - j and so goes through
// the five in reverse order.
inline uint32_t f(int j, uint32_t x, uint32_t y, uint32_t z)
{
    switch (j / 16) {
    case 0: return x ^ y ^ z;
    case 1: return (x & y) | (~x & z);
    case 2: return (x | ~y) ^ z;
    case 3: return (x & z) | (y & ~z);
    default: return x ^ (y | ~z);
    }
}

const uint32_t K_LEFT[5] = {0x00000000u, 0x5a827999u, 0x6ed9eba1u, 0x8f1bbcdcu, 0xa953fd4eu};
const uint32_t K_RIGHT[5] = {0x50a28be6u, 0x5c4dd124u, 0x6d703ef3u, 0x7a6d76e9u, 0x00000000u};

// Which message word each step takes; within a group of 16 steps each word occurs once. The shift
// tables below are indexed by the same step.
const int R_LEFT[80] = {0,  1, 2,  3, 4,  5,  6, 7,  8, 9,  10, 11, 12, 13, 14, 15, 7,  4,  13, 1,
                        10, 6, 15, 3, 12, 0,  9, 5,  2, 14, 11, 8,  3,  10, 14, 4,  9,  15, 8,  1,
                        2,  7, 0,  6, 13, 11, 5, 12, 1, 9,  11, 10, 0,  8,  12, 4,  13, 3,  7,  15,
                        14, 5, 6,  2, 4,  0,  5, 9,  7, 12, 2,  10, 14, 1,  3,  8,  11, 6,  15, 13};
const int R_RIGHT[80] = {5,  14, 7,  0,  9,  2,  11, 4,  13, 6, 15, 8, 1,  10, 3,  12, 6, 11, 3, 7,
                         0,  13, 5,  10, 14, 15, 8,  12, 4,  9, 1,  2, 15, 5,  1,  3,  7, 14, 6, 9,
                         11, 8,  12, 2,  10, 0,  4,  13, 8,  6, 4,  1, 3,  11, 15, 0,  5, 12, 2, 13,
                         9,  7,  10, 14, 12, 15, 10, 4,  1,  5, 8,  7, 6,  2,  13, 14, 0, 3,  9, 11};
const int S_LEFT[80] = {11, 14, 15, 12, 5, 8,  7,  9,  11, 13, 14, 15, 6,  7,  9,  8,  7,  6,  8,  13,
                        11, 9,  7,  15, 7, 12, 15, 9,  11, 7,  13, 12, 11, 13, 6,  7,  14, 9,  13, 15,
                        14, 8,  13, 6,  5, 12, 7,  5,  11, 12, 14, 15, 14, 15, 9,  8,  9,  14, 5,  6,
                        8,  6,  5,  12, 9, 15, 5,  11, 6,  8,  13, 12, 5,  12, 13, 14, 11, 8,  5,  6};
const int S_RIGHT[80] = {8,  9,  9,  11, 13, 15, 15, 5, 7,  7,  8,  11, 14, 14, 12, 6,  9,  13, 15, 7,
                         12, 8,  9,  11, 7,  7,  12, 7, 6,  15, 13, 11, 9,  7,  15, 11, 8,  6,  6,  14,
                         12, 13, 5,  14, 13, 13, 7,  5, 15, 5,  8,  11, 14, 14, 6,  14, 6,  9,  12, 9,
                         12, 5,  15, 8,  8,  5,  12, 9, 12, 5,  14, 6,  8,  13, 6,  5,  15, 13, 11, 11};

// Words are assembled low byte first, whatever the machine's own order: bytes 01 02 03 04 give
// 0x04030201.
void compress_block(rmd160_ctx* ctx, const unsigned char* block)
{
    uint32_t words[16];
    for (int i = 0; i < 16; i++)
        words[i] = static_cast<uint32_t>(block[4 * i]) | static_cast<uint32_t>(block[4 * i + 1]) << 8 |
                   static_cast<uint32_t>(block[4 * i + 2]) << 16 | static_cast<uint32_t>(block[4 * i + 3]) << 24;
    rmd160_transform(ctx, words);
}

}  // namespace

void rmd160_init(rmd160_ctx* ctx)
{
    ctx->chain[0] = 0x67452301u;
    ctx->chain[1] = 0xefcdab89u;
    ctx->chain[2] = 0x98badcfeu;
    ctx->chain[3] = 0x10325476u;
    ctx->chain[4] = 0xc3d2e1f0u;
    for (auto& b : ctx->digest)
        b = 0;
    ctx->count_low = 0;
    ctx->count_high = 0;
    ctx->fill = 0;
}

void rmd160_transform(rmd160_ctx* ctx, const uint32_t x[16])
{
    // Both lines start from the same chain values and run independently until they are combined at
    // the end.
    uint32_t al = ctx->chain[0], bl = ctx->chain[1], cl = ctx->chain[2], dl = ctx->chain[3], el = ctx->chain[4];
    uint32_t ar = al, br = bl, cr = cl, dr = dl, er = el;
    for (int j = 0; j < 80; j++) {
        // The new value is computed before the shifting down begins, and the assignments run from
        // the oldest variable on, so that each is read before it is overwritten.
        uint32_t t = rol(al + f(j, bl, cl, dl) + x[R_LEFT[j]] + K_LEFT[j / 16], S_LEFT[j]) + el;
        al = el;
        el = dl;
        dl = rol(cl, 10);
        cl = bl;
        bl = t;
        t = rol(ar + f(79 - j, br, cr, dr) + x[R_RIGHT[j]] + K_RIGHT[j / 16], S_RIGHT[j]) + er;
        ar = er;
        er = dr;
        dr = rol(cr, 10);
        cr = br;
        br = t;
    }
    // Each new chain word adds one word of each line to a neighbouring old one. The first result
    // waits in t because the old chain[0] is still needed for chain[4].
    uint32_t t = ctx->chain[1] + cl + dr;
    ctx->chain[1] = ctx->chain[2] + dl + er;
    ctx->chain[2] = ctx->chain[3] + el + ar;
    ctx->chain[3] = ctx->chain[4] + al + br;
    ctx->chain[4] = ctx->chain[0] + bl + cr;
    ctx->chain[0] = t;
}

void rmd160_update(rmd160_ctx* ctx, const void* bytes, int length)
{
    if (length <= 0)
        return;
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < length; i++) {
        ctx->block[ctx->fill++] = p[i];
        // Full blocks are processed at once, so between calls fill stays within 0 to 63 and the
        // final step has room for its marker byte.
        if (ctx->fill == 64) {
            compress_block(ctx, ctx->block);
            ctx->fill = 0;
        }
    }
    uint32_t before = ctx->count_low;
    ctx->count_low += static_cast<uint32_t>(length);
    // A sum smaller than before has wrapped: 0xfffffff0 + 0x20 leaves 0x10 and carries 1.
    if (ctx->count_low < before)
        ctx->count_high++;
}

void rmd160_final(rmd160_ctx* ctx)
{
    uint32_t bits_low = ctx->count_low << 3;
    // Bytes become bits by a 64-bit shift: the top three bits of the low word move into the high
    // one, so 0x20000000 bytes give low 0 and high 1.
    uint32_t bits_high = (ctx->count_high << 3) | (ctx->count_low >> 29);
    ctx->block[ctx->fill++] = 0x80;
    // The length takes the last 8 bytes. A 55-byte message reaches exactly 56 with its marker and
    // fits one block; a 56-byte one needs a second.
    if (ctx->fill > 56) {
        while (ctx->fill < 64)
            ctx->block[ctx->fill++] = 0;
        compress_block(ctx, ctx->block);
        ctx->fill = 0;
    }
    while (ctx->fill < 56)
        ctx->block[ctx->fill++] = 0;
    // The length is stored low word first, each word low byte first.
    for (int i = 0; i < 4; i++) {
        ctx->block[56 + i] = static_cast<unsigned char>(bits_low >> (8 * i));
        ctx->block[60 + i] = static_cast<unsigned char>(bits_high >> (8 * i));
    }
    compress_block(ctx, ctx->block);
    ctx->fill = 0;
    for (int i = 0; i < 5; i++)
        for (int b = 0; b < 4; b++)
            ctx->digest[4 * i + b] = static_cast<unsigned char>(ctx->chain[i] >> (8 * b));
}

namespace {
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

// Accepts either letter case and ignores text after the 40th digit. A shorter string fails at its
// terminator, which is no digit, so nothing beyond it is read.
int rmd160_hex_equals(const char* hex, const unsigned char digest[20])
{
    for (int i = 0; i < 20; i++) {
        int hi = hex_digit(hex[2 * i]);
        if (hi < 0)
            return 0;
        int lo = hex_digit(hex[2 * i + 1]);
        if (lo < 0 || hi * 16 + lo != digest[i])
            return 0;
    }
    return 1;
}
