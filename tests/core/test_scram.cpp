// Scrambled files: round trips through the writer and the reader, the
// header checks, and a key replaced through QV_SCRAM_KEY.
#include "core/fs_stream.h"
#include "core/scram.h"
#include "core/scram_test.h"
#include "fs_test_env.h"
#include "tools/lib/saf_writer.h"
#include "tools/lib/scram_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The term i / 7 stretches the repeat from 256 to 896 bytes, and neighbouring 16-byte blocks
// differ, so blocks read in the wrong order show up.
std::string pattern(size_t n)
{
    std::string s(n, 0);
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

// Encodes under the key in force at the time of the call. EXPECT is used because ASSERT returns
// without a value and cannot stand in a function that returns a string.
std::string encode(const std::string& plain)
{
    std::string out;
    EXPECT_TRUE(scram_encode(plain, *scram_active_key(), &out));
    return out;
}

class ScramTest : public ::testing::Test {
protected:
    fs_test_env env;
    void SetUp() override
    {
        unsetenv("QV_SCRAM_KEY");
        env = fs_fresh_folders("scram");
    }
    // The variable is removed before the reset, so that the next use of a key finds no replacement
    // and takes the built-in one.
    void TearDown() override
    {
        unsetenv("QV_SCRAM_KEY");
        scram_reset_key_for_tests();
    }
};

}  // namespace

TEST_F(ScramTest, RoundTripsByteByByteAndWhole)
{
    // Lengths just below, at and above the 16-byte block and 16384 bytes, and the empty file.
    for (size_t len : {0, 1, 15, 16, 17, 20, 16383, 16384, 16385}) {
        const std::string plain = pattern(len);
        const std::string file = encode(plain);
        // A header of 64 bytes, then the text rounded up to whole blocks: 17 bytes give 64 + 32 =
        // 96, and an empty text gives the header alone.
        EXPECT_EQ(file.size(), 64 + (len + 15) / 16 * 16);
        fs_put(env.data + "f.scram", file);

        stream* s = fs_open("@f", "rb");
        ASSERT_NE(s, nullptr) << len;
        std::string bytewise;
        // The result is kept as an int so that the byte 0xff, which is 255, is not taken for the
        // negative end mark.
        for (int c; (c = fs_getc(s)) >= 0;)
            bytewise += static_cast<char>(c);
        fs_close(s);
        EXPECT_EQ(bytewise, plain) << len << " byte by byte";

        s = fs_open("@f", "rb");
        // The buffer is larger than the text, so the count returned must be the text's length,
        // without the filling of the last block.
        std::string whole(len + 100, 0);
        int n = fs_read(s, &whole[0], static_cast<int>(whole.size()));
        EXPECT_EQ(n, static_cast<int>(len));
        EXPECT_EQ(whole.substr(0, static_cast<size_t>(n)), plain) << len << " whole";
        EXPECT_EQ(fs_read(s, &whole[0], 10), 0);
        EXPECT_EQ(fs_seek(s, 0), 0) << "scrambled streams do not seek";
        fs_close(s);

        // Odd read sizes across block edges.
        s = fs_open("@f", "rb");
        std::string mixed;
        char buf[64];
        // The steps run 1, 6, 11 and on to 41, then 9, so reads begin at changing places in a
        // block. They never exceed 41, which fits the buffer of 64.
        for (int step = 1, got; (got = fs_read(s, buf, step)) > 0; step = step % 37 + 5)
            mixed.append(buf, static_cast<size_t>(got));
        fs_close(s);
        EXPECT_EQ(mixed, plain) << len << " mixed reads";
    }
}

TEST_F(ScramTest, ReaderDirectly)
{
    fs_put(env.data + "twenty", encode(pattern(20)));
    FILE* f = std::fopen((env.data + "twenty").c_str(), "rb");
    scram_stream* s = scram_open(f);
    ASSERT_NE(s, nullptr);
    char buf[32];
    // The 20 bytes take up two blocks, 32 bytes in the file, and still only 20 are delivered.
    EXPECT_EQ(scram_read(s, buf, 32), 20);
    EXPECT_EQ(scram_read(s, buf, 32), 0);
    // The reader borrows the FILE: it is freed first and the caller closes the file itself.
    scram_free(s);
    std::fclose(f);

    // Identical plain blocks give different ciphertexts and still read back.
    const std::string same(64, 'q');
    const std::string file = encode(same);
    // Offsets 64 and 80 are the first two blocks after the header.
    EXPECT_NE(file.substr(64, 16), file.substr(80, 16));
    fs_put(env.data + "same.scram", file);
    stream* st = fs_open("@same", "rb");
    ASSERT_NE(st, nullptr);
    std::string got(64, 0);
    EXPECT_EQ(fs_read(st, &got[0], 64), 64);
    EXPECT_EQ(got, same);
    fs_close(st);

    // A body cut short delivers what it has, then ends.
    fs_put(env.data + "short.scram", encode(pattern(100)).substr(0, 64 + 48 + 5));
    st = fs_open("@short", "rb");
    ASSERT_NE(st, nullptr);
    std::string part(200, 0);
    int n = fs_read(st, &part[0], 200);
    // The cut leaves three whole blocks and 5 bytes of a fourth. The broken block is dropped,
    // which leaves 3 * 16 = 48 bytes.
    EXPECT_EQ(n, 48);
    EXPECT_EQ(part.substr(0, 48), pattern(100).substr(0, 48));
    fs_close(st);
}

TEST_F(ScramTest, RefusedHeaders)
{
    // Too short for a header: "fread error" on standard error.
    fs_put(env.data + "tiny.scram", std::string(63, 'x'));
    testing::internal::CaptureStderr();
    EXPECT_EQ(fs_open("@tiny", "rb"), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fread error"), std::string::npos);

    // Random header bytes decode to a wrong tag.
    fs_put(env.data + "noise.scram", pattern(64 + 32));
    EXPECT_EQ(fs_open("@noise", "rb"), nullptr);

    // A file made with another key is refused under the built-in one.
    std::string key_text = qv_test_read_file(qv_test_data("scram_test.key"));
    scram_key other;
    std::string reason;
    ASSERT_TRUE(scram_parse_key(key_text, &other, &reason)) << reason;
    std::string file;
    ASSERT_TRUE(scram_encode("other key", other, &file));
    fs_put(env.data + "other.scram", file);
    EXPECT_EQ(fs_open("@other", "rb"), nullptr);
}

TEST_F(ScramTest, KeyFileReplacesTheBuiltInKey)
{
    std::string key_text = qv_test_read_file(qv_test_data("scram_test.key"));
    scram_key other;
    std::string reason;
    ASSERT_TRUE(scram_parse_key(key_text, &other, &reason)) << reason;
    std::string by_other, by_builtin;
    ASSERT_TRUE(scram_encode("other key", other, &by_other));
    // Encoded before the variable is set, while scram_active_key still gives the built-in key.
    ASSERT_TRUE(scram_encode("built-in key", *scram_active_key(), &by_builtin));
    fs_put(env.data + "other.scram", by_other);
    fs_put(env.data + "builtin.scram", by_builtin);

    setenv("QV_SCRAM_KEY", qv_test_data("scram_test.key").c_str(), 1);
    // A key once loaded is kept, so changing the variable has no effect until this reset.
    scram_reset_key_for_tests();
    stream* s = fs_open("@other", "rb");
    ASSERT_NE(s, nullptr);
    char buf[32];
    EXPECT_EQ(std::string(buf, static_cast<size_t>(fs_read(s, buf, 32))), "other key");
    fs_close(s);
    EXPECT_EQ(fs_open("@builtin", "rb"), nullptr);

    // A key file that does not read leaves the built-in key in force.
    setenv("QV_SCRAM_KEY", (env.data + "no-such.key").c_str(), 1);
    scram_reset_key_for_tests();
    s = fs_open("@builtin", "rb");
    ASSERT_NE(s, nullptr);
    fs_close(s);

    // The key text with one field's value replaced.
    auto with_field = [&](const std::string& name, const std::string& value) {
        // The search includes the newline before the name and the space after it, so "p" does not
        // match the end of "dp". The + 1 steps over the newline. A field on the first line would
        // not be found this way.
        size_t at = key_text.find("\n" + name + " ") + 1;
        size_t end = key_text.find('\n', at);
        return key_text.substr(0, at) + name + " " + value + key_text.substr(end);
    };
    struct bad_key {
        const char* what;
        std::string text;
    };
    const bad_key bad[] = {
        // Either would send the header's reduction round for ever.
        {"prime of 28 bytes", with_field("p", "ff94f809d10e645646ab2ec178ad768148c5b9cabd6c6720f22bbf5")},
        {"qinv not below p", with_field("qinv", "1" + std::string(64, '0'))},
        {"empty", ""},
        {"short tag", "tag 0102\n" + key_text.substr(key_text.find("mask"))},
        {"a field twice", key_text + "p 05\n"},
        {"missing prime", "tag 010203040506\nmask " + std::string(64, 'a') + "\nq 05\ndp 1\ndq 1\nqinv 1\n"},
        {"not hexadecimal", "tag 01020304050g\nmask " + std::string(64, 'a') + "\n"},
    };
    for (const bad_key& k : bad) {
        // A new key for each text, so nothing parsed from an earlier one can carry over.
        scram_key key;
        EXPECT_EQ(scram_parse_key(k.text, &key, &reason), 0) << k.what;
    }
}

TEST_F(ScramTest, WriterIsDeterministic)
{
    // Equal input under the same key gives equal files, so a file can be made again and compared
    // byte for byte.
    EXPECT_EQ(encode("same input"), encode("same input"));
    EXPECT_NE(encode("same input"), encode("other input"));
    scram_key no_public;
    std::string reason;
    ASSERT_TRUE(scram_parse_key(qv_test_read_file(qv_test_data("scram_test.key")), &no_public, &reason));
    // Writing needs the modulus n; with it emptied the writer must report failure instead of
    // producing a file.
    no_public.n = bignum{};
    std::string out;
    EXPECT_FALSE(scram_encode("x", no_public, &out));
}
