// Windows: what only the tests reach, kept out of the module's own header.
#pragma once

// The message thread's state is process-wide as on the system the
// game was designed for; this reads the switches again at the next open.
void truv_window_reset_options_for_tests();
