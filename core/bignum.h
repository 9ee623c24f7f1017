// Small fixed-size multi-precision arithmetic on little-endian numbers, for
// the public-key header of scrambled files (and the tool that writes them).
#pragma once
#include <cstdint>
#include <string>

const int BN_WORDS = 40;  // 1280 bits: room for the products of 512-bit moduli

struct bignum {
    uint32_t w[BN_WORDS];  // least significant word first
};

// Little-endian bytes in and out (at most BN_WORDS * 4 bytes; missing bytes
// are 0, extra output bytes are 0).
void bn_from_bytes(bignum* x, const unsigned char* bytes, int length);
void bn_to_bytes(const bignum* x, unsigned char* bytes, int length);
// Hexadecimal text, most significant digit first; 0 when it is not one or
// does not fit.
int bn_from_hex(bignum* x, const std::string& hex);

int bn_compare(const bignum* a, const bignum* b);
int bn_is_zero(const bignum* x);
// Significant bytes (0 for zero).
int bn_byte_length(const bignum* x);
void bn_mul(bignum* r, const bignum* a, const bignum* b);  // product must fit

// A modulus with its Barrett reciprocal, computed once by long division.
struct bn_modulus {
    bignum m;
    bignum mu;  // floor(2^(64k) / m), k = words of m
    int k;
};

// 0 when the modulus is zero or too large for the products to fit.
int bn_modulus_init(bn_modulus* mod, const bignum* m);
// x mod m, for x below 2^(64k).
void bn_reduce(const bn_modulus* mod, bignum* r, const bignum* x);
// base^exponent mod m by square-and-multiply; base below 2^(64k).
void bn_mod_exp(const bn_modulus* mod, bignum* r, const bignum* base, const bignum* exponent);
// (a - b) mod m for a, b below m.
void bn_mod_sub(const bn_modulus* mod, bignum* r, const bignum* a, const bignum* b);
