// Allocation, the fatal out-of-memory path, the string pool and the
// working-set arithmetic.
#include "core/game_globals.h"
#include "core/mem.h"
#include "core/str_pool.h"
#include "platform/truv_audio.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "platform/truv_window.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

TEST(Mem, AllocatesAndFailsFatally)
{
    // A zero size must still give a real pointer, and the std::free below means that blocks come
    // from the C heap.
    void* p = mem_alloc(0);
    EXPECT_NE(p, nullptr);
    std::free(p);
    char* q = static_cast<char*>(mem_alloc(100));
    std::memset(q, 1, 100);
    std::free(q);
    // EXPECT_EXIT runs its statement in a child process, so the exit ends the child and this test
    // carries on.
    EXPECT_EXIT(mem_alloc(-1), ::testing::ExitedWithCode(1), "Error: Out of virtual memory");
}

// The fatal path gives the audio device back before it exits: afterwards a
// new device can open (only one may be open at a time).
TEST(Mem, FatalPathClosesAudio)
{
    auto run = [] {
        game_audio = truv_audio_open_readback(nullptr, 22050, 256);
        // A setup failure in the child exits with 3, so it cannot pass for the expected 1.
        if (!game_audio)
            std::exit(3);
        // Registered first because mem_alloc does not return here. The handler runs during exit,
        // after the fatal path has let go of the device, and its line on stderr is what the parent
        // matches.
        std::atexit([] {
            if (audio_device* again = truv_audio_open_readback(nullptr, 22050, 256)) {
                std::fprintf(stderr, "audio was closed\n");
                truv_audio_close(again);
            }
        });
        mem_alloc(-1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "Out of virtual memory.*audio was closed");
}

// The window goes too (under the test X server; skipped without one).
TEST(Mem, FatalPathClosesTheWindow)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display";
    // The path is built in the parent because the child writes the log and the parent reads it
    // afterwards. The setenv below changes only the child's environment.
    std::string log = qv_test_dir() + "/fatal_window_log.txt";
    auto run = [&] {
        setenv("TRUV_LOGFILE", log.c_str(), 1);
        truv_log_reset_for_tests();
        game_window = truv_gl_window_open("fatal", 64, 64, 0, 0, 16, 0, 0);
        if (!game_window)
            std::exit(3);
        mem_alloc(-1);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "Out of virtual memory");
    EXPECT_NE(qv_test_read_file(log).find("Deleting OpenGL context"), std::string::npos);
}

TEST(Mem, InternedStringsAreShared)
{
    // Two separate arrays rule out equal addresses from merged literals. Changing a[0] later shows
    // that the pool keeps its own copy.
    char a[] = "texture-red";
    char b[] = "texture-red";
    const char* x = str_intern(a);
    EXPECT_EQ(x, str_intern(b));
    EXPECT_NE(x, static_cast<const char*>(a));
    EXPECT_NE(x, str_intern("Texture-Red"));
    a[0] = 'X';
    EXPECT_STREQ(x, "texture-red");
    for (int i = 0; i < 100; i++)  // past the first growth
        str_intern(std::to_string(i).c_str());
    EXPECT_EQ(x, str_intern("texture-red"));
}

TEST(Mem, WorkingSetRange)
{
    const unsigned long long MIB = 1024ull * 1024ull;
    struct range_case {
        unsigned long long physical;
        int set;
        unsigned min, max;
    };
    // The 64 and 512 MiB rows follow physical size minus 32 MiB: 512 - 32 = 480 MiB = 503316480.
    // Both larger rows stop at 1024 to 2016 MiB.
    const range_case cases[] = {
        {48 * MIB, 0, 0, 0},
        {64 * MIB, 1, 32 * MIB, 32 * MIB},
        {512 * MIB, 1, 503316480u, 503316480u},
        {3072 * MIB, 1, 1073741824u, 2113929216u},
        {64 * 1024 * MIB, 1, 1073741824u, 2113929216u},
    };
    for (const range_case& c : cases) {
        unsigned min = 0, max = 0;
        EXPECT_EQ(mem_working_set_range(c.physical, &min, &max), c.set) << c.physical;
        if (c.set) {
            EXPECT_EQ(min, c.min) << c.physical;
            EXPECT_EQ(max, c.max) << c.physical;
        }
    }
}

TEST(Mem, WorkingSetReportsHonestly)
{
    std::string log = qv_test_dir() + "/ws_log.txt";
    qv_env_guard logfile("TRUV_LOGFILE", log.c_str());
    truv_log_reset_for_tests();
    mem_tune_working_set();
    // Closed before the file is read back, so that text still held in a buffer reaches it.
    truv_log_close();
    std::string text = qv_test_read_file(log);
    EXPECT_NE(text.find("Setting working set range to "), std::string::npos);
    EXPECT_NE(text.find("Working set update failed\n"), std::string::npos);
    EXPECT_EQ(text.find("successfully"), std::string::npos);
    truv_log_reset_for_tests();
}
