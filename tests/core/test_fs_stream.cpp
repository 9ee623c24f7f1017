// Streams over plain files: reading, writing, seeking, renaming and the
// "@" names of the search folders.
#include "core/fs_index.h"
#include "core/fs_stream.h"
#include "fs_test_env.h"
#include "tools/lib/scram_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

std::string read_all(stream* s)
{
    std::string out;
    for (int c; (c = fs_getc(s)) >= 0;)
        out += static_cast<char>(c);
    return out;
}

std::string read_name(const std::string& name)
{
    stream* s = fs_open(name.c_str(), "rb");
    if (!s)
        return "<none>";
    std::string out = read_all(s);
    fs_close(s);
    return out;
}

}  // namespace

TEST(FsStream, ByteLineAndBlockReads)
{
    fs_test_env env = fs_fresh_folders("reads");
    fs_put(env.data + "lines", "abcdef\nxyz");
    stream* s = fs_open((env.data + "lines").c_str(), "rb");
    ASSERT_NE(s, nullptr);
    char buf[16];
    EXPECT_STREQ(fs_gets(s, buf, 4), "abc");
    EXPECT_STREQ(fs_gets(s, buf, 4), "def");
    EXPECT_STREQ(fs_gets(s, buf, 4), "\n");
    EXPECT_STREQ(fs_gets(s, buf, 16), "xyz");
    EXPECT_EQ(fs_gets(s, buf, 16), nullptr);
    EXPECT_EQ(fs_getc(s), -1);
    EXPECT_EQ(fs_close(s), 1);

    fs_put(env.data + "block", "0123456789abcdefghij");
    s = fs_open((env.data + "block").c_str(), "rb");
    EXPECT_EQ(fs_peekc(s), '0');
    EXPECT_EQ(fs_peekc(s), '0');
    EXPECT_EQ(s->consumed, 1u);
    EXPECT_EQ(fs_read(s, buf, 0), 0);
    EXPECT_EQ(s->lookahead, '0') << "a read of nothing keeps the lookahead";
    EXPECT_EQ(fs_read(s, buf, 10), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_EQ(s->consumed, 10u);
    EXPECT_EQ(fs_read(s, buf, 16), 10);
    EXPECT_EQ(fs_read(s, buf, 16), 0);
    EXPECT_EQ(fs_seek(s, 5), 1);
    EXPECT_EQ(fs_getc(s), '5');
    EXPECT_EQ(fs_seek(s, -1), 0);
    fs_close(s);

    EXPECT_EQ(fs_open((env.data + "missing").c_str(), "rb"), nullptr);
}

TEST(FsStream, VirtualNamesLookInTheUserFolderFirst)
{
    fs_test_env env = fs_fresh_folders("order");
    fs_put(env.data + "config", "data");
    EXPECT_EQ(read_name("@config"), "data");
    fs_put(env.user + "config", "user");
    EXPECT_EQ(read_name("@config"), "user");
    EXPECT_EQ(read_name("@missing"), "<none>");
    // A name that climbs out of the search folders is refused.
    fs_put(env.data + "../outside", "secret");
    EXPECT_EQ(read_name("@../outside"), "<none>");
    EXPECT_EQ(fs_open("@sub/../../outside", "rb"), nullptr);
    EXPECT_EQ(fs_open("@../x", "wb"), nullptr);
    // A folder + name over 511 characters would be cut: it fails instead.
    std::string longname(511 - env.data.size() + 1, 'n');
    fs_put(env.data + longname.substr(0, 200), "x");
    EXPECT_EQ(fs_open(("@" + longname).c_str(), "rb"), nullptr);
}

// A user copy that is there but does not open is named with the reason,
// and the data folder's copy is read in its place; a missing copy is the
// ordinary case and says nothing.
TEST(FsStream, AUserCopyThatDoesNotOpenIsSaid)
{
    fs_test_env env = fs_fresh_folders("unreadable");
    fs_put(env.data + "config", "data");
    std::filesystem::create_directories(env.user);
    struct read_case {
        const char* what;
        std::function<void()> damage;
        const char* reason;
    };
    const std::vector<read_case> cases = {
        {"no read permission",
         [&] {
             fs_put(env.user + "config", "user");
             std::filesystem::permissions(env.user + "config", std::filesystem::perms::none);
         },
         "Permission denied"},
        {"a folder", [&] { std::filesystem::create_directories(env.user + "config"); }, "Is a directory"},
        {"a link to itself", [&] { std::filesystem::create_symlink("config", env.user + "config"); },
         "Too many levels of symbolic links"},
        // A track folder sent by someone may hold anything: a pipe would
        // block the open for ever, and a device behind a link never ends.
        {"a pipe", [&] { ASSERT_EQ(mkfifo((env.user + "config").c_str(), 0644), 0); }, "not a plain file"},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/zero", env.user + "config"); },
         "not a plain file"},
        {"missing", [] {}, nullptr},
        {"in a folder that loops", [&] { std::filesystem::create_symlink("loop", env.user + "loop"); }, nullptr},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(env.user + "config");
        c.damage();
        int mark = msg_ring.next;
        {
            fs_player_rights player;
            EXPECT_EQ(read_name("@config"), "data");
            // Said for the file itself, not for every file behind a folder
            // that cannot be entered.
            EXPECT_EQ(read_name("@loop/config"), "<none>");
        }
        std::vector<std::string> said;
        if (c.reason)
            said.push_back("Can't read \"config\" in the user folder (" + env.user + "): " + c.reason);
        EXPECT_EQ(fs_messages_since(mark), said);
    }

    // Nor is a pipe found through the index, by its name in other letters.
    ASSERT_EQ(mkfifo((env.user + "PIPE").c_str(), 0644), 0);
    fs_index_free();
    EXPECT_EQ(read_name("@pipe"), "<none>");
}

// A file the player may not write is not replaced by a save, though the
// temporary file and the rename could: the save fails as a plain write
// would, says so, and the file stays as it was.
TEST(FsStream, AFileThatMayNotBeWrittenIsNotReplaced)
{
    fs_test_env env = fs_fresh_folders("not-writable");
    for (auto mode : {std::filesystem::perms(0444), std::filesystem::perms::none}) {
        SCOPED_TRACE(int(mode));
        fs_put(env.user + "config", "laps=9\n");
        std::filesystem::permissions(env.user + "config", mode);
        int mark = msg_ring.next;
        {
            fs_player_rights player;
            EXPECT_EQ(fs_open("@config", "wb"), nullptr);
        }
        const std::string said = "Can't write \"config\" in the user folder (" + env.user + "): Permission denied";
        EXPECT_EQ(fs_messages_since(mark), std::vector<std::string>{said});
        std::filesystem::permissions(env.user + "config", std::filesystem::perms(0644));
        EXPECT_EQ(qv_test_read_file(env.user + "config"), "laps=9\n");
        EXPECT_EQ(fs_files_below(env.user), std::vector<std::string>{"config"}) << "no temporary file stays";
    }
    // With the right to write, the save replaces it through the rename.
    stream* s = fs_open("@config", "wb");
    ASSERT_NE(s, nullptr);
    fs_puts(s, "laps=5\n");
    EXPECT_EQ(fs_close(s), 1);
    EXPECT_EQ(qv_test_read_file(env.user + "config"), "laps=5\n");
}

TEST(FsStream, FoldersAreNotFiles)
{
    fs_test_env env = fs_fresh_folders("folders-not-files");
    fs_put(env.user + "shelf/book", "b");
    fs_put(env.data + "a.saf", "6 shelf\n-\nmember");
    EXPECT_EQ(read_name("@shelf"), "member") << "the user folder's folder hides nothing";
    EXPECT_EQ(read_name(env.user + "shelf"), "<none>");
    EXPECT_EQ(read_name("@"), "<none>");
    EXPECT_EQ(read_name("@shelf/book"), "b");
}

TEST(FsStream, WritingCreatesFoldersAndReplacesOnlyOnSuccess)
{
    fs_test_env env = fs_fresh_folders("write");
    stream* s = fs_open("@demos/old/one.txt", "wb");
    ASSERT_NE(s, nullptr);
    EXPECT_GE(fs_puts(s, "hello "), 0);
    EXPECT_EQ(fs_printf(s, "%d %.2f", 42, 1.5), 7);
    EXPECT_EQ(fs_putc(s, '\n'), 1);
    EXPECT_EQ(fs_write(s, "end", 3), 3);
    EXPECT_EQ(fs_flush(s), 0);
    EXPECT_FALSE(std::filesystem::exists(env.user + "demos/old/one.txt")) << "written beside, renamed at close";
    EXPECT_EQ(fs_close(s), 1);
    EXPECT_EQ(qv_test_read_file(env.user + "demos/old/one.txt"), "hello 42 1.50\nend");
    // Only the target remains in the folder.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(env.user + "demos/old"))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);

    // A device cannot be replaced; its failed write is reported at close.
    s = fs_open("/dev/full", "wb");
    ASSERT_NE(s, nullptr);
    fs_write(s, "x", 1);
    EXPECT_EQ(fs_close(s), 0);

    // A write that fails keeps the old file.
    s = fs_open("@demos/old/one.txt", "wb");
    fs_puts(s, "partial");
    s->write_failed = 1;  // as a failing fwrite leaves it
    EXPECT_EQ(fs_close(s), 0);
    EXPECT_EQ(qv_test_read_file(env.user + "demos/old/one.txt"), "hello 42 1.50\nend");

    // Writing to a stream opened for reading fails and is reported.
    s = fs_open("@demos/old/one.txt", "rb");
    EXPECT_EQ(fs_putc(s, 'x'), 0);
    EXPECT_EQ(fs_close(s), 0);
}

// A save goes to the user folder or nowhere: with the user folder read-only
// it fails, says so (naming the file, its folder and why, on the message
// lines and on standard error), and neither the data folder nor the file
// the data folder ships changes.
TEST(FsStream, WritesStayInTheUserFolder)
{
    fs_test_env env = fs_fresh_folders("user-only");
    fs_put(env.data + "config", "shipped");
    fs_put(env.data + "starter/lines_novice", "shipped lines");
    const std::vector<std::string> shipped = fs_files_below(env.data);
    for (const char* name : {"@config", "@starter/lines_novice", "@demos/default.qvdemo", "@~config"}) {
        const char* mode = name[1] == '~' ? "~wb" : "wb";
        const char* file = name[1] == '~' ? "@config" : name;
        int mark = msg_ring.next;
        testing::internal::CaptureStderr();
        stream* s;
        {
            fs_read_only_folder read_only(env.user);
            s = fs_open(file, mode);
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s, nullptr) << name;
        if (s)
            fs_close(s);
        const std::string said =
            "Can't write \"" + std::string(file + 1) + "\" in the user folder (" + env.user + "): Permission denied";
        EXPECT_EQ(fs_messages_since(mark), std::vector<std::string>{said.substr(0, MSG_LINE_BYTES - 1)}) << name;
        EXPECT_EQ(err, said + "\n") << name;
        EXPECT_EQ(fs_files_below(env.data), shipped) << name;
        EXPECT_EQ(qv_test_read_file(env.data + "config"), "shipped");
    }
    // Writable again, the save lands in the user folder and shadows the
    // shipped file from then on.
    stream* s = fs_open("@config", "wb");
    ASSERT_NE(s, nullptr);
    fs_puts(s, "mine");
    EXPECT_EQ(fs_close(s), 1);
    EXPECT_EQ(qv_test_read_file(env.user + "config"), "mine");
    EXPECT_EQ(read_name("@config"), "mine");
    EXPECT_EQ(fs_files_below(env.data), shipped);
}

// Without any user folder the data folder takes its place, for writes too,
// and a failed write names it as the data folder.
TEST(FsStream, WithoutAUserFolderWritesGoToTheDataFolder)
{
    fs_test_env env = fs_fresh_folders("no-user");
    {
        qv_env_guard no_xdg("XDG_DATA_HOME", nullptr);
        qv_env_guard no_home("HOME", nullptr);
        fs_reset_for_tests();
        ASSERT_EQ(fs_search_folder_count(), 1);
        stream* s = fs_open("@starter/lines_novice", "wb");
        ASSERT_NE(s, nullptr);
        fs_puts(s, "learned");
        EXPECT_EQ(fs_close(s), 1);
        EXPECT_EQ(qv_test_read_file(env.data + "starter/lines_novice"), "learned");

        int mark = msg_ring.next;
        testing::internal::CaptureStderr();
        {
            fs_read_only_folder read_only(env.data);
            s = fs_open("@config", "wb");
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s, nullptr);
        const std::string said = "Can't write \"config\" in the data folder (" + env.data + "): Permission denied";
        EXPECT_EQ(fs_messages_since(mark), std::vector<std::string>{said.substr(0, MSG_LINE_BYTES - 1)});
        EXPECT_EQ(err, said + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(env.user));
    fs_reset_for_tests();
}

// A write that fails on the way is reported at the close, naming the file
// and the system's reason; the old file stays.
TEST(FsStream, AFailedWriteIsReported)
{
    fs_test_env env = fs_fresh_folders("write-report");
    fs_put(env.user + "results.txt", "old results");
    stream* s = fs_open("@results.txt", "wb");
    ASSERT_NE(s, nullptr);
    int mark = msg_ring.next;
    {
        file_size_limit full(1);
        fs_write(s, "new results", 11);
        EXPECT_EQ(fs_close(s), 0);
    }
    const std::string said = "Can't write \"results.txt\" in the user folder (" + env.user + "): File too large";
    EXPECT_EQ(fs_messages_since(mark), std::vector<std::string>{said.substr(0, MSG_LINE_BYTES - 1)});
    EXPECT_EQ(qv_test_read_file(env.user + "results.txt"), "old results");

    // A pipe where the save goes (a track folder sent by someone) would
    // block the open until something read it: it is no file to save over.
    ASSERT_EQ(mkfifo((env.user + "statues").c_str(), 0644), 0);
    mark = msg_ring.next;
    EXPECT_EQ(fs_open("@statues", "wb"), nullptr);
    const std::string refused = "Can't write \"statues\" in the user folder (" + env.user + "): not a plain file";
    EXPECT_EQ(fs_messages_since(mark), std::vector<std::string>{refused.substr(0, MSG_LINE_BYTES - 1)});
    std::filesystem::remove(env.user + "statues");

    // Given up on purpose, a write is dropped without a word.
    s = fs_open("@results.txt", "wb");
    ASSERT_NE(s, nullptr);
    fs_puts(s, "half");
    mark = msg_ring.next;
    fs_discard(s);
    EXPECT_TRUE(fs_messages_since(mark).empty());
    EXPECT_EQ(qv_test_read_file(env.user + "results.txt"), "old results");
    EXPECT_EQ(fs_files_below(env.user), std::vector<std::string>{"results.txt"}) << "no temporary file stays";
}

// A file being replaced is never read half written: until the close a
// reader finds the old file whole, a reader that opened it before keeps
// reading it after the replacement, and the next open finds the new file
// whole. A write that runs out of room part way changes neither.
TEST(FsStream, AFileBeingReplacedReadsWholeOldOrWholeNew)
{
    fs_test_env env = fs_fresh_folders("replace-read");
    const std::string old_text(20000, 'o'), new_text(30000, 'n');
    fs_put(env.user + "config", old_text);
    stream* early = fs_open("@config", "rb");
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(fs_getc(early), 'o');

    stream* w = fs_open("@config", "wb");
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(fs_write(w, new_text.data(), 15000), 15000);
    ASSERT_EQ(fs_flush(w), 0);
    EXPECT_EQ(read_name("@config"), old_text) << "mid-write";
    ASSERT_EQ(fs_write(w, new_text.data() + 15000, 15000), 15000);
    EXPECT_EQ(fs_close(w), 1);

    EXPECT_EQ(read_all(early), old_text.substr(1)) << "opened before the replacement";
    fs_close(early);
    EXPECT_EQ(read_name("@config"), new_text);

    w = fs_open("@config", "wb");
    ASSERT_NE(w, nullptr);
    {
        file_size_limit full(10000);
        fs_write(w, old_text.data(), 8000);
        EXPECT_EQ(fs_flush(w), 0) << "within the room left";
        EXPECT_EQ(read_name("@config"), new_text);
        fs_write(w, old_text.data(), 8000);
        testing::internal::CaptureStderr();
        EXPECT_EQ(fs_close(w), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("File too large"), std::string::npos);
    }
    EXPECT_EQ(read_name("@config"), new_text);
    EXPECT_EQ(fs_files_below(env.user), std::vector<std::string>{"config"});
}

// A temporary file left behind by a run that broke off part way (a crash
// while a demo was being recorded) does not block the next save of that
// file, also when the new run has the same process id, as it has from run
// to run in a sandbox; the leftover is not touched.
TEST(FsStream, ALeftoverTemporaryFileDoesNotBlockASave)
{
    fs_test_env env = fs_fresh_folders("leftover-temp");
    fs_put(env.user + "config", "old");
    stream* s = fs_open("@config", "wb");
    ASSERT_NE(s, nullptr);
    std::vector<std::string> during = fs_files_below(env.user);
    fs_discard(s);
    ASSERT_EQ(during.size(), 2u);
    const std::string temp = during[0] == "config" ? during[1] : during[0];
    const size_t dash = temp.rfind('-');
    ASSERT_NE(dash, std::string::npos) << temp;
    const std::string next = temp.substr(0, dash + 1) + std::to_string(std::stoul(temp.substr(dash + 1)) + 1);
    fs_put(env.user + next, "left behind");

    s = fs_open("@config", "wb");
    ASSERT_NE(s, nullptr);
    fs_puts(s, "new");
    EXPECT_EQ(fs_close(s), 1);
    EXPECT_EQ(qv_test_read_file(env.user + "config"), "new");
    EXPECT_EQ(qv_test_read_file(env.user + next), "left behind");
    EXPECT_EQ(fs_files_below(env.user), (std::vector<std::string>{"config", next}));
}

TEST(FsStream, BackupCopies)
{
    fs_test_env env = fs_fresh_folders("backup");
    fs_put(env.user + "setup", "v1");
    stream* s = fs_open("@setup", "~wb");
    ASSERT_NE(s, nullptr);
    fs_puts(s, "v2");
    fs_close(s);
    s = fs_open("@setup", "~wb");
    fs_puts(s, "v3");
    fs_close(s);
    EXPECT_EQ(qv_test_read_file(env.user + "setup"), "v3");
    EXPECT_EQ(qv_test_read_file(env.user + "setup.~1~"), "v1");
    EXPECT_EQ(qv_test_read_file(env.user + "setup.~2~"), "v2");
}

TEST(FsStream, RenameNeverReplaces)
{
    fs_test_env env = fs_fresh_folders("rename");
    fs_put(env.user + "demos/a", "A");
    fs_put(env.user + "demos/b", "B");
    EXPECT_EQ(fs_rename("@demos/a", "@demos/b"), 0);
    EXPECT_EQ(qv_test_read_file(env.user + "demos/b"), "B");
    EXPECT_EQ(fs_rename("@demos/a", "@demos/c"), 1);
    EXPECT_EQ(qv_test_read_file(env.user + "demos/c"), "A");
    EXPECT_FALSE(std::filesystem::exists(env.user + "demos/a"));
    EXPECT_EQ(fs_rename("@demos/missing", "@demos/d"), 0);
    EXPECT_EQ(fs_rename("@demos/c", "@../c"), 0);
    EXPECT_EQ(fs_rename((env.user + "demos/c").c_str(), (env.user + "c2").c_str()), 1);
}

// What is left of a stream: exact for loose files and archive members,
// a bound for gzip data, nothing after the end.
TEST(FsStream, RemainingBytes)
{
    fs_test_env env = fs_fresh_folders("remaining");
    fs_put(env.data + "loose", "0123456789");
    fs_put(env.data + "a.saf", "4 m\n-\nabcdxyz");
    fs_put(env.data + "z.gz", gzip_encode(std::string(5000, 'q')));

    stream* s = fs_open("@loose", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(fs_remaining(s), 10);
    char b[4];
    fs_read(s, b, 3);
    fs_peekc(s);
    EXPECT_EQ(fs_remaining(s), 7) << "the lookahead still counts";
    fs_close(s);

    s = fs_open("@m", "rb");
    ASSERT_NE(s, nullptr);
    fs_getc(s);
    EXPECT_EQ(fs_remaining(s), 3) << "the member's window, not the archive's rest";
    fs_close(s);

    s = fs_open("@z", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_GE(fs_remaining(s), 5000);
    std::string all(6000, '\0');
    EXPECT_EQ(fs_read(s, &all[0], 6000), 5000);
    EXPECT_EQ(fs_remaining(s), 0);
    fs_close(s);
}
