// RIPEMD-160 digests: track digests, data-file checks, the base archive check
// and the race protocol's password proof.
#pragma once
#include <cstdint>

struct rmd160_ctx {
    uint32_t chain[5];
    unsigned char digest[20];  // written by rmd160_final, standard byte order
    uint32_t count_low;        // bytes hashed, modulo 2^32
    uint32_t count_high;       // times count_low wrapped
    unsigned char block[64];
    int fill;  // bytes waiting in block, 0..63
};

void rmd160_init(rmd160_ctx* ctx);
void rmd160_update(rmd160_ctx* ctx, const void* bytes, int length);
void rmd160_final(rmd160_ctx* ctx);

// The compression function on one block of 16 words.
void rmd160_transform(rmd160_ctx* ctx, const uint32_t words[16]);

// 1 when the first 40 hexadecimal digits (either case) spell the digest.
int rmd160_hex_equals(const char* hex, const unsigned char digest[20]);
