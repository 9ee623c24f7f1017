// Start-up of the file layer and the user folder in the file browser.
//
// The base-archive seam: fs_startup accepts a search folder's "zzzz.saf" only
// when the RIPEMD-160 digest of its first 1 MiB equals the expected digest.
// The game data (and so the digest) is made at build time; the build writes
// the digest into a generated header and main() passes it to
// fs_set_base_digest before fs_startup. Tests set their own. Without a digest
// set, no archive is valid and fs_startup returns 0.
#pragma once

// Bytes of the base archive that the digest covers.
const int FS_BASE_DIGEST_BYTES = 1048576;

// Sets the expected digest: 40 hexadecimal digits (copied). 1, or 0 when the
// text is not such a digest (the previous one stays).
int fs_set_base_digest(const char* hex);
// The expected digest, or null when none is set.
const char* fs_base_digest();

// The digest text of a file's first 1 MiB, as fs_startup computes it; 1/0.
int fs_digest_file_head(const char* path, char hex[41]);

// Creates the user folder, starts the log there ("lastlog.txt") and looks for
// a valid base archive in the search folders: 1 when found.
int fs_startup();

// Creates the user folder and opens it in the desktop's file browser
// (xdg-open, started without a shell). 1 when the browser was started.
int fs_open_user_folder();
