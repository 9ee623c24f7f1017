// Scrambled files: what only the tests reach, kept out of the module's own header.
#pragma once

// Read QV_SCRAM_KEY again before the next scrambled file.
void scram_reset_key_for_tests();
