// The command line: options with two leading hyphens, matched in the order
// of one table, and at most one file argument (a demo to play). Options
// are parsed after the configuration, so they override it. Every error is
// a message on standard error and exit status 1 before any window opens.
#pragma once

#include <string>

struct option_cursor {
    int remaining;      // arguments not yet consumed
    char** next;        // the next argument
    int options_ended;  // "--" was seen
};

// The cursor after the program name.
option_cursor game_option_cursor(int argc, char** argv);

// 1 when the next argument is the option `name`, consuming it (and its value
// when `value` is given: "--name value" or "--name=value"; null when the
// option is the last argument). A flag written with "=" is no match. For a
// value option, "--" ends the options and gives 0.
int game_match_option(option_cursor* cursor, const char* name, const char** value);

enum {
    GAME_OPTIONS_RUN,        // go on starting
    GAME_OPTIONS_FAILED,     // a message is on standard error; exit status 1
    GAME_OPTIONS_OPEN_HOME,  // --open-home: open the user folder and exit with 0
    GAME_OPTIONS_HELP,       // --help: the options are on standard output; exit with 0
};

// Applies every option and takes the file argument.
//
// The race server's password comes, from weakest to strongest, from the
// environment variable QV_PASSWORD (empty counts as unset), then from
// --password TEXT or --password-file FILE, the later of these two on the
// command line winning. The command line is seen by every user of the
// machine; the environment and the file are not.
int game_parse_options(int argc, char** argv);

// Writes the options, one a line, to standard output.
void game_print_options();

// The longest password taken from a file.
const int GAME_PASSWORD_MAX = 1023;

// The password in a password file: its first line (to the first line feed,
// a carriage return before it dropped; the whole text when there is none).
// 0 when the line is longer than GAME_PASSWORD_MAX or holds a zero byte.
int game_password_from_text(const std::string& text, std::string* password);

// Reads the password file: 1 with the password (kept until the next call),
// else 0 with the reason on standard error. Nothing of the file is logged.
int game_read_password_file(const char* path, const char** password);
