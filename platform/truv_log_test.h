// The log: what only the tests reach, kept out of the module's own header.
#pragma once

// Forget everything, as at process start.
void truv_log_reset_for_tests();
