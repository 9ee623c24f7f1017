// AES-256 against FIPS-197's example vector.
#include "core/aes.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Aes, Fips197Aes256Vector)
{
    unsigned char key[32];
    // The key is the byte sequence 00 to 1f, 32 bytes and so 256 bits, made by the loop as each
    // byte equals its index.
    for (int i = 0; i < 32; i++)
        key[i] = static_cast<unsigned char>(i);
    const unsigned char plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                     0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    const unsigned char cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf,
                                      0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};
    aes_ctx ctx;
    aes_init(&ctx, key);
    unsigned char block[16];
    std::memcpy(block, plain, 16);
    aes_encrypt_block(&ctx, block);
    EXPECT_EQ(0, std::memcmp(block, cipher, 16));
    // The same context decrypts what it has just encrypted, in place, so one aes_init must prepare
    // both directions.
    aes_decrypt_block(&ctx, block);
    EXPECT_EQ(0, std::memcmp(block, plain, 16));
    // The context is reusable block after block.
    std::memcpy(block, cipher, 16);
    aes_decrypt_block(&ctx, block);
    EXPECT_EQ(0, std::memcmp(block, plain, 16));

    aes_clear(&ctx);
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
    // Looking at the raw bytes covers the whole struct, any padding included, so key material left
    // in it anywhere fails the test. The assertion ends the test at the first nonzero byte.
    for (size_t i = 0; i < sizeof ctx; i++)
        ASSERT_EQ(raw[i], 0) << i;
}
