// Start-up: the user folder and its log, the base-archive digest check, and
// opening the user folder in the file browser.
#include "core/fs_paths_test.h"
#include "core/fs_startup.h"
#include "core/rmd160.h"
#include "fs_test_env.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

// Runs start-up against temporary folders and watches its effects: the result of the base archive
// check, the user folder, the log file and the call to the desktop's file opener. The expected
// digest, the log and the remembered folders are state of the whole process, so the order of steps
// inside each test matters. The opener is replaced by a small script found through PATH, which
// records its arguments for the test to read.
TEST(FsStartup, BaseArchiveDigest)
{
    fs_test_env env = fs_fresh_folders("startup");
    EXPECT_EQ(fs_set_base_digest("not a digest"), 0);
    EXPECT_EQ(fs_set_base_digest("9c1185a5c5e9fc54612808977ee8f548b2258d3"), 0) << "39 digits";
    EXPECT_EQ(fs_set_base_digest("9c1185a5c5e9fc54612808977ee8f548b2258d31x"), 0) << "41 characters";

    // Over 1 MiB: only the head counts, so a change after it still matches.
    std::string archive(FS_BASE_DIGEST_BYTES + 5000, 'a');
    fs_put(env.data + "zzzz.saf", archive);
    char hex[41];
    ASSERT_EQ(fs_digest_file_head((env.data + "zzzz.saf").c_str(), hex), 1);
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    // Computed separately over the head alone, to confirm that fs_digest_file_head stops there.
    rmd160_update(&ctx, archive.data(), FS_BASE_DIGEST_BYTES);
    rmd160_final(&ctx);
    EXPECT_EQ(rmd160_hex_equals(hex, ctx.digest), 1);
    fs_put(env.data + "zzzz.saf", archive.substr(0, FS_BASE_DIGEST_BYTES) + "changed tail");

    // Also shows that the rejected strings above were not kept.
    EXPECT_EQ(fs_startup(), 0) << "no expected digest yet";
    std::string upper = hex;
    // The cast matters because toupper is undefined for negative char values. Upper case must
    // match too, though fs_base_digest returns the spelling it was given.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_EQ(fs_set_base_digest(upper.c_str()), 1);
    EXPECT_STREQ(fs_base_digest(), upper.c_str());
    EXPECT_EQ(fs_startup(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(env.user)) << "the user folder is made";

    fs_put(env.data + "zzzz.saf", "b" + archive.substr(1));
    EXPECT_EQ(fs_startup(), 0) << "a changed head";
    std::filesystem::remove(env.data + "zzzz.saf");
    EXPECT_EQ(fs_startup(), 0) << "missing";
    // In the user folder it counts as well.
    fs_put(env.user + "zzzz.saf", archive);
    EXPECT_EQ(fs_startup(), 1);
}

TEST(FsStartup, LogGoesToTheUserFolder)
{
    fs_test_env env = fs_fresh_folders("startup-log");
    // A set TRUV_LOGFILE could send the log elsewhere than lastlog.txt.
    qv_env_guard no_logfile("TRUV_LOGFILE", nullptr);
    truv_log_reset_for_tests();
    fs_startup();
    truv_log("after start-up\n");
    // Closing comes before reading, so that buffered text has reached the file.
    truv_log_close();
    std::string text = qv_test_read_file(env.user + "lastlog.txt");
    EXPECT_NE(text.find("after start-up"), std::string::npos);
    truv_log_reset_for_tests();
}

// The folder is handed to xdg-open as one argument: its characters never
// reach a shell.
TEST(FsStartup, OpensTheUserFolderWithoutAShell)
{
    std::string root = qv_test_make_dir("browser");
    std::string bin = root + "/bin";
    std::string out = root + "/args.txt";
    // The script writes to a .tmp file and then renames it, so the awaited file appears with its
    // content complete.
    fs_put(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$QV_TEST_ARGS.tmp\"\nmv "
                              "\"$QV_TEST_ARGS.tmp\" \"$QV_TEST_ARGS\"\n");
    std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
    // A shell would split this name at the space and the semicolon and expand $HOME.
    std::string odd = root + "/x; touch $HOME-pwned 'q'";
    std::filesystem::create_directories(odd);
    // The script's folder goes first so it is found ahead of an installed xdg-open; the rest of
    // PATH stays because the script needs mv.
    qv_env_guard path("PATH", (bin + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")).c_str());
    qv_env_guard args("QV_TEST_ARGS", out.c_str());
    qv_env_guard xdg("XDG_DATA_HOME", odd.c_str());
    fs_reset_for_tests();

    ASSERT_EQ(fs_open_user_folder(), 1);
    // The call returns without waiting for the script, so this polls for up to 500 × 10 ms, about
    // 5 seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(out); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Collects children that have already finished, without blocking on one still running.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    // The leading 1 is the argument count, so the odd path arrived whole, here without a trailing
    // slash.
    EXPECT_EQ(qv_test_read_file(out), "1\n" + odd + "/Qorvath\n");
    EXPECT_TRUE(std::filesystem::is_directory(odd + "/Qorvath"));
    fs_reset_for_tests();
}
