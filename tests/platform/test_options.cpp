// Platform options from TRUV_OPTIONS.
#include "platform/truv_log.h"
#include "platform/truv_log_test.h"
#include "platform/truv_options.h"
#include "platform/truv_options_test.h"
#include "qv_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Counts matches, not lines: the search resumes one character past each hit, so a line holding the
// needle twice adds two.
int log_lines_with(const std::string& path, const std::string& needle)
{
    std::string text = qv_test_read_file(path);
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        n++;
    return n;
}

// Overwrites any earlier value, then resets the options. Without the reset the text read for a
// previous case would keep answering, as ReadOnceForTheRun shows.
void use_options(const char* text)
{
    setenv("TRUV_OPTIONS", text, 1);
    truv_options_reset_for_tests();
}

}  // namespace

TEST(Options, BooleansAndIntegers)
{
    std::string log = qv_test_dir() + "/options.txt";
    setenv("TRUV_LOGFILE", log.c_str(), 1);
    truv_log_reset_for_tests();

    struct bool_case {
        const char* text;
        const char* name;
        int def;
        int expected;
        bool complains;
    };
    // A value other than yes, on, no or off keeps the default and logs a complaint. The trailing
    // space in "[threaded:yes ]" makes it such a value, so its 1 comes from the default. A longer
    // option name such as dinputsticksonly must not answer for dinput.
    const bool_case bools[] = {
        {"[threaded:yes]", "threaded", 0, 1, false},
        {"[threaded:on]", "threaded", 0, 1, false},
        {"[threaded:no]", "threaded", 1, 0, false},
        {"[threaded:off]", "threaded", 1, 0, false},
        {"[threaded:maybe]", "threaded", 0, 0, true},
        {"[threaded:yes ]", "threaded", 1, 1, true},
        {"", "threaded", 1, 1, false},
        {"[dinputsticksonly:no]", "dinput", 1, 1, false},
        {"[dinputsticksonly:no][dinput:no]", "dinput", 1, 0, false},
        {"[fullscreen:on][threaded:on]", "threaded", 0, 1, false},
    };
    for (const bool_case& c : bools) {
        SCOPED_TRACE(c.text);
        use_options(c.text);
        // The newline ends the match right after the name. The log keeps growing from case to
        // case, so only the difference in counts is checked.
        std::string needle = "unrecognized setting for " + std::string(c.name) + "\n";
        int before = log_lines_with(log, needle);
        EXPECT_EQ(truv_option_bool(c.name, c.def), c.expected);
        EXPECT_EQ(log_lines_with(log, needle) - before, c.complains ? 1 : 0);
    }

    struct int_case {
        const char* text;
        int expected;
        bool complains;
    };
    // Leading blanks and a sign are accepted and trailing characters ignored. With no digits, or a
    // number too large for an int such as 99999999999, the default 22050 stands and a complaint is
    // logged; an absent option gives the default silently.
    const int_case ints[] = {
        {"[sound-rate:44100]", 44100, false},
        {"[sound-rate:44100x]", 44100, false},
        {"[sound-rate: -12]", -12, false},
        {"[sound-rate:+5]", 5, false},
        {"[sound-rate:]", 22050, true},
        {"[sound-rate:x1]", 22050, true},
        {"[sound-rate:99999999999]", 22050, true},
        {"[other:1]", 22050, false},
    };
    for (const int_case& c : ints) {
        SCOPED_TRACE(c.text);
        use_options(c.text);
        int before = log_lines_with(log, "unrecognized setting for sound-rate");
        EXPECT_EQ(truv_option_int("sound-rate", 22050), c.expected);
        EXPECT_EQ(log_lines_with(log, "unrecognized setting for sound-rate") - before, c.complains ? 1 : 0);
    }
    truv_log_reset_for_tests();
}

TEST(Options, ReadOnceForTheRun)
{
    use_options("[threaded:yes]");
    EXPECT_EQ(truv_option_bool("threaded", 0), 1);
    // Changed without a reset, so the first reading must still hold.
    setenv("TRUV_OPTIONS", "[threaded:no]", 1);
    EXPECT_EQ(truv_option_bool("threaded", 0), 1);
    // Drops the cached threaded setting before other tests run in this process.
    use_options("[msgbox:no]");
}
