// Where "@" names live: the user folder (everything the program writes) and
// the data folder, plus the path helpers the file layer shares.
//
// Folder 0 is the user folder, $XDG_DATA_HOME/Qorvath/ (else
// ~/.local/share/Qorvath/); without either it is left out and the data folder
// becomes folder 0. The data folder is $QV_HOME/ when that is set, else the
// folder of the program's own executable.
#pragma once

// Longest real path an "@" name may become (folder + name); longer names fail
// rather than open a cut-off path.
const int FS_VIRTUAL_PATH_MAX = 511;
// Longest path the layer creates folders for, opens variants of or writes.
const int FS_PATH_MAX = 1023;

// a + b with every '\' turned into '/' and runs of '/' made one; a new
// allocation (free() it), null when either is null or memory runs out.
char* path_join(const char* a, const char* b);

// Search folder n (ending in '/'), or null past the last one. The list is
// built on the first call and kept for the run.
const char* fs_search_folder(int n);
int fs_search_folder_count();
// 1 when search folder n is the user folder (folder 0, unless the user
// folder is left out and the data folder took its place).
int fs_search_folder_is_user(int n);

// Creates every folder along the path (each prefix up to a '/'), going on
// past failures. Paths longer than FS_PATH_MAX are left alone. 0, or the
// system's reason (errno) why the last folder that was missing could not be
// made, for the message of the open that then fails.
int fs_make_folders_along(const char* path);

// 1 when a name relative to a search folder stays inside it: no ".."
// component (with '/' or '\\' as separators).
int fs_name_stays_inside(const char* name);

// Byte-wise comparison after ASCII lower-casing, as the file index orders names.
int fs_name_compare_nocase(const char* a, const char* b);
