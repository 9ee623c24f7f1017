// The log's opening rules, its commands and the time-stamp prefix.
#include "platform/truv_clock.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

namespace {

// The log's state outlasts a single test. The reset before makes the next message choose the file
// afresh, and the one after keeps later tests out of this test's file.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override { truv_log_reset_for_tests(); }
    void TearDown() override { truv_log_reset_for_tests(); }
};

// Strips the "[h:mm:ss.cc] " prefixes so lines can be compared.
std::string without_stamps(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"(\[\d+:\d\d:\d\d\.\d\d\] )"), "");
}

}  // namespace

// Each case logs a first message, an ordinary line, the closing null and one line more, then
// compares the file. The "%s" in the expected text stands for the path.
TEST_F(LogTest, OpeningRules)
{
    struct opening_case {
        const char* what;
        bool env_set;          // TRUV_LOGFILE points at the file
        const char* prefix;    // prefix of the name in the configuring message
        bool configure;        // first message is the configuring one
        const char* flags;     // TRUV_LOGFILE_FLAGS or null
        bool existing;         // the file holds a line before
        const char* expected;  // file contents without stamps, null = untouched
    };
    const opening_case cases[] = {
        {"configuring >> appends", false, ">>", true, nullptr, true, "old\nLogfile \"%s\" opened\nTRUV 0.31\nline\n"},
        {"configuring > truncates", false, ">", true, nullptr, true, "Logfile \"%s\" opened\nTRUV 0.31\nline\n"},
        {"configuring plain name truncates", false, "", true, nullptr, true,
         "Logfile \"%s\" opened\nTRUV 0.31\nline\n"},
        {"flags override the mode", false, "", true, "a", true, "old\nLogfile \"%s\" opened\nTRUV 0.31\nline\n"},
        {"environment wins over the message", true, "", true, nullptr, false,
         "Logfile \"%s\" opened\nTRUV 0.31\nline\n"},
        {"ordinary first message with the environment", true, "", false, nullptr, false,
         "Logfile \"%s\" opened\nTRUV 0.31\nfirst\nline\n"},
        {"ordinary first message without it: nothing for the run", false, "", false, nullptr, true, "old\n"},
    };
    int n = 0;
    for (const opening_case& c : cases) {
        SCOPED_TRACE(c.what);
        truv_log_reset_for_tests();
        // A file per case, so that no case finds text left by another.
        std::string path = qv_test_dir() + "/open" + std::to_string(n++) + ".txt";
        std::string other = path + ".other";
        if (c.existing)
            qv_test_write_file(path, "old\n");
        qv_env_guard env("TRUV_LOGFILE", c.env_set ? path.c_str() : nullptr);
        qv_env_guard flags("TRUV_LOGFILE_FLAGS", c.flags);
        if (c.configure) {
            // With the environment set, the message names the other file. That file must stay
            // empty, which proves that the message's path was not used.
            std::string msg = std::string("TRUV_LOGFILE=") + c.prefix + (c.env_set ? other : path);
            truv_log(msg.c_str(), 0);
        } else {
            truv_log("first\n");
        }
        truv_log("line\n");
        truv_log(nullptr);
        // Must not show up in the file: a closed log is not opened again by a later message.
        truv_log("after close\n");

        char expected[1024];
        std::snprintf(expected, sizeof expected, c.expected, path.c_str());
        EXPECT_EQ(without_stamps(qv_test_read_file(path)), expected);
        EXPECT_EQ(qv_test_read_file(other), "");
    }
}

// The opening line repeats the path. Taken as a format, its "%s%n" would read arguments nobody
// passed, and "%n" would write through one.
TEST_F(LogTest, PercentInTheConfiguredPathIsNotAFormat)
{
    qv_env_guard env("TRUV_LOGFILE", nullptr);
    std::string dir = qv_test_make_dir("100%s%n");
    std::string path = dir + "/lastlog.txt";
    std::string msg = "TRUV_LOGFILE=" + path;
    truv_log(msg.c_str(), 0);
    truv_log("hello %d\n", 7);
    truv_log_close();
    EXPECT_EQ(without_stamps(qv_test_read_file(path)), "Logfile \"" + path + "\" opened\nTRUV 0.31\nhello 7\n");
}

TEST_F(LogTest, CommandsAndErrors)
{
    std::string path = qv_test_dir() + "/commands.txt";
    qv_env_guard env("TRUV_LOGFILE", path.c_str());
    // A message starting with byte 0x13 is a command and is not written, so none of the three here
    // appear in the expected text.
    truv_log("\x13NOFLUSH");
    truv_log("a\n");
    // Split in two because F is a hex digit: in one piece the escape would be read as \x13F.
    truv_log("\x13"
             "FLUSH");
    truv_log("\x13whatever");
    EXPECT_STREQ(truv_last_error(), "Unknown");
    // The last error keeps the text as given, while the log line gains "Error: " in front and a
    // further newline behind, hence the blank line at the end of the file.
    truv_log_error("Can't create window!\n");
    EXPECT_STREQ(truv_last_error(), "Can't create window!\n");
    truv_log_close();
    EXPECT_EQ(without_stamps(qv_test_read_file(path)),
              "Logfile \"" + path + "\" opened\nTRUV 0.31\na\nError: Can't create window!\n\n");
}

TEST_F(LogTest, CloseBeforeTheFirstMessageAndALateConfiguringOne)
{
    qv_env_guard env("TRUV_LOGFILE", nullptr);
    std::string dir = qv_test_make_dir("late%s%n");
    std::string path = dir + "/lastlog.txt";
    // Nothing is open yet, so the first message still configures the log.
    truv_log(nullptr);
    truv_log(("TRUV_LOGFILE=" + path).c_str(), 0);
    // A late configuring message opens nothing and is written as it is.
    std::string late = "TRUV_LOGFILE=" + dir + "/other.txt\n";
    // The text holds "%s%n" from the directory's name and still has to arrive unchanged.
    truv_log(late.c_str(), 0);
    truv_log_close();
    EXPECT_EQ(without_stamps(qv_test_read_file(path)), "Logfile \"" + path + "\" opened\nTRUV 0.31\n" + late);
    EXPECT_EQ(qv_test_read_file(dir + "/other.txt"), "");
}

// Hundredths are cut, not rounded: 999000 microseconds give 99 and carry nothing into the seconds,
// and 9000 give 00. Hours are not wrapped at a day. 3725 seconds are 1 hour, 2 minutes and 5
// seconds.
TEST(LogStamp, HoursMinutesSecondsHundredths)
{
    struct stamp_case {
        int s, us;
        const char* want;
    };
    const stamp_case cases[] = {
        {0, 0, "[0:00:00.00] "},
        {3725, 500000, "[1:02:05.50] "},
        {59, 999000, "[0:00:59.99] "},
        {3600 * 27 + 60 * 59 + 1, 9000, "[27:59:01.00] "},
        {0x7fffffff, 999000, "[596523:14:07.99] "},
    };
    for (const stamp_case& c : cases) {
        char out[64];
        truv_log_stamp(out, c.s, c.us);
        EXPECT_STREQ(out, c.want) << c.s << " " << c.us;
    }
}
