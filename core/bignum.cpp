/*
 * Does modular arithmetic on fixed arrays of 32-bit words, lowest word first. bn_modulus_init must
 * succeed before the modular routines are used, because bn_reduce replaces division by
 * multiplications with the reciprocal stored there. bn_mod_exp chains bn_mul and bn_reduce for
 * each exponent bit, and bn_mod_sub relies on operands that are already reduced. No state is kept
 * between calls outside the caller's own records.
 */
#include "core/bignum.h"

#include <cstring>

namespace {

int used_words(const bignum* x)
{
    int n = BN_WORDS;
    while (n > 0 && x->w[n - 1] == 0)
        n--;
    return n;
}

// r = a - b, assuming a >= b; returns the borrow.
uint32_t sub_words(bignum* r, const bignum* a, const bignum* b)
{
    uint64_t borrow = 0;
    for (int i = 0; i < BN_WORDS; i++) {
        // A negative difference wraps to near 2^64, so bit 63 is the borrow: 0 - 1 sets it, while
        // the largest plain result, 2^32 - 1, leaves it clear.
        uint64_t d = static_cast<uint64_t>(a->w[i]) - b->w[i] - borrow;
        r->w[i] = static_cast<uint32_t>(d);
        borrow = (d >> 63) & 1;
    }
    return static_cast<uint32_t>(borrow);
}

void add_words(bignum* r, const bignum* a, const bignum* b)
{
    uint64_t carry = 0;
    for (int i = 0; i < BN_WORDS; i++) {
        uint64_t s = static_cast<uint64_t>(a->w[i]) + b->w[i] + carry;
        r->w[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
}

void shift_words_right(bignum* r, const bignum* x, int words)
{
    // Built in a temporary so that r may be x, as bn_reduce needs.
    bignum t{};
    for (int i = words; i < BN_WORDS; i++)
        t.w[i - words] = x->w[i];
    *r = t;
}

void keep_low_words(bignum* x, int words)
{
    for (int i = words; i < BN_WORDS; i++)
        x->w[i] = 0;
}

int bit_length(const bignum* x)
{
    int n = used_words(x);
    if (n == 0)
        return 0;
    // The top used word is not 0, so the loop stops at its highest set bit. With w[1] = 5 as the
    // top word, n is 2 and bits ends at 3, giving 35.
    int bits = 32;
    while (!(x->w[n - 1] >> (bits - 1)))
        bits--;
    return (n - 1) * 32 + bits;
}

bool test_bit(const bignum* x, int bit)
{
    return (x->w[bit / 32] >> (bit % 32)) & 1;
}

void shift_left_one(bignum* x)
{
    // Runs from the top down so that each word still finds the old top bit of the word below it.
    for (int i = BN_WORDS - 1; i > 0; i--)
        x->w[i] = (x->w[i] << 1) | (x->w[i - 1] >> 31);
    x->w[0] <<= 1;
}

}  // namespace

void bn_from_bytes(bignum* x, const unsigned char* bytes, int length)
{
    std::memset(x, 0, sizeof *x);
    for (int i = 0; i < length && i < BN_WORDS * 4; i++)
        x->w[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
}

void bn_to_bytes(const bignum* x, unsigned char* bytes, int length)
{
    for (int i = 0; i < length; i++)
        bytes[i] = i < BN_WORDS * 4 ? static_cast<unsigned char>(x->w[i / 4] >> (8 * (i % 4))) : 0;
}

int bn_from_hex(bignum* x, const std::string& hex)
{
    std::memset(x, 0, sizeof *x);
    if (hex.empty() || hex.size() > static_cast<size_t>(BN_WORDS * 8))
        return 0;
    int nibble = 0;
    // Starts at the last digit: "1f" puts f in bits 0 to 3 and 1 in bits 4 to 7. A bad digit
    // returns 0 with x partly filled.
    for (size_t i = hex.size(); i-- > 0; nibble++) {
        char c = hex[i];
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0)
            return 0;
        x->w[nibble / 8] |= static_cast<uint32_t>(v) << (4 * (nibble % 8));
    }
    return 1;
}

int bn_compare(const bignum* a, const bignum* b)
{
    for (int i = BN_WORDS - 1; i >= 0; i--)
        if (a->w[i] != b->w[i])
            return a->w[i] < b->w[i] ? -1 : 1;
    return 0;
}

int bn_is_zero(const bignum* x)
{
    return used_words(x) == 0;
}

int bn_byte_length(const bignum* x)
{
    return (bit_length(x) + 7) / 8;
}

void bn_mul(bignum* r, const bignum* a, const bignum* b)
{
    // The product is gathered apart from r, so r may be a or b; words beyond BN_WORDS are dropped
    // at the end.
    uint32_t t[2 * BN_WORDS] = {};
    int na = used_words(a), nb = used_words(b);
    for (int i = 0; i < na; i++) {
        uint64_t carry = 0;
        for (int j = 0; j < nb; j++) {
            // Cannot overflow: (2^32 - 1)^2 plus two more values of 2^32 - 1 is exactly 2^64 - 1.
            uint64_t cur = static_cast<uint64_t>(a->w[i]) * b->w[j] + t[i + j] + carry;
            t[i + j] = static_cast<uint32_t>(cur);
            carry = cur >> 32;
        }
        t[i + nb] = static_cast<uint32_t>(carry);
    }
    for (int i = 0; i < BN_WORDS; i++)
        r->w[i] = t[i];
}

int bn_modulus_init(bn_modulus* mod, const bignum* m)
{
    // Clearing first leaves k at 0 on failure; it also means m must not lie inside mod.
    std::memset(mod, 0, sizeof *mod);
    int k = used_words(m);
    // Barrett needs x < b^2k, the reciprocal of k + 1 words and a product of
    // 2k + 2 words.
    if (k == 0 || 2 * k + 2 > BN_WORDS)
        return 0;
    mod->m = *m;
    mod->k = k;
    // Long division of 2^(64k) by m, one bit at a time: it runs once per key.
    bignum rem{};
    bignum quo{};
    int top = 64 * k;
    // The dividend has a single set bit, brought in by the first step; the other 64k steps bring
    // in zeros. After each step rem is below m again.
    for (int bit = top; bit >= 0; bit--) {
        shift_left_one(&rem);
        if (bit == top)
            rem.w[0] |= 1;
        shift_left_one(&quo);
        if (bn_compare(&rem, m) >= 0) {
            sub_words(&rem, &rem, m);
            quo.w[0] |= 1;
        }
    }
    mod->mu = quo;
    return 1;
}

// The quotient estimate q only ever rounds down, so x - q * m is not negative and the last loop
// has just a few m to take off. That difference fits k + 1 words, which is why both sides can be
// cut to that length first. r is written last and may be x.
void bn_reduce(const bn_modulus* mod, bignum* r, const bignum* x)
{
    int k = mod->k;
    bignum q;
    shift_words_right(&q, x, k - 1);
    bn_mul(&q, &q, &mod->mu);
    shift_words_right(&q, &q, k + 1);
    bignum r1 = *x;
    keep_low_words(&r1, k + 1);
    bignum r2;
    bn_mul(&r2, &q, &mod->m);
    keep_low_words(&r2, k + 1);
    bignum t;
    if (sub_words(&t, &r1, &r2)) {
        // Negative: add b^(k+1), which the truncation above dropped.
        keep_low_words(&t, k + 1);
    }
    while (bn_compare(&t, &mod->m) >= 0)
        sub_words(&t, &t, &mod->m);
    *r = t;
}

void bn_mod_exp(const bn_modulus* mod, bignum* r, const bignum* base, const bignum* exponent)
{
    bignum b;
    bn_reduce(mod, &b, base);
    bignum acc{};
    acc.w[0] = 1;
    // Modulo 1 the result must be 0 even for exponent 0, where the loop never runs a reduction.
    if (mod->k == 1 && mod->m.w[0] == 1)
        acc.w[0] = 0;
    // Takes the exponent from its top bit down: for 5, binary 101, acc becomes b, then b^2, then
    // b^4 * b = b^5.
    for (int bit = bit_length(exponent) - 1; bit >= 0; bit--) {
        bignum sq;
        bn_mul(&sq, &acc, &acc);
        bn_reduce(mod, &acc, &sq);
        if (test_bit(exponent, bit)) {
            bignum prod;
            bn_mul(&prod, &acc, &b);
            bn_reduce(mod, &acc, &prod);
        }
    }
    *r = acc;
}

void bn_mod_sub(const bn_modulus* mod, bignum* r, const bignum* a, const bignum* b)
{
    if (bn_compare(a, b) >= 0) {
        sub_words(r, a, b);
    } else {
        bignum t;
        // Adding m first keeps the result from going negative: with m = 7, a = 2 and b = 5 it is 2
        // + 7 - 5 = 4.
        add_words(&t, a, &mod->m);
        sub_words(r, &t, b);
    }
}
