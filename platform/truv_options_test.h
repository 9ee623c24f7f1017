// Platform options: what only the tests reach, kept out of the module's own header.
#pragma once

// Read TRUV_OPTIONS again at the next use.
void truv_options_reset_for_tests();
