// The qorvath program under the test X server: it logs, draws frames and
// ends with status 0 on SIGTERM or SIGINT.
#include "platform/truv_clock.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

bool wait_for_text(const std::string& path, const std::string& text, int ms)
{
    int64_t until = truv_clock_ms() + ms;
    while (truv_clock_ms() < until) {
        if (qv_test_read_file(path).find(text) != std::string::npos)
            return true;
        usleep(20000);
    }
    return false;
}

// Status of the child, or -1 when it did not end within the time.
int wait_exit(pid_t pid, int ms)
{
    int64_t until = truv_clock_ms() + ms;
    while (truv_clock_ms() < until) {
        int status = 0;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return status;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

TEST(Program, LogsDrawsAndStopsOnSignals)
{
    for (int sig : {SIGTERM, SIGINT}) {
        std::string dir = qv_test_make_dir(sig == SIGTERM ? "term" : "int");
        std::string log = dir + "/qorvath log.txt";
        setenv("TRUV_LOGFILE", log.c_str(), 1);
        // The game data is the generated archive beside the program.
        unsetenv("QV_HOME");
        std::string bin = std::string(QV_BIN_DIR) + "/qorvath";
        char* argv[] = {const_cast<char*>(bin.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, bin.c_str(), nullptr, nullptr, argv, environ), 0);

        ASSERT_TRUE(wait_for_text(log, "First frame drawn", 20000)) << qv_test_read_file(log);
        usleep(200000);
        kill(pid, sig);
        int status = wait_exit(pid, 20000);
        ASSERT_NE(status, -1) << "still running after the signal";
        EXPECT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);

        std::string text = qv_test_read_file(log);
        const std::regex prefix(R"(\[\d+:\d\d:\d\d\.\d\d\] )");
        std::string opened = "Logfile \"" + log + "\" opened\n";
        size_t at = text.find(opened);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_TRUE(std::regex_match(text.substr(0, at), prefix)) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"((^|\n)\[\d+:\d\d:\d\d\.\d\d\] TRUV 0\.31\n)"))) << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(Stopping after ([2-9]|\d\d+) frames)"))) << text;
        EXPECT_NE(text.find("Window shutdown complete\n"), std::string::npos) << text;
    }
}

}  // namespace
