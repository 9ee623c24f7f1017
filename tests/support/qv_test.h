// Shared test support. Every test program gets a fresh temporary folder; the
// environment points QV_HOME, XDG_DATA_HOME and TRUV_LOGFILE into it before
// the first test, so no test touches a real user folder.
#pragma once
#include <string>

// The temporary folder of this test program (removed at exit).
const std::string& qv_test_dir();

// A new empty folder below qv_test_dir().
std::string qv_test_make_dir(const std::string& name);

// Whole file contents ("" when missing).
std::string qv_test_read_file(const std::string& path);
void qv_test_write_file(const std::string& path, const std::string& bytes);

// The build's "pictures" folder, where tests leave what they drew for a
// person to look at (made when missing).
std::string qv_test_pictures_dir();

// Path of a committed fixture in tests/data.
std::string qv_test_data(const std::string& name);

// Sets (or, with null, unsets) an environment variable for one scope and puts
// the old value back at its end.
struct qv_env_guard {
    std::string name;
    std::string old;
    bool had;
    qv_env_guard(const char* name, const char* value);
    ~qv_env_guard();
    qv_env_guard(const qv_env_guard&) = delete;
    qv_env_guard& operator=(const qv_env_guard&) = delete;
};
