// Lines logged from several threads stay whole.
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>
#include <vector>

TEST(LogThreads, StampPrefixAndWholeLines)
{
    truv_log_reset_for_tests();
    std::string path = qv_test_dir() + "/threads.txt";
    // Set before the threads start, since whichever logs first opens the file.
    setenv("TRUV_LOGFILE", path.c_str(), 1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < 200; i++)
                truv_log("thread %d line %d\n", t, i);
        });
    for (auto& th : threads)
        th.join();
    truv_log_close();
    std::string text = qv_test_read_file(path);
    // The text after a stamp may hold no '[', so a line broken into by another thread's stamp does
    // not match and is left over.
    std::regex line(R"(\[\d+:\d\d:\d\d\.\d\d\] [^\[\n]+\n)");
    EXPECT_EQ(std::regex_replace(text, line, ""), "");
    // Two opening lines plus 800 logged ones; this catches lost lines, which the pattern cannot.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 4 * 200);
    truv_log_reset_for_tests();
}
