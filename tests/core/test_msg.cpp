// The message ring and its log lines.
#include "core/game_globals.h"
#include "core/msg.h"
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class MsgTest : public ::testing::Test {
protected:
    std::string log;
    // The log path is set before the log is reset, so that lines written afterwards go to this
    // test's own file. The ring is a global, so its position, visible count and expiry are cleared
    // too.
    void SetUp() override
    {
        log = qv_test_dir() + "/msg_log.txt";
        setenv("TRUV_LOGFILE", log.c_str(), 1);
        truv_log_reset_for_tests();
        msg_clear_all();
        msg_ring.next = 0;
        msg_ring.visible = 0;
        msg_ring.expiry = 0;
        game_time = 0;
        g_settings.message_lines = 5;
    }
    void TearDown() override { truv_log_reset_for_tests(); }
};

}  // namespace

TEST_F(MsgTest, RingWrapsAndCutsLines)
{
    // The ring holds 1000 lines: number 999 fills the last slot and next returns to 0, so one more
    // line overwrites the oldest.
    for (int i = 0; i < 1000; i++)
        msg_print(("line " + std::to_string(i)).c_str());
    EXPECT_EQ(msg_ring.next, 0);
    EXPECT_STREQ(msg_ring.lines[999], "line 999");
    msg_print("wrapped");
    EXPECT_STREQ(msg_ring.lines[0], "wrapped");
    EXPECT_EQ(msg_ring.next, 1);

    // A slot keeps 127 characters and its terminator. Longer text is cut in the ring only.
    std::string exact(127, 'x');
    msg_print(exact.c_str());
    EXPECT_EQ(std::string(msg_ring.lines[1]), exact);
    std::string longer(200, 'y');
    msg_print(longer.c_str());
    EXPECT_EQ(std::string(msg_ring.lines[2]), std::string(127, 'y'));
    truv_log_close();
    EXPECT_NE(qv_test_read_file(log).find(longer + "\n"), std::string::npos) << "logged whole";
}

TEST_F(MsgTest, VisibleLinesAgeOut)
{
    // msg_print returns the number of visible lines, which message_lines caps at 5.
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(msg_print("m"), i < 5 ? i + 1 : 5);
    EXPECT_EQ(msg_ring.visible, 5);
    game_time = 2.0;  // not past the expiry yet
    msg_age_lines();
    EXPECT_EQ(msg_ring.visible, 5);
    game_time = 2.01;
    msg_age_lines();
    EXPECT_EQ(msg_ring.visible, 4);
    // The line dropped at 2.01 set the next expiry five seconds on, to 7.01, so 7.0 is too early
    // and 7.02 drops one more.
    game_time = 7.0;
    msg_age_lines();
    EXPECT_EQ(msg_ring.visible, 4);
    game_time = 7.02;
    msg_age_lines();
    EXPECT_EQ(msg_ring.visible, 3);
    EXPECT_DOUBLE_EQ(msg_ring.expiry, 12.02);
}

TEST_F(MsgTest, LogLinesEndOnceAndResetColour)
{
    msg_print("plain");
    msg_print("ends\n");
    msg_print("\033[31mred");
    msg_print("");
    truv_log_close();
    std::string text = qv_test_read_file(log);
    // The log adds a newline only where the text has none, and a colour reset only after an escape
    // sequence. The ring keeps the text as given.
    EXPECT_NE(text.find("plain\n"), std::string::npos);
    EXPECT_NE(text.find("ends\n"), std::string::npos);
    EXPECT_EQ(text.find("ends\n\n"), std::string::npos);
    EXPECT_NE(text.find("\033[31mred\033[0m\n"), std::string::npos);
    EXPECT_STREQ(msg_ring.lines[1], "ends\n");
}
