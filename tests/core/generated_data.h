// Tests that read the generated game data: the build's base archive put
// into the test's data folder, with the file layer started afresh.
#pragma once
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/fs_startup.h"
#include "qv_test.h"

#include <cstdlib>
#include <filesystem>
#include <string>

inline void install_generated_data()
{
    fs_reset_for_tests();
    std::filesystem::copy_file(std::string(QV_BIN_DIR) + "/zzzz.saf", std::string(std::getenv("QV_HOME")) + "/zzzz.saf",
                               std::filesystem::copy_options::overwrite_existing);
}

// The base-archive digest this build generated, whatever digest the test
// program itself was built with; "" when the header cannot be read.
inline std::string generated_base_digest()
{
    std::string header = qv_test_read_file(std::string(QV_BIN_DIR) + "/../generated/qv_base_digest.h");
    size_t q = header.find("DIGEST \"");
    return q == std::string::npos ? "" : header.substr(q + 8, 40);
}

// The generated archive installed and the file layer started on it; false
// when it does not start.
inline bool start_generated_data()
{
    install_generated_data();
    return fs_set_base_digest(generated_base_digest().c_str()) && fs_startup();
}
