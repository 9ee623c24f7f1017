// The generated game data: made the same way every time, accepted by the
// start-up check, and read back through the game's own loaders.
#include "qv_test.h"

#include "core/fs_paths.h"
#include "core/fs_startup.h"
#include "core/shape.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string BIN = QV_BIN_DIR;

int run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {})
{
    pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& e : env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The digest the build compiled into the program.
std::string built_digest()
{
    std::string header = qv_test_read_file(BIN + "/../generated/qv_base_digest.h");
    size_t q = header.find("DIGEST \"");
    return q == std::string::npos ? "" : header.substr(q + 8, 40);
}

TEST(Datagen, SameBytesEveryRun)
{
    std::string dir = qv_test_make_dir("gen");
    ASSERT_EQ(run({BIN + "/datagen", dir + "/a.saf", dir + "/a.h"}), 0);
    ASSERT_EQ(run({BIN + "/datagen", dir + "/b.saf", dir + "/b.h"}), 0);
    std::string a = qv_test_read_file(dir + "/a.saf");
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, qv_test_read_file(dir + "/b.saf"));
    EXPECT_EQ(a, qv_test_read_file(BIN + "/zzzz.saf")) << "the build's archive is the generator's";
    EXPECT_EQ(qv_test_read_file(dir + "/a.h"), qv_test_read_file(BIN + "/../generated/qv_base_digest.h"));

    char digest[41];
    ASSERT_EQ(fs_digest_file_head((dir + "/a.saf").c_str(), digest), 1);
    EXPECT_EQ(std::string(digest), built_digest());
    EXPECT_NE(run({BIN + "/datagen", dir + "/missing/c.saf", dir + "/c.h"}), 0) << "a failed write is a failure";
}

class GeneratedData : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fs_reset_for_tests();
        std::string home = std::getenv("QV_HOME");
        std::filesystem::copy_file(BIN + "/zzzz.saf", home + "/zzzz.saf",
                                   std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(fs_set_base_digest(built_digest().c_str()), 1);
        ASSERT_EQ(fs_startup(), 1);
    }
};

TEST_F(GeneratedData, ShapeLoads)
{
    sphere_set* s = shape_load("@shapes/marker.shp");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->count, 3);
    EXPECT_FLOAT_EQ(s->spheres[2].y, 3.7f);
    EXPECT_FLOAT_EQ(shape_get_bound(s), 3.7f + 0.35f);
}

}  // namespace
