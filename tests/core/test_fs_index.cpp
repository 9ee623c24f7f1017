// The file index: search folders, archives, priorities and the variants a
// virtual name resolves to.
#include "core/fs_index.h"
#include "core/fs_paths_test.h"
#include "core/fs_stream.h"
#include "core/scram.h"
#include "fs_test_env.h"
#include "tools/lib/saf_writer.h"
#include "tools/lib/scram_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string read_name(const std::string& name)
{
    stream* s = fs_open(name.c_str(), "rb");
    if (!s)
        return "<none>";
    std::string out;
    char buf[100];
    for (int n; (n = fs_read(s, buf, sizeof buf)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    fs_close(s);
    return out;
}

// Encodes with the key active at the time of the call, so the bytes must be read back while the
// same key is active.
std::string scrambled(const std::string& plain)
{
    std::string out;
    EXPECT_TRUE(scram_encode(plain, *scram_active_key(), &out));
    return out;
}

void put_archive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& members)
{
    saf_writer w;
    for (const auto& [name, bytes] : members)
        EXPECT_TRUE(saf_writer_add(w, name, bytes)) << name;
    // fs_put also makes missing parent folders, as the nested paths elsewhere in these tests need,
    // so the folder exists when the writer fills the file.
    fs_put(path, "");
    EXPECT_TRUE(saf_writer_write(w, path));
}

std::vector<std::string> listed_names()
{
    std::vector<std::string> out;
    // The array ends with a null pointer. Names are copied, so the result does not depend on the
    // index staying as it is.
    for (const char* const* n = fs_list_names(); *n; n++)
        out.push_back(*n);
    return out;
}

// Compares exactly, letter case included, unlike the lookup behind fs_open. A test must give the
// name as it was stored.
bool listed(const std::string& name)
{
    for (const std::string& n : listed_names())
        if (n == name)
            return true;
    return false;
}

}  // namespace

TEST(FsIndex, PathJoin)
{
    // Backslashes become slashes and runs of separators collapse to one, also across the joint.
    // The result is allocated, and the caller releases it with free; a null on either side gives
    // null.
    char* j = path_join("a\\b//c", "/");
    EXPECT_STREQ(j, "a/b/c/");
    std::free(j);
    j = path_join("/x/", "//y\\\\z");
    EXPECT_STREQ(j, "/x/y/z");
    std::free(j);
    EXPECT_EQ(path_join(nullptr, "b"), nullptr);
    EXPECT_EQ(path_join("a", nullptr), nullptr);
}

TEST(FsIndex, SearchFolders)
{
    fs_test_env env = fs_fresh_folders("folders");
    EXPECT_EQ(fs_search_folder_count(), 2);
    EXPECT_EQ(std::string(fs_search_folder(0)), env.user);
    EXPECT_EQ(std::string(fs_search_folder(1)), env.data) << "QV_HOME, not the program's folder";
    EXPECT_EQ(fs_search_folder(2), nullptr);
    EXPECT_EQ(fs_search_folder(-1), nullptr);

    // Without QV_HOME the data folder is the program's own.
    unsetenv("QV_HOME");
    // The folders are remembered, so a changed variable takes effect after a reset.
    fs_reset_for_tests();
    std::string tests_dir = std::filesystem::canonical(std::string(QV_BIN_DIR) + "/../tests").string() + "/";
    EXPECT_EQ(std::string(fs_search_folder(1)), tests_dir);

    // Without any user data folder the data folder becomes folder 0.
    {
        // Both variables have to go, since HOME is the fallback for XDG_DATA_HOME. The block ends
        // the HOME guard before fresh folders are made again.
        qv_env_guard no_home("HOME", nullptr);
        unsetenv("XDG_DATA_HOME");
        setenv("QV_HOME", env.data.c_str(), 1);
        fs_reset_for_tests();
        EXPECT_EQ(fs_search_folder_count(), 1);
        EXPECT_EQ(std::string(fs_search_folder(0)), env.data);
    }
    // The unsetenv and setenv calls above are not undone by a guard, so this sets up a usable
    // environment for the tests that follow.
    fs_fresh_folders("folders-restored");
}

TEST(FsIndex, ResolutionOrder)
{
    struct file {
        const char* where;  // "user", "data"
        const char* path;   // relative; archives are built from members
        std::vector<std::pair<std::string, std::string>> members;
        // Used when members is empty, which marks a loose file; otherwise the archive is built
        // from members and this is ignored.
        std::string bytes;
    };
    struct resolve_case {
        const char* what;
        std::vector<file> files;
        const char* name;
        std::string expected;
    };
    // The two payloads differ, so the text read back tells which compressed copy was chosen.
    const std::string gz = gzip_encode("from gzip");
    const std::string gz_b = gzip_encode("gzip member of a.saf");
    // Together the cases fix the order of choice. Loose files come first, the user folder's before
    // the data folder's, then archive members, again by folder. Between archives the better one
    // wins even if it holds just a .gz variant and the other the plain name. Within one archive
    // the plain name beats its variant. For desc.gz.scram the layers come off from the outside:
    // unscramble, then inflate.
    const resolve_case cases[] = {
        {"user folder before data folder",
         {{"user", "config", {}, "user"}, {"data", "config", {}, "data"}},
         "@config",
         "user"},
        {"a.saf beats the base archive",
         {{"data", "a.saf", {{"x/y.png", "from a"}}, ""}, {"data", "zzzz.saf", {{"x/y.png", "from zzzz"}}, ""}},
         "@x/y.png",
         "from a"},
        {"loose gzip variant before an archive member",
         {{"data", "foo.png.gz", {}, gz}, {"data", "a.saf", {{"foo.png", "member"}}, ""}},
         "@foo.png",
         "from gzip"},
        {"a variant of a better archive wins",
         {{"data", "b.saf", {{"foo.png", "plain of b"}}, ""}, {"data", "a.saf", {{"foo.png.gz", gz_b}}, ""}},
         "@foo.png",
         "gzip member of a.saf"},
        {"same archive: plain before its gzip variant",
         {{"data", "a.saf", {{"foo.png", "plain"}, {"foo.png.gz", gz}}, ""}},
         "@foo.png",
         "plain"},
        {"scrambled member",
         {{"data", "a.saf", {{"t/terrain.hf.scram", scrambled("heights")}}, ""}},
         "@t/terrain.hf",
         "heights"},
        {"scrambled gzip member",
         {{"data", "a.saf", {{"t/desc.gz.scram", scrambled(gzip_encode("Valley\n"))}}, ""}},
         "@t/desc",
         "Valley\n"},
        {"loose scrambled file", {{"data", "lines.scram", {}, scrambled("racing lines")}}, "@lines", "racing lines"},
        {"lookup ignores case",
         {{"data", "A.SAF", {{"Tracks/Foo/DESC", "long name"}}, ""}},
         "@tracks/foo/desc",
         "long name"},
        {"user folder archive before the data folder's",
         {{"user", "a.saf", {{"m", "user archive"}}, ""}, {"data", "a.saf", {{"m", "data archive"}}, ""}},
         "@m",
         "user archive"},
        {"a loose file of the data folder before any member",
         {{"data", "m", {}, "loose"}, {"user", "a.saf", {{"m", "member"}}, ""}},
         "@m",
         "loose"},
        {"missing everywhere", {{"data", "a.saf", {{"m", "x"}}, ""}}, "@n", "<none>"},
    };
    int i = 0;
    for (const resolve_case& c : cases) {
        // The running number gives each case folders of its own, so files of one case cannot
        // answer for the next.
        fs_test_env env = fs_fresh_folders("resolve" + std::to_string(i++));
        for (const file& f : c.files) {
            std::string path = (std::string(f.where) == "user" ? env.user : env.data) + f.path;
            if (f.members.empty())
                fs_put(path, f.bytes);
            else
                put_archive(path, f.members);
        }
        EXPECT_EQ(read_name(c.name), c.expected) << c.what;
    }
}

TEST(FsIndex, MemberWindowsAndSeeking)
{
    fs_test_env env = fs_fresh_folders("window");
    put_archive(env.data + "a.saf", {{"one", "0123456789ABCDEFGHIJ"}, {"two", "second"}});
    stream* s = fs_open("@one", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fs_seek(s, 10), 1);
    EXPECT_EQ(fs_getc(s), 'A');
    char buf[64];
    // After seeking to 10 and reading one byte the position is 11 of 20, so 9 bytes remain
    // although 64 are asked for. Without the window the read would run on into the archive's other
    // bytes.
    EXPECT_EQ(fs_read(s, buf, sizeof buf), 9) << "reading stops at the member's end";
    EXPECT_EQ(std::string(buf, 9), "BCDEFGHIJ");
    EXPECT_EQ(fs_getc(s), -1);
    // Position 20 equals the member's size, so even the spot just past the last byte is refused.
    EXPECT_EQ(fs_seek(s, 20), 0) << "outside the window";
    fs_close(s);
    EXPECT_EQ(read_name("@two"), "second");

    // A directory line with a doubled slash: one slash in the name.
    fs_put(env.data + "b.saf", "12 dir//sub/file\n-\nhello world!tail");
    fs_reset_for_tests();
    setenv("QV_HOME", env.data.c_str(), 1);
    EXPECT_EQ(read_name("@dir/sub/file"), "hello world!");
    EXPECT_TRUE(listed("dir/sub/file"));

    // Variants work one way: asking for two finds two.gz, but asking for two.gz does not fall back
    // to the plain member.
    s = fs_open("@two.gz", "rb");
    EXPECT_EQ(s, nullptr);
}

TEST(FsIndex, MalformedArchivesAreDropped)
{
    struct malformed_case {
        const char* what;
        std::string bytes;
    };
    // Apart from the empty file, each case begins with the valid line "3 good", which shows that
    // one bad line drops the whole archive, including members listed before it. In the offsets
    // case each size fits 31 bits on its own, but their sum, 4294967294, does not.
    const malformed_case cases[] = {
        {"no end line", "3 good\nabc"},
        {"line without a newline at the end", "3 good\n-"},
        {"line over 1023 bytes", "3 good\n4 " + std::string(1100, 'n') + "\n-\nabcdefg"},
        {"neither a number nor -", "3 good\nname only\n-\nabc"},
        {"negative size", "3 good\n-4 bad\n-\nabc"},
        {"size beyond 32 bits", "3 good\n4294967296 bad\n-\nabc"},
        {"size beyond the offsets", "3 good\n2147483647 big\n2147483647 bigger\n-\nabc"},
        {"name leaving its folder", "3 good\n1 ../config\n-\nabcd"},
        {"number without a name", "3 good\n5\n-\nabc"},
        {"number and separator only", "3 good\n5 \n-\nabc"},
        {"empty file", ""},
    };
    int i = 0;
    for (const malformed_case& c : cases) {
        fs_test_env env = fs_fresh_folders("malformed" + std::to_string(i++));
        fs_put(env.data + "bad.saf", c.bytes);
        put_archive(env.data + "good.saf", {{"other", "fine"}});
        EXPECT_EQ(read_name("@good"), "<none>") << c.what;
        EXPECT_TRUE(listed("bad.saf")) << c.what << ": the archive file itself stays listed";
        EXPECT_FALSE(listed("good")) << c.what;
        EXPECT_EQ(read_name("@other"), "fine") << c.what << ": other archives stay";
    }
    // An archive cut short says which it is and keeps the members it holds
    // whole; those it cuts give way to the whole ones behind them. One with
    // bytes after its last member is whole.
    {
        fs_test_env env = fs_fresh_folders("cut-short");
        // The directory promises 3 + 9 + 2 = 14 bytes and 7 follow: "abc" fills good, cut gets 4
        // of its 9 and gone gets none.
        fs_put(env.user + "cut.saf", "3 good\n9 cut\n2 gone\n-\nabcdefg");
        put_archive(env.data + "zzzz.saf", {{"cut", "whole"}});
        fs_put(env.data + "long.saf", "4 tail\n-\nlasttrailing");
        // Taken before the first lookup, because the message about the cut archive appears during
        // the reads below.
        int mark = msg_ring.next;
        EXPECT_EQ(read_name("@good"), "abc");
        EXPECT_EQ(read_name("@cut"), "whole");
        EXPECT_EQ(read_name("@gone"), "<none>");
        EXPECT_FALSE(listed("gone"));
        const std::string said = "Archive \"cut.saf\" in the user folder (" + env.user +
                                 ") ends within its members: \"cut\" and those after it are not read";
        // The whole list is compared, so long.saf must stay silent. The expected text is shortened
        // because a long folder path can exceed one message line.
        EXPECT_EQ(fs_messages_since(mark), std::vector<std::string>{said.substr(0, MSG_LINE_BYTES - 1)});
        EXPECT_EQ(read_name("@tail"), "last");
    }
    // The one right at the limit is read: a line of exactly 1023 bytes.
    fs_test_env env = fs_fresh_folders("limit");
    // "1 " takes 2 bytes, the name 1020 and the newline 1, so the limit counts the newline.
    std::string name(1023 - 3, 'n');
    fs_put(env.data + "edge.saf", "1 " + name + "\n-\nZ");
    EXPECT_EQ(read_name("@" + name), "Z");
}

TEST(FsIndex, LookupAndNameList)
{
    fs_test_env env = fs_fresh_folders("names");
    EXPECT_EQ(fs_index_find(nullptr, "x"), -1);
    fs_put(env.user + "Demos/Run.qvdemo", "u");
    fs_put(env.data + "demos/run.qvdemo", "d");
    fs_put(env.data + "b", "b");
    put_archive(env.data + "a.saf", {{"b", "member"}, {"c", "member"}});
    std::vector<std::string> names = listed_names();
    // Six entries give four names: b and the demo each occur twice. Sorting ignores case, which
    // puts Demos after c, and the spelling shown is that of the best copy.
    EXPECT_EQ(names, (std::vector<std::string>{"a.saf", "b", "c", "Demos/Run.qvdemo"}));

    const growable_array* index = fs_index();
    EXPECT_EQ(fs_index_find(index, "zzz"), -1) << "after every entry";
    EXPECT_EQ(fs_index_find(index, "0"), -1) << "before every entry";
    // Equal names sit side by side in order of priority, and the lookup returns the first of them.
    // Callers can step to n + 1 for the next copy.
    int n = fs_index_find(index, "DEMOS/RUN.QVDEMO");
    ASSERT_GE(n, 0);
    EXPECT_EQ(fs_index_entry(n)->priority, 0) << "the lowest priority first";
    n = fs_index_find(index, "b");
    EXPECT_EQ(fs_index_entry(n)->priority, 1);
    EXPECT_EQ(fs_index_entry(n + 1)->priority, 2) << "members after all loose files";

    char buf[200];
    std::string expected = std::string("a.saf -> ") + env.data + "a.saf";
    ASSERT_EQ(fs_describe_entry(0, buf, sizeof buf), 1);
    EXPECT_EQ(std::string(buf), expected);
    // Eight bytes hold 7 characters and the terminator. A shortened text still counts as success.
    ASSERT_EQ(fs_describe_entry(0, buf, 8), 1);
    EXPECT_STREQ(buf, "a.saf -");
    std::strcpy(buf, "kept");
    EXPECT_EQ(fs_describe_entry(-1, buf, sizeof buf), 0);
    // The entries are numbered 0 to 5, so 6 is the first number past the end. A refused number
    // leaves the buffer as it was.
    EXPECT_EQ(fs_describe_entry(6, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "kept");
}

TEST(FsIndex, WrittenVirtualNamesGoToTheUserFolder)
{
    fs_test_env env = fs_fresh_folders("writes");
    // tracks/new does not exist yet, so opening for writing has to make the folders too.
    stream* s = fs_open("@tracks/new/timing_gates", "wb");
    ASSERT_NE(s, nullptr);
    fs_puts(s, "gates");
    EXPECT_EQ(fs_close(s), 1);
    EXPECT_EQ(qv_test_read_file(env.user + "tracks/new/timing_gates"), "gates");
    // Archives are never written to.
    put_archive(env.data + "a.saf", {{"only/member", "m"}});
    fs_reset_for_tests();
    setenv("QV_HOME", env.data.c_str(), 1);
    // Proves the member can be read, so the null below comes from the update mode and not from a
    // missing name.
    EXPECT_EQ(read_name("@only/member"), "m");
    s = fs_open("@only/member", "r+b");
    EXPECT_EQ(s, nullptr);
}
