// The fatal-error message box: modal, one OK button, no owner window.
#pragma once
#include "platform/truv_log.h"

// Formats at most 1023 characters. The text also goes to standard error; the
// platform option [msgbox:no] skips the blocking box (tests and headless runs).
void truv_message_box(const char* title, const char* format, ...) TRUV_PRINTF(2, 3);
