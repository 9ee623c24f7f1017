// Search folders: what only the tests reach, kept out of the module's own header.
#pragma once

// Forget the search folders, the file index and the key setting,
// as at process start.
void fs_reset_for_tests();
