// RIPEMD-160 against its authors' published test vectors.
#include "core/rmd160.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string hex_of(const unsigned char* d)
{
    std::string out;
    // Two digits and the terminator. The width in %02x keeps a leading zero, without which the
    // text would be shorter than 40 characters.
    char two[3];
    for (int i = 0; i < 20; i++) {
        std::snprintf(two, sizeof two, "%02x", d[i]);
        out += two;
    }
    return out;
}

std::string digest_whole(const std::string& text)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, text.data(), static_cast<int>(text.size()));
    rmd160_final(&ctx);
    return hex_of(ctx.digest);
}

// One byte per call makes the context gather each block in its buffer, where a whole message can
// be taken in larger pieces.
std::string digest_bytewise(const std::string& text)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    for (char c : text)
        rmd160_update(&ctx, &c, 1);
    rmd160_final(&ctx);
    return hex_of(ctx.digest);
}

}  // namespace

TEST(Rmd160, AuthorsVectors)
{
    struct vector_case {
        std::string text;
        const char* digest;
    };
    // The empty text is hashed from padding alone. The 56-letter text leaves no room for the
    // length in its first block, and the 80 digits fill one block and start another.
    const vector_case cases[] = {
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"a", "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"message digest", "5d0689ef49d2fae572b881b123a85ffa21595f36"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "b0e20b6e3116640286ed3a87a5713079b21f5189"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    };
    for (const vector_case& c : cases) {
        EXPECT_EQ(digest_whole(c.text), c.digest) << "\"" << c.text << "\"";
        EXPECT_EQ(digest_bytewise(c.text), c.digest) << "\"" << c.text << "\" byte by byte";
    }
}

TEST(Rmd160, MillionA)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    // A chunk is 15 blocks of 64 bytes and 40 bytes more, so calls begin at changing places within
    // a block.
    std::string chunk(1000, 'a');
    for (int i = 0; i < 1000; i++)
        rmd160_update(&ctx, chunk.data(), 1000);
    rmd160_final(&ctx);
    EXPECT_EQ(hex_of(ctx.digest), "52783243c1697bdbe16d37f97f68f08325dc1528");
}

// Around the padding boundaries the split of the input must not matter.
TEST(Rmd160, PaddingBoundariesSplitAnyWay)
{
    // Padding takes one marker byte and eight bytes of length. So 55 bytes still fit one block of
    // 64, while 56 need a second; 119 and 120 are the same edge one block later.
    for (int len : {55, 56, 57, 63, 64, 65, 119, 120, 128}) {
        std::string text;
        for (int i = 0; i < len; i++)
            text += static_cast<char>('a' + i % 26);
        std::string whole = digest_whole(text);
        EXPECT_EQ(digest_bytewise(text), whole) << len;
        rmd160_ctx ctx;
        rmd160_init(&ctx);
        // For 64 bytes this is 21 and then 43: the second call must first complete the block begun
        // by the first.
        rmd160_update(&ctx, text.data(), len / 3);
        rmd160_update(&ctx, text.data() + len / 3, len - len / 3);
        rmd160_final(&ctx);
        EXPECT_EQ(hex_of(ctx.digest), whole) << len;
    }
}

TEST(Rmd160, HexComparisonIgnoresCase)
{
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    rmd160_update(&ctx, "abc", 3);
    rmd160_final(&ctx);
    EXPECT_EQ(rmd160_hex_equals("8eb208f7e05d987a9b044a8e98c6b087f15a0bfc", ctx.digest), 1);
    EXPECT_EQ(rmd160_hex_equals("8EB208F7E05D987A9B044A8E98C6B087F15A0BFC", ctx.digest), 1);
    // Only the last digit differs, so the comparison has to run to the end. An empty text counts
    // as unequal, not as a match of nothing.
    EXPECT_EQ(rmd160_hex_equals("8eb208f7e05d987a9b044a8e98c6b087f15a0bfd", ctx.digest), 0);
    EXPECT_EQ(rmd160_hex_equals("", ctx.digest), 0);
}
