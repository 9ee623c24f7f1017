// Tests that read the generated game data: the build's base archive put
// into the test's data folder, with the file layer started afresh.
#pragma once
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"

#include <cstdlib>
#include <filesystem>
#include <string>

inline void install_generated_data()
{
    fs_reset_for_tests();
    std::filesystem::copy_file(std::string(QV_BIN_DIR) + "/zzzz.saf", std::string(std::getenv("QV_HOME")) + "/zzzz.saf",
                               std::filesystem::copy_options::overwrite_existing);
}
