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

// Path of a committed fixture in tests/data.
std::string qv_test_data(const std::string& name);
