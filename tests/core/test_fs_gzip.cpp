// Gzip streams: files made by the gzip tool, header fields, and damaged or
// cut-off data, which must end the stream rather than hang it.
#include "core/fs_stream.h"
#include "fs_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string sample_text()
{
    std::string text;
    for (int i = 0; i < 900; i++)
        text += "line " + std::to_string(i * 7919 % 1000) + " of the sample\n";
    return text;  // about 20 KB: several 1 KB refills and more than one input chunk
}

// The gzip tool's own output for the bytes, with its file name field.
std::string gzip_tool(const std::string& dir, const std::string& bytes)
{
    std::string in = dir + "sample.txt";
    fs_put(in, bytes);
    // -k keeps sample.txt and -f overwrites an existing sample.txt.gz. The quotes let the path
    // hold spaces, but not a single quote.
    std::string cmd = "gzip -9 -k -f '" + in + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the gzip tool is needed (scripts/setup.sh)";
    return qv_test_read_file(in + ".gz");
}

std::string read_all(stream* s, int chunk)
{
    std::string out;
    std::string buf(static_cast<size_t>(chunk), 0);
    for (int n; (n = fs_read(s, &buf[0], chunk)) > 0;)
        out.append(buf, 0, static_cast<size_t>(n));
    return out;
}

// Sets a header flag and inserts its field after the fields before it.
std::string with_fields(const std::string& gz, const std::string& extra, const std::string& comment, bool hcrc)
{
    std::string head = gz.substr(0, 10);
    size_t at = 10;
    std::string name;
    // The name runs from byte 10 through its zero byte. For sample.txt the zero is at 20, so the
    // compressed data starts at 21.
    if (gz[3] & 8) {
        size_t end = gz.find('\0', 10);
        name = gz.substr(10, end + 1 - 10);
        at = end + 1;
    }
    char flags = gz[3];
    std::string fields;
    if (!extra.empty()) {
        flags |= 4;
        // The length goes low byte first: 3000 is 0x0bb8, stored as b8 0b.
        fields += static_cast<char>(extra.size() & 0xff);
        fields += static_cast<char>(extra.size() >> 8);
        fields += extra;
    }
    fields += name;
    if (!comment.empty()) {
        flags |= 16;
        // The one-byte string is needed because appending the literal "\0" would add nothing.
        fields += comment + std::string(1, '\0');
    }
    if (hcrc) {
        flags |= 2;
        // Fixed bytes, not a computed checksum, so the case using them passes when the reader
        // steps over the value.
        fields += "\x12\x34";
    }
    head[3] = flags;
    return head + fields + gz.substr(at);
}

}  // namespace

TEST(FsGzip, ReadsWhatTheGzipToolWrites)
{
    fs_test_env env = fs_fresh_folders("gzip");
    const std::string text = sample_text();
    const std::string gz = gzip_tool(env.data, text);
    ASSERT_NE(gz[3] & 8, 0) << "the tool stores the file name";

    struct header_case {
        const char* what;
        std::string bytes;
    };
    const header_case cases[] = {
        {"name", gz},
        {"name and comment", with_fields(gz, "", "made for the test", false)},
        {"extra field, name, comment, header crc", with_fields(gz, "AB\x04\x00wxyz", "c", true)},
        {"long extra field", with_fields(gz, std::string(3000, 'e'), "", false)},
    };
    for (const header_case& c : cases) {
        fs_put(env.data + "t.txt.gz", c.bytes);
        for (int chunk : {1, 1000, 4000, 100000}) {
            stream* s = fs_open("@t.txt", "rb");
            ASSERT_NE(s, nullptr) << c.what;
            EXPECT_EQ(s->gzip, 1);
            EXPECT_EQ(read_all(s, chunk), text) << c.what << ", reads of " << chunk;
            EXPECT_EQ(fs_seek(s, 0), 0) << "gzip streams do not seek";
            fs_close(s);
        }
    }

    // Line and formatted reading work through the inflater too.
    fs_put(env.data + "t.txt.gz", gz);
    stream* s = fs_open((env.data + "t.txt").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char line[64];
    EXPECT_STREQ(fs_gets(s, line, sizeof line), "line 0 of the sample\n");
    int n = 0;
    EXPECT_EQ(fs_scanf(s, "line %d", &n), 1);
    EXPECT_EQ(n, 919);
    fs_close(s);
}

TEST(FsGzip, RefusesBadHeaders)
{
    fs_test_env env = fs_fresh_folders("gzip-bad");
    const std::string gz = gzip_tool(env.data, "short text\n");
    std::string reserved = gz;
    reserved[3] |= 0x20;
    std::string not_deflate = gz;
    not_deflate[2] = 7;
    std::string magic = gz;
    magic[1] = 0x8c;
    std::string cut_extra = gz.substr(0, 10);
    cut_extra[3] = 4;
    cut_extra += "\xff\x00abc";
    for (const std::string& bad : {reserved, not_deflate, magic, gz.substr(0, 3), cut_extra, std::string()}) {
        fs_put(env.data + "bad.gz", bad);
        // Null must come from the open itself: the header is checked before a stream is handed
        // out.
        EXPECT_EQ(fs_open("@bad", "rb"), nullptr);
    }
}

TEST(FsGzip, DamagedDataEndsTheStream)
{
    fs_test_env env = fs_fresh_folders("gzip-damaged");
    const std::string text = sample_text();
    const std::string gz = gzip_tool(env.data, text);
    // The first cut removes exactly the 8-byte trailer (checksum and length). The last leaves 4
    // bytes of data after the 21-byte header, so the open still succeeds.
    for (size_t keep : {gz.size() - 8, gz.size() / 2, static_cast<size_t>(40), static_cast<size_t>(25)}) {
        fs_put(env.data + "cut.gz", gz.substr(0, keep));
        stream* s = fs_open("@cut", "rb");
        ASSERT_NE(s, nullptr) << keep;
        std::string got = read_all(s, 333);
        EXPECT_EQ(text.compare(0, got.size(), got), 0) << "a prefix of the text, cut at " << keep;
        EXPECT_EQ(fs_getc(s), -1);
        fs_close(s);
    }
    std::string corrupt = gz;
    for (size_t i = gz.size() / 3; i < gz.size() / 3 + 40; i++)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    fs_put(env.data + "corrupt.gz", corrupt);
    stream* s = fs_open("@corrupt", "rb");
    ASSERT_NE(s, nullptr);
    std::string got = read_all(s, 512);
    // Changed bytes may still decode to something, so the content is not compared, just its length
    // bounded.
    EXPECT_LT(got.size(), text.size() + 1);
    EXPECT_EQ(fs_getc(s), -1);
    fs_close(s);
}
