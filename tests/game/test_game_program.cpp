// The qorvath program run whole under the test X server: start-up and
// shutdown in their orders as the log shows them, SIGTERM through the
// ordinary shutdown, and each failure with its message and exit status.
#include "platform/truv_clock.h"
#include "qv_test.h"
#include "race_server.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        usleep(20000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// One run's folder: its own user folder (XDG_DATA_HOME), log and outputs.
// The game data is the generated archive beside the program, with its
// starter track.
struct run_dir {
    std::string root, user, log, out, err;
};

run_dir make_run(const std::string& name)
{
    run_dir d;
    d.root = qv_test_make_dir(name);
    d.user = d.root + "/xdg/Qorvath";
    std::filesystem::create_directories(d.user);
    d.log = d.root + "/log.txt";
    d.out = d.root + "/stdout.bin";
    d.err = d.root + "/stderr.txt";
    return d;
}

// Starts qorvath with the arguments, this environment with the run's user
// folder and log (QV_HOME unset: the data beside the program) plus `extra`,
// through the `wrapper` command line when one is given.
pid_t spawn(const run_dir& d, const std::vector<std::string>& args, const std::vector<std::string>& extra = {},
            const std::vector<std::string>& wrapper = {})
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "QV_HOME=", 8) && std::strncmp(*e, "XDG_DATA_HOME=", 14) &&
            std::strncmp(*e, "TRUV_LOGFILE=", 13) && std::strncmp(*e, "TRUV_OPTIONS=", 13))
            env.push_back(*e);
    }
    env.push_back("XDG_DATA_HOME=" + d.root + "/xdg");
    env.push_back("TRUV_LOGFILE=" + d.log);
    env.push_back("TRUV_OPTIONS=[msgbox:no]");
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);

    std::vector<std::string> words = wrapper;
    words.push_back(std::string(QV_BIN_DIR) + "/qorvath");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(&w[0]);
    argv.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, d.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, d.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int r = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return r == 0 ? pid : 0;
}

// Each text found in the log after the one before it.
void expect_in_order(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find(t, at);
        ASSERT_NE(found, std::string::npos) << "\"" << t << "\" missing or out of order in\n" << log;
        at = found + t.size();
    }
}

TEST(GameProgram, StartsOnATrackAndShutsDownInOrderOnSigterm)
{
    run_dir d = make_run("order");
    pid_t pid = spawn(d, {"--track", "starter", "--debug"});
    ASSERT_NE(pid, 0);
    bool up = wait_for_text(d.log, "First frame drawn", 20000);
    usleep(300000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(up) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_NE(status, -1) << "still running after the signal";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(d.err);

    expect_in_order(qv_test_read_file(d.log),
                    {"Logfile \"", "starter -> Starter Loop\n", "Creating window",
                     "GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: ", "First frame drawn\n",
                     "Stopping after ", "Deallocating bikes\n", "Finished deallocating bikes\n", "Deallocating track\n",
                     "Finished deallocating track\n", "Window shutdown complete\n"});
    EXPECT_EQ(qv_test_read_file(d.out), "") << "nothing on standard output";
}

// --track alone races one robot on that track behind the main menu, and
// --record-video writes the frames of that race to standard output.
TEST(GameProgram, TheTrackNamedOnTheCommandLineIsRacedAndRecorded)
{
    run_dir d = make_run("start-up race");
    pid_t pid = spawn(d, {"--track", "starter", "--record-video"});
    ASSERT_NE(pid, 0);
    bool raced = wait_for_text(d.log, "MB texture memory used", 30000);
    int64_t until = truv_clock_ms() + 10000;
    std::error_code error;
    while (truv_clock_ms() < until && std::filesystem::file_size(d.out, error) < 100000)
        usleep(50000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(raced) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(d.err);
    expect_in_order(qv_test_read_file(d.log),
                    {"First frame drawn\n", "Resetting...\n", "Deallocating bikes\n", "Finished deallocating bikes\n",
                     "Loading track...\n", "Loading bikes...\n", "MB texture memory used\n", "Stopping after "});
    char head[3] = {};
    FILE* f = std::fopen(d.out.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fread(head, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_STREQ(head, "P6") << "binary PPM frames of the race";
    std::filesystem::remove(d.out);
}

// A --track that names no installed track leaves the Track choice as it
// was, and the start-up race runs on that choice's track.
TEST(GameProgram, AnUnknownTrackStillStartsTheRace)
{
    run_dir d = make_run("unknown track");
    pid_t pid = spawn(d, {"--track", "nosuch"});
    ASSERT_NE(pid, 0);
    bool raced = wait_for_text(d.log, "Loading track...\n", 30000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(d.err);
    EXPECT_TRUE(raced) << qv_test_read_file(d.log);
    expect_in_order(qv_test_read_file(d.log),
                    {"Can't find track 'nosuch'", "Creating window", "First frame drawn\n", "Loading track...\n"});
    EXPECT_EQ(qv_test_read_file(d.err), "Can't find track 'nosuch'\n") << "said where it was typed";
}

TEST(GameProgram, HelpListsTheOptionsAndExits)
{
    run_dir d = make_run("help");
    pid_t pid = spawn(d, {"--help"});
    ASSERT_NE(pid, 0);
    int status = wait_exit(pid, 20000);
    ASSERT_NE(status, -1) << "still running";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string out = qv_test_read_file(d.out);
    EXPECT_EQ(out.rfind("Usage: qorvath", 0), 0u) << out;
    for (const char* line : {"\n  --fugly ", "\n  --track FOLDER ", "\n  --password-file FILE ", "\n  --help "})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    EXPECT_EQ(qv_test_read_file(d.err), "");
    EXPECT_EQ(qv_test_read_file(d.log).find("Creating window"), std::string::npos) << "no window";
}

// The password of a race server given the safe ways: the server takes its
// proof (and sends the track), and neither the log nor standard error ever
// holds it.
TEST(GameProgram, ThePasswordFromAFileOrTheEnvironmentReachesTheServerAndNoLog)
{
    const std::string password = "horse-battery-staple";
    const std::string dir = qv_test_make_dir("password files");
    qv_test_write_file(dir + "/good", password + "\n");
    qv_test_write_file(dir + "/bad", "not-it\n");
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool accepted;
    } cases[] = {
        {"file", {"--password-file", dir + "/good"}, {}, true},
        {"environment", {}, {"QV_PASSWORD=" + password}, true},
        {"file over environment", {"--password-file", dir + "/bad"}, {"QV_PASSWORD=" + password}, false},
        {"command line over environment", {"--password", password}, {"QV_PASSWORD=not-it"}, true},
    };
    for (const auto& c : cases) {
        race_server srv;
        ASSERT_TRUE(srv.open());
        srv.password = password.c_str();
        run_dir d = make_run(std::string("password ") + c.what);
        std::vector<std::string> args = {"--connect", srv.host(), "--debug"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        pid_t pid = spawn(d, args, c.env);
        ASSERT_NE(pid, 0) << c.what;
        // The server's clock, until the client answers the track or hears
        // that its password is wrong.
        int64_t until = truv_clock_ms() + 30000;
        while (truv_clock_ms() < until && srv.of_kind(NET_TRACK_ACK).empty() &&
               qv_test_read_file(d.log).find("Wrong password") == std::string::npos) {
            srv.step();
            usleep(1000000 / 128);
        }
        kill(pid, SIGTERM);
        int status = wait_exit(pid, 20000);
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": " << status;
        const std::string log = qv_test_read_file(d.log);
        EXPECT_EQ(!srv.of_kind(NET_TRACK_ACK).empty(), c.accepted) << c.what << "\n" << log;
        EXPECT_EQ(log.find("Wrong password") != std::string::npos, !c.accepted) << c.what;
        EXPECT_EQ(log.find(password), std::string::npos) << c.what << ": the password is logged";
        EXPECT_EQ(log.find("not-it"), std::string::npos) << c.what;
        EXPECT_EQ(qv_test_read_file(d.err).find(password), std::string::npos) << c.what;
    }
}

// With the user folder read-only, a learning race and its shutdown write
// nothing at all: not the racing lines, not the configuration, and none of
// it beside the program's data instead. Each failure is told on standard
// error, the saves at shutdown coming after the last frame.
TEST(GameProgram, AReadOnlyUserFolderKeepsEveryWriteOutOfTheDataFolder)
{
    run_dir d = make_run("read-only user folder");
    const std::string data = d.root + "/data";
    std::filesystem::create_directories(data);
    std::filesystem::create_symlink(std::string(QV_BIN_DIR) + "/zzzz.saf", data + "/zzzz.saf");
    std::filesystem::permissions(d.user, std::filesystem::perms(0555));
    // Root writes into a read-only folder anyway; the game runs without
    // that right, as a player's game does.
    std::vector<std::string> wrapper;
    if (geteuid() == 0)
        wrapper = {"/usr/bin/setpriv", "--bounding-set", "-dac_override,-dac_read_search,-fowner", "--"};
    pid_t pid = spawn(d, {"--track", "starter", "--learn"}, {"QV_HOME=" + data}, wrapper);
    ASSERT_NE(pid, 0);
    bool raced = wait_for_text(d.log, "MB texture memory used", 30000);
    usleep(500000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    std::filesystem::permissions(d.user, std::filesystem::perms::owner_all);
    ASSERT_TRUE(raced) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(d.err);

    std::vector<std::string> beside;
    for (const auto& e : std::filesystem::recursive_directory_iterator(data))
        beside.push_back(e.path().lexically_relative(data).string());
    EXPECT_EQ(beside, std::vector<std::string>{"zzzz.saf"}) << "nothing written beside the game's data";
    EXPECT_TRUE(std::filesystem::is_empty(d.user));
    const std::string folder = " in the user folder (" + d.user + "/): Permission denied\n";
    const std::string err = qv_test_read_file(d.err);
    EXPECT_NE(err.find("Can't write \"starter/lines_novice\"" + folder), std::string::npos) << err;
    EXPECT_NE(err.find("Can't write \"config\"" + folder), std::string::npos) << err;
    expect_in_order(qv_test_read_file(d.log),
                    {"Can't write the racing lines \"lines_novice\"\n", "Window shutdown complete\n",
                     "Can't write the configuration \"@config\"\n"});
}

TEST(GameProgram, FailuresSayWhyAndExitWithOne)
{
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char* err;
    } cases[] = {
        {"bad option", {"--nonsense"}, {}, "bad option '--nonsense'\n"},
        {"bad number", {"--roostfrequency", "many"}, {}, "Bad arg for --roostfrequency\n"},
        {"number option last", {"--lock-fps"}, {}, "Bad arg for --lock-fps\n"},
        {"non-finite number", {"--detail=inf"}, {}, "Bad arg for --detail\n"},
        {"two files", {"a.qvdemo", "b.qvdemo"}, {}, "Too many files!\n"},
        {"no game data", {}, {"QV_HOME=/nonexistent-qorvath-data"}, "Can't find game data\n"},
    };
    for (const auto& c : cases) {
        run_dir d = make_run(std::string("fail ") + c.what);
        pid_t pid = spawn(d, c.args, c.env);
        ASSERT_NE(pid, 0) << c.what;
        int status = wait_exit(pid, 20000);
        ASSERT_NE(status, -1) << c.what << ": still running";
        ASSERT_TRUE(WIFEXITED(status)) << c.what << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), 1) << c.what;
        EXPECT_NE(qv_test_read_file(d.err).find(c.err), std::string::npos)
            << c.what << ": " << qv_test_read_file(d.err);
        EXPECT_EQ(qv_test_read_file(d.log).find("Creating window"), std::string::npos)
            << c.what << ": no window before the failure";
    }
}

TEST(GameProgram, AnAudioRecordingThatCannotOpenIsReported)
{
    run_dir d = make_run("record audio");
    // Below a plain file: no folder can be made there.
    qv_test_write_file(d.root + "/a file", "x");
    std::string path = d.root + "/a file/sound.raw";
    pid_t pid = spawn(d, {"--record-audio", path});
    ASSERT_NE(pid, 0);
    bool up = wait_for_text(d.log, "First frame drawn", 20000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(up) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(qv_test_read_file(d.err).find("Can't open '" + path + "' for the audio recording"), std::string::npos)
        << qv_test_read_file(d.err);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(GameProgram, AnAudioRecordingThatCannotBeWrittenIsReported)
{
    run_dir d = make_run("record audio full");
    pid_t pid = spawn(d, {"--record-audio", "/dev/full"});
    ASSERT_NE(pid, 0);
    bool up = wait_for_text(d.log, "First frame drawn", 20000);
    // Long enough for the blocks to fill a write buffer or two.
    usleep(500000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(up) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_NE(qv_test_read_file(d.err).find("Can't write '/dev/full'"), std::string::npos)
        << qv_test_read_file(d.err);
}

TEST(GameProgram, RecordsAudioBlocksWhileTheRaceRuns)
{
    // Without a race there is no race step: the file is made and stays empty.
    run_dir d = make_run("record audio file");
    std::string path = d.root + "/sound.raw";
    pid_t pid = spawn(d, {"--record-audio", path});
    ASSERT_NE(pid, 0);
    bool up = wait_for_text(d.log, "First frame drawn", 20000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(up) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << qv_test_read_file(d.err);
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path) % (2 * 690), 0u);
}

}  // namespace

namespace {

// A player's edits to "@config" survive a run: the file is rewritten in its
// order with the values kept, the out-of-range one clamped.
TEST(GameProgram, ConfigurationEditsAreKeptAcrossARun)
{
    run_dir d = make_run("config");
    qv_test_write_file(d.user + "/config",
                       "fov=500\nlaps=7\r\nslot05=Robot\nthrottle_key=(k)up\nbike=kx250f\ncolour=red\nxres=512\n");
    pid_t pid = spawn(d, {"--track", "starter"});
    ASSERT_NE(pid, 0);
    bool up = wait_for_text(d.log, "First frame drawn", 20000);
    kill(pid, SIGTERM);
    int status = wait_exit(pid, 20000);
    ASSERT_TRUE(up) << qv_test_read_file(d.log) << qv_test_read_file(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    std::string config = qv_test_read_file(d.user + "/config");
    expect_in_order(config, {"xres=", "\ntrack=starter\n", "\nlaps=7.000000\n", "\nslot05=Robot\n",
                             "\nbike=kx250f(2008)\n", "\nfov=170.000000\n", "\nthrottle_key=(k)up\n"});
    EXPECT_EQ(config.find("colour"), std::string::npos);
    EXPECT_EQ(config.find('\r'), std::string::npos);
}

}  // namespace
