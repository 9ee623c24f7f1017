// The stream's own scanf: literals, conversions, widths, the lookahead left
// behind and the bounds on stored text.
#include "core/fs_stream.h"
#include "fs_test_env.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Runs fs_scanf and its helpers over short texts, each written to a file and opened as a real
// stream. The fixture owns the one current stream: on() closes the previous one, rewrites the file
// and returns the new stream, and TearDown closes the last. Tests therefore use s after a call to
// see which byte was left behind, and must not close it themselves. Results are the number of
// values stored, 0 for a failed first conversion, and -1 for exhausted input or a literal that
// does not match.
class ScanfTest : public ::testing::Test {
protected:
    std::string dir;
    stream* s = nullptr;
    void SetUp() override { dir = fs_fresh_folders("scanf").data; }
    void TearDown() override
    {
        if (s)
            fs_close(s);
    }
    stream* on(const std::string& text)
    {
        // Closed before the file is rewritten, since all inputs share one path. A pointer from an
        // earlier call is invalid from here on.
        if (s)
            fs_close(s);
        fs_put(dir + "input", text);
        s = fs_open((dir + "input").c_str(), "rb");
        return s;
    }
};

}  // namespace

TEST_F(ScanfTest, Integers)
{
    int a = 0, b = 0;
    // The result is -1 although the first number has already been stored, so a caller cannot take
    // -1 to mean that nothing was written.
    EXPECT_EQ(fs_scanf(on("1 2"), "%d,%d", &a, &b), -1) << "the comma does not match";
    EXPECT_EQ(a, 1);
    EXPECT_EQ(fs_scanf(on("1,2"), "%d,%d", &a, &b), 2);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(fs_scanf(on(""), "%d", &a), -1);
    EXPECT_EQ(fs_scanf(on("x"), "%d", &a), 0);
    EXPECT_EQ(fs_getc(s), 'x') << "the x stays for the next read";

    struct int_case {
        const char* input;
        const char* format;
        int result;
        int value;
        int next;  // the byte left behind, -1 at the end
    };
    // %i takes the base from the prefix, so 017 is 15, while %x accepts no 0x and stops after the
    // 0. For "0xg" the x is already consumed when the g fails, and with one byte of lookahead only
    // the g stays. 4294967297 is 2^32 + 1 and wraps to 1.
    const int_case cases[] = {
        {"0x1A", "%i", 1, 26, -1}, {"0x1A", "%x", 1, 0, 'x'},      {"017", "%i", 1, 15, -1},
        {"0", "%i", 1, 0, -1},     {"0xg", "%i", 0, 0, 'g'},       {"  -42;", "%d", 1, -42, ';'},
        {"+7", "%d", 1, 7, -1},    {"12345", "%3d", 1, 123, '4'},  {"ff", "%X", 1, 255, -1},
        {"777", "%o", 1, 511, -1}, {"4294967297", "%d", 1, 1, -1},  // 32 bits, wrapping
        {"-", "%d", 0, 0, -1},
    };
    for (const int_case& c : cases) {
        int v = 0;
        EXPECT_EQ(fs_scanf(on(c.input), c.format, &v), c.result) << c.input << " " << c.format;
        EXPECT_EQ(v, c.value) << c.input << " " << c.format;
        EXPECT_EQ(fs_getc(s), c.next) << c.input << " " << c.format;
    }

    short h = 0;
    long l = 0;
    long long ll = 0;
    EXPECT_EQ(fs_scanf(on("70000 -5 9"), "%hd %ld %lld", &h, &l, &ll), 3);
    // 70000 - 65536 = 4464 where short has 16 bits.
    EXPECT_EQ(h, static_cast<short>(70000));
    EXPECT_EQ(l, -5);
    EXPECT_EQ(ll, 9);
    EXPECT_EQ(fs_scanf(on("5 6"), "%*d %d", &a), 1);
    EXPECT_EQ(a, 6);
    EXPECT_EQ(fs_scanf(on("7"), "%u", &a), 0) << "conversions outside the set end the call";
}

TEST_F(ScanfTest, Reals)
{
    struct real_case {
        const char* input;
        int result;
        double value;
    };
    // More lenient than strtod in places: a lone "." reads as 0 and "1e" as 1. It is stricter in
    // others, as "inf" and values beyond double store nothing.
    const real_case cases[] = {
        {"1.5e3", 1, 1500.0}, {".", 1, 0.0},       {"-2.25", 1, -2.25}, {"1e", 1, 1.0},
        {"3E-2", 1, 0.03},    {"0.1", 1, 0.1},     {"abc", 0, 0.0},     {"1e400", 0, 0.0},
        {"inf", 0, 0.0},      {"12.5.5", 1, 12.5}, {"", -1, 0.0},
    };
    for (const real_case& c : cases) {
        double d = 0;
        EXPECT_EQ(fs_scanf(on(c.input), "%lf", &d), c.result) << c.input;
        EXPECT_NEAR(d, c.value, 1e-12) << c.input;
    }
    float f = 0;
    EXPECT_EQ(fs_scanf(on("1e39"), "%f", &f), 0) << "too large for a float";
    EXPECT_EQ(fs_scanf(on("0.5"), "%f", &f), 1);
    EXPECT_EQ(f, 0.5f);
    long double ld = 0;
    // Needs a long double with a wider exponent range than double, as on x86-64 Linux.
    EXPECT_EQ(fs_scanf(on("1e400"), "%Lf", &ld), 1);
    EXPECT_TRUE(std::isfinite(ld));
}

TEST_F(ScanfTest, TextSetsAndCounts)
{
    char word[8] = {}, rest[32] = {};
    EXPECT_EQ(fs_scanf(on("  hello world"), "%7s %31[^\n]", word, rest), 2);
    EXPECT_STREQ(word, "hello");
    EXPECT_STREQ(rest, "world");
    EXPECT_EQ(fs_scanf(on("abcdefghij"), "%7s", word), 1);
    EXPECT_STREQ(word, "abcdefg");
    EXPECT_EQ(fs_getc(s), 'h');

    // Without a width a stored text could run past any buffer: not read.
    char big[64] = "untouched";
    EXPECT_EQ(fs_scanf(on("abc"), "%s", big), 0);
    EXPECT_STREQ(big, "untouched");
    EXPECT_EQ(fs_scanf(on("abc"), "%[a-z]", big), 0);

    int n = -1;
    // A suppressed set needs no width, as nothing is stored. %n reports the 3 bytes consumed
    // without adding to the result.
    EXPECT_EQ(fs_scanf(on("abc\n"), "%*[^\n]%n", &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(fs_getc(s), '\n');

    char set[8] = {};
    // A ] placed first and a - placed last are ordinary members, so the set is ], a and -, and
    // reading stops at x.
    EXPECT_EQ(fs_scanf(on("]-a-x"), "%7[]a-]", set), 1);
    EXPECT_STREQ(set, "]-a-");
    EXPECT_EQ(fs_scanf(on("xyz"), "%7[a-c]", set), 0) << "an empty scan set is a matching failure";

    // No room for a terminator: %3c stores exactly three bytes, white space included, and adds no
    // zero.
    char c3[3];
    EXPECT_EQ(fs_scanf(on(" ab"), "%3c", c3), 1);
    EXPECT_EQ(std::string(c3, 3), " ab");
    EXPECT_EQ(fs_scanf(on("ab"), "%3c", c3), -1);

    int a = 0;
    EXPECT_EQ(fs_scanf(on("50%"), "%d%%", &a), 1);
    EXPECT_EQ(fs_scanf(on("50 %"), "%d%%", &a), -1) << "%% skips no white space";
}

TEST_F(ScanfTest, IntAndComments)
{
    EXPECT_EQ(fs_read_int(on("  17 ")), 17);
    // INT32_MIN doubles as the failure value, so input holding that very number cannot be told
    // apart.
    EXPECT_EQ(fs_read_int(on("zz")), INT32_MIN);
    on("# first\n  # second\n  42");
    fs_skip_comments(s);
    EXPECT_EQ(fs_read_int(s), 42);
}
