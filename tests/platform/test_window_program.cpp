// The qorvath program under the test X server: it logs, draws frames and
// ends with status 0 on SIGTERM or SIGINT. Without a display it says so and
// ends with status 1, unless a video driver is asked for by name.
#include "platform/truv_clock.h"
#include "qv_test.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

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

// Starts qorvath with this process's environment less `drop`, plus `add`
// ("NAME=value"), its standard error in `err`; 0 when it cannot start.
pid_t spawn_program(const std::vector<std::string>& drop, const std::vector<std::string>& add, const std::string& err)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        bool dropped = false;
        for (const std::string& name : drop)
            dropped = dropped || std::strncmp(*e, (name + "=").c_str(), name.size() + 1) == 0;
        if (!dropped)
            env.push_back(*e);
    }
    env.insert(env.end(), add.begin(), add.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    std::string bin = std::string(QV_BIN_DIR) + "/qorvath";
    char* argv[] = {&bin[0], nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int r = posix_spawn(&pid, bin.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    return r == 0 ? pid : 0;
}

const std::vector<std::string> DISPLAY_VARIABLES = {"DISPLAY",      "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                                    "TRUV_LOGFILE", "TRUV_OPTIONS",    "QV_HOME"};

TEST(Program, WithoutADisplaySaysSoAndFails)
{
    // The message box a player gets must not hold the exit up either.
    const struct {
        const char* what;
        const char* options;
    } cases[] = {
        {"no message box", "[msgbox:no]"},
        {"message box", ""},
        {"message thread", "[msgbox:no][threaded:yes]"},
    };
    for (const auto& c : cases) {
        std::string dir = qv_test_make_dir(std::string("nodisplay ") + c.what);
        std::string log = dir + "/log.txt", err = dir + "/stderr.txt";
        pid_t pid =
            spawn_program(DISPLAY_VARIABLES, {"TRUV_LOGFILE=" + log, std::string("TRUV_OPTIONS=") + c.options}, err);
        ASSERT_NE(pid, 0) << c.what;
        int status = wait_exit(pid, 20000);
        ASSERT_NE(status, -1) << c.what << ": still running without a display\n" << qv_test_read_file(log);
        EXPECT_TRUE(WIFEXITED(status)) << c.what << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;

        std::string said = qv_test_read_file(err);
        EXPECT_NE(said.find("Can't open the window\n"), std::string::npos) << c.what << ": " << said;
        EXPECT_NE(said.find("neither DISPLAY nor WAYLAND_DISPLAY is set"), std::string::npos) << c.what << ": " << said;
        std::string text = qv_test_read_file(log);
        EXPECT_NE(text.find("Can't create window!"), std::string::npos) << c.what << ": " << text;
        EXPECT_EQ(text.find("First frame drawn"), std::string::npos) << c.what << ": " << text;
    }
}

TEST(Program, RunsOnTheVideoDriverAskedFor)
{
    std::string dir = qv_test_make_dir("offscreen");
    std::string log = dir + "/log.txt", err = dir + "/stderr.txt";
    // This driver draws through Mesa's EGL, which SDL unloads before the leak
    // check runs: what EGL leaks can no longer be named for a suppression.
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> drop = DISPLAY_VARIABLES;
    drop.push_back("ASAN_OPTIONS");
    pid_t pid = spawn_program(drop,
                              {"TRUV_LOGFILE=" + log, "TRUV_OPTIONS=[msgbox:no]", "SDL_VIDEODRIVER=offscreen",
                               std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"},
                              err);
    ASSERT_NE(pid, 0);
    bool drawn = wait_for_text(log, "First frame drawn", 20000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(drawn) << qv_test_read_file(log) << qv_test_read_file(err);
    ASSERT_NE(status, -1) << "still running after the signal";
    EXPECT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(err);
    EXPECT_NE(qv_test_read_file(log).find("Window shutdown complete\n"), std::string::npos);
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
        // A little more time to draw; how many frames fit in it depends on how
        // busy the machine is, so the count below only has to be at least one.
        usleep(1000000);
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
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(Stopping after [1-9]\d* frames)"))) << text;
        EXPECT_NE(text.find("Window shutdown complete\n"), std::string::npos) << text;
    }
}

}  // namespace
