// Fresh search folders for one test: QV_HOME and XDG_DATA_HOME point into a
// new folder below the test program's temporary folder, and the file layer
// forgets what it knew.
#pragma once
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "qv_test.h"

#include <cstdlib>
#include <filesystem>
#include <string>

struct fs_test_env {
    std::string data;  // the data folder (QV_HOME), with a trailing '/'
    std::string user;  // the user folder, with a trailing '/' (not created)
};

inline fs_test_env fs_fresh_folders(const std::string& name)
{
    std::string root = qv_test_make_dir(name);
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/xdg");
    setenv("QV_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    fs_reset_for_tests();
    return {root + "/data/", root + "/xdg/Qorvath/"};
}

// Writes a file, making its folders.
inline void fs_put(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qv_test_write_file(path, bytes);
}
