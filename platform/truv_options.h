// Platform switches from the environment variable TRUV_OPTIONS, written as
// [name:value] entries in any order, e.g. "[threaded:yes][sound-rate:44100]".
#pragma once

// 1 for "yes"/"on", 0 for "no"/"off", else the default (an unreadable value is
// logged as "unrecognized setting for NAME").
int truv_option_bool(const char* name, int default_value);

// A base-10 value (leading blanks and a sign allowed), else the default.
int truv_option_int(const char* name, int default_value);
