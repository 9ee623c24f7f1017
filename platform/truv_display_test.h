// Display modes: what only the tests reach, kept out of the module's own header.
#pragma once

// Forget the cached list.
void truv_display_reset_for_tests();
