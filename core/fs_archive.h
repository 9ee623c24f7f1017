// ".saf" archives: a text directory of "<size> <name>" lines ended by a line
// "-", then the members' bytes back to back in directory order.
#pragma once

struct growable_array;
struct file_index_entry;

// Reads the archive of an index entry and appends its members to the index
// with the given priority. A malformed archive (no end line, a line over 1023
// bytes or without '\n', a line that is neither a member nor "-", a size that
// is negative or does not fit, a member name with a ".." component) adds
// nothing. 1 when the archive was read, 0 when it was dropped or not opened.
int fs_archive_read(growable_array* index, const file_index_entry* archive, int priority);
