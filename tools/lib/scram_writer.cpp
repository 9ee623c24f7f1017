/*
 * Turns a byte string into a scrambled file or a gzip file, both built fully in memory. For a
 * scrambled file, RMD-160 digests of the plain bytes fill a header. Its first 32 bytes, mixed with
 * the key's mask, give the AES key for the body, and the header itself is enciphered with the
 * public exponent. The header must be complete before the body key is taken from it and before it
 * becomes a number. The gzip side wraps a raw deflate stream in a hand-written header and trailer.
 */
#include "tools/lib/scram_writer.h"

#include "core/aes.h"
#include "core/bignum.h"
#include "core/rmd160.h"
#include "core/scram.h"

#include <zlib.h>

#include <cstring>

namespace {

// The prefix makes separate digests of the same bytes, so "key-a" and "key-b" give unrelated
// header parts.
void digest_of(const std::string& prefix, const std::string& bytes, unsigned char out[20])
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, prefix.data(), static_cast<int>(prefix.size()));
    // Long inputs in pieces: the update takes an int length.
    for (size_t at = 0; at < bytes.size(); at += 1 << 20) {
        size_t n = bytes.size() - at < (1u << 20) ? bytes.size() - at : (1u << 20);
        rmd160_update(&ctx, bytes.data() + at, static_cast<int>(n));
    }
    rmd160_final(&ctx);
    std::memcpy(out, ctx.digest, 20);
}

// Lowest byte first: 0x01020304 is stored as 04 03 02 01.
void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

// Every false return comes before *out is assigned, so a failure leaves the caller's string as it
// was.
bool scram_encode(const std::string& plain, const scram_key& key, std::string* out)
{
    if (bn_is_zero(&key.n) || bn_is_zero(&key.e) || plain.size() > 0x7fffffffu)
        return false;
    unsigned char header[SCRAM_HEADER_BYTES] = {};
    unsigned char d[20];
    digest_of("key-a", plain, d);
    std::memcpy(header, d, 20);
    digest_of("key-b", plain, d);
    // 20 bytes of the first digest and 12 of the second make up the 32 that the body key needs.
    std::memcpy(header + 20, d, 12);
    put32(header + SCRAM_LENGTH_AT, static_cast<uint32_t>(plain.size()));
    std::memcpy(header + SCRAM_TAG_AT, key.tag, SCRAM_TAG_BYTES);
    digest_of("fill", plain, d);
    std::memcpy(header + SCRAM_TAG_AT + SCRAM_TAG_BYTES, d, 20);
    header[63] = 0;

    unsigned char body_key[32];
    for (int i = 0; i < 32; i++)
        body_key[i] = header[i] ^ key.mask[i];

    bn_modulus mod;
    if (!bn_modulus_init(&mod, &key.n))
        return false;
    bignum m, c;
    bn_from_bytes(&m, header, SCRAM_HEADER_BYTES);
    // Modular arithmetic can only give back numbers below n, so a header that is not smaller could
    // not be recovered.
    if (bn_compare(&m, &key.n) >= 0)
        return false;
    bn_mod_exp(&mod, &c, &m, &key.e);
    unsigned char enciphered[SCRAM_HEADER_BYTES];
    bn_to_bytes(&c, enciphered, SCRAM_HEADER_BYTES);

    std::string result(reinterpret_cast<const char*>(enciphered), SCRAM_HEADER_BYTES);
    aes_ctx aes;
    aes_init(&aes, body_key);
    for (size_t at = 0; at < plain.size(); at += 16) {
        // A short last block is padded with zeros, and the length in the header tells where the
        // real bytes end: 17 bytes of input give 32 bytes of body.
        unsigned char block[16] = {};
        size_t n = plain.size() - at < 16 ? plain.size() - at : 16;
        std::memcpy(block, plain.data() + at, n);
        // The block's offset goes into its first four bytes before enciphering, so equal plain
        // blocks at different places come out different.
        uint32_t offset = static_cast<uint32_t>(at);
        for (int i = 0; i < 4; i++)
            block[i] ^= static_cast<unsigned char>(offset >> (8 * i));
        aes_encrypt_block(&aes, block);
        result.append(reinterpret_cast<const char*>(block), 16);
    }
    aes_clear(&aes);
    *out = result;
    return true;
}

std::string gzip_encode(const std::string& bytes)
{
    z_stream z{};
    // Negative window bits ask zlib for bare deflate data, which is why the header and the trailer
    // are added here.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03", 10);  // no name, no time, Unix
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    unsigned char chunk[16384];
    int r;
    do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        r = deflate(&z, Z_FINISH);
        out.append(reinterpret_cast<const char*>(chunk), sizeof chunk - z.avail_out);
    } while (r == Z_OK);
    deflateEnd(&z);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
    unsigned char trailer[8];
    put32(trailer, static_cast<uint32_t>(crc));
    put32(trailer + 4, static_cast<uint32_t>(bytes.size()));
    out.append(reinterpret_cast<const char*>(trailer), 8);
    return out;
}
