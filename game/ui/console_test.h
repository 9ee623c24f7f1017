// The console: what only the tests reach.
#pragma once

// Back to an empty line and history, nothing scrolled, no chat sent.
void console_reset();
