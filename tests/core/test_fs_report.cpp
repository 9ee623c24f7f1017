// The lines that let a player find a file: which copy a name reads (a loose
// file in the user or data folder, a variant, an archive member, a path
// outside both), shown after a reader's messages about it.
#include "core/fs_report.h"
#include "core/fs_stream.h"
#include "fs_test_env.h"
#include "tools/lib/saf_writer.h"
#include "tools/lib/scram_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The line shown for the name, or "<nothing>".
std::string source_line(const char* name)
{
    int mark = msg_ring.next;
    fs_report_source_of(name);
    std::vector<std::string> shown = fs_messages_since(mark);
    return shown.empty() ? "<nothing>" : shown.back();
}

}  // namespace

TEST(FsReport, NamesTheCopyANameReads)
{
    fs_test_env env = fs_fresh_folders("copies");
    fs_put(env.user + "starter/terrain.hf", "damaged");
    fs_put(env.data + "starter/terrain.hf", "shipped");
    fs_put(env.data + "starter/tilemap.gz", gzip_encode("tiles"));
    fs_put(env.data + "starter/Shadows.pgm", "P5");
    saf_writer w;
    ASSERT_TRUE(saf_writer_add(w, "starter/lighting", "sun"));
    fs_put(env.data + "zzzz.saf", "");
    ASSERT_TRUE(saf_writer_write(w, env.data + "zzzz.saf"));
    const std::string outside = qv_test_make_dir("outside") + "/picture.png";
    fs_put(outside, "x");

    const struct {
        const char* what;
        std::string name, line;
    } cases[] = {
        {"the user folder's copy shadows the shipped one", "@starter/terrain.hf",
         "File \"starter/terrain.hf\" in the user folder (" + env.user + ")"},
        {"a variant is named as found", "@starter/tilemap",
         "File \"starter/tilemap.gz\" in the data folder (" + env.data + ")"},
        {"an archive member", "@starter/lighting",
         "File \"starter/lighting\" in the archive \"zzzz.saf\" in the data folder (" + env.data + ")"},
        {"a loose file found by its name in other letter case", "@starter/shadows.pgm",
         "File \"starter/Shadows.pgm\" in the data folder (" + env.data + ")"},
        {"a real path outside both folders", outside, "File \"" + outside + "\""},
        {"a name that reads nothing", "@starter/missing", "<nothing>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(source_line(c.name.c_str()), c.line.substr(0, MSG_LINE_BYTES - 1)) << c.what;
}

// A user folder inside the data folder is still the user folder; without a
// user folder the data folder takes its place and its name.
TEST(FsReport, NamesTheFolderThatHoldsThePath)
{
    fs_test_env env = fs_fresh_folders("nested");
    setenv("XDG_DATA_HOME", (env.data + "xdg").c_str(), 1);
    fs_reset_for_tests();
    const std::string user = env.data + "xdg/Qorvath/";
    EXPECT_EQ(fs_where((user + "config").c_str()), "\"config\" in the user folder (" + user + ")");
    EXPECT_EQ(fs_where((env.data + "config").c_str()), "\"config\" in the data folder (" + env.data + ")");

    qv_env_guard no_xdg("XDG_DATA_HOME", nullptr);
    qv_env_guard no_home("HOME", nullptr);
    fs_reset_for_tests();
    ASSERT_EQ(fs_search_folder_count(), 1);
    EXPECT_EQ(fs_where((env.data + "config").c_str()), "\"config\" in the data folder (" + env.data + ")");
    EXPECT_EQ(fs_where(nullptr), "(unknown)");
    fs_reset_for_tests();
}

// Only a reader that said something about its file names it afterwards.
TEST(FsReport, NamesTheFileOnlyAfterMessages)
{
    fs_test_env env = fs_fresh_folders("after");
    fs_put(env.user + "lighting", "bad key");
    stream* s = fs_open("@lighting", "rb");
    ASSERT_NE(s, nullptr);
    int mark = msg_ring.next;
    fs_report_source_after(s, msg_print_count());
    EXPECT_TRUE(fs_messages_since(mark).empty());
    unsigned count = msg_print_count();
    msg_print("Error reading lighting: Unknown identifier 'bad'\n");
    fs_report_source_after(s, count);
    EXPECT_EQ(fs_messages_since(mark),
              (std::vector<std::string>{"Error reading lighting: Unknown identifier 'bad'\n",
                                        "File \"lighting\" in the user folder (" + env.user + ")"}));
    fs_close(s);
}
