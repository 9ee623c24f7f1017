/*
 * Supplies main for a test program, along with the folder, file and environment helpers. main
 * creates the temporary folder, keeps its path in g_dir and sets the environment before any test
 * runs. qv_test_dir and qv_test_make_dir depend on that path, so they are of use only once main
 * has set it.
 */
#include "qv_test.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
std::string g_dir;
}

const std::string& qv_test_dir()
{
    return g_dir;
}

std::string qv_test_make_dir(const std::string& name)
{
    std::string path = g_dir + "/" + name;
    // A folder left by an earlier call with the same name goes first, contents included, so
    // callers that need both must use different names.
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

std::string qv_test_read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    // For a missing file this inserts nothing, which leaves the string empty.
    ss << in.rdbuf();
    return ss.str();
}

void qv_test_write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string qv_test_pictures_dir()
{
    std::string dir = std::string(QV_BIN_DIR) + "/../pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

std::string qv_test_data(const std::string& name)
{
    return std::string(QV_TEST_DATA) + "/" + name;
}

qv_env_guard::qv_env_guard(const char* n, const char* value) : name(n)
{
    const char* o = std::getenv(n);
    had = o != nullptr;
    // Copied before the variable changes, because setenv may invalidate the pointer from getenv.
    // had keeps an empty value apart from an unset one.
    if (o)
        old = o;
    if (value)
        setenv(n, value, 1);
    else
        unsetenv(n);
}

qv_env_guard::~qv_env_guard()
{
    if (had)
        setenv(name.c_str(), old.c_str(), 1);
    else
        unsetenv(name.c_str());
}

int main(int argc, char** argv)
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char templ[] = "/tmp/qv-test-XXXXXX";
    const char* tmp = mkdtemp(templ);
    if (!tmp) {
        std::perror("mkdtemp");
        return 1;
    }
    g_dir = tmp;
    std::filesystem::create_directories(g_dir + "/home");
    std::filesystem::create_directories(g_dir + "/xdg");
    setenv("QV_HOME", (g_dir + "/home").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_dir + "/xdg").c_str(), 1);
    setenv("TRUV_LOGFILE", (g_dir + "/log.txt").c_str(), 1);
    // Never block on a message box; tests that look at options set their own.
    if (!std::getenv("TRUV_OPTIONS"))
        setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    if (!std::getenv("SDL_AUDIODRIVER"))
        setenv("SDL_AUDIODRIVER", "dummy", 1);

    ::testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    // Any value keeps the folder, even an empty one.
    if (!std::getenv("QV_KEEP_TEST_DIR"))
        std::filesystem::remove_all(g_dir);
    return result;
}
