// The file index: every file below the search folders and every member of
// their ".saf" archives, by virtual name (the path relative to its search
// folder). Built once per run, at the first open or name listing.
//
// Priority: a loose file has its search folder's number; an archive member
// has the number of search folders plus its archive's ordinal in index
// order, so loose files beat members and the archive whose name sorts first
// wins ("zzzz.saf", the base archive, loses to every other).
#pragma once
#include <cstdint>

struct growable_array;

struct file_index_entry {
    const char* real_path;  // a loose file owns it; members share their archive's
    const char* name;       // loose: points into real_path; member: its own copy
    int32_t offset;         // where the data starts in the real file
    uint32_t length;        // bytes of data
    int32_t priority;       // lower wins
};

// 1, or 0 when the name list cannot be allocated. Later calls return at once.
int fs_index_build();
// Adds every file below the folder, recursively; 1, or 0 when it cannot be
// listed or a path cannot be allocated.
int fs_index_scan_dir(const char* folder, int root_length, int priority);
// The index order: names ignoring case, then priority.
int fs_index_compare(const void* a, const void* b);
// The first entry (lowest priority) whose name equals the given one ignoring
// case, or -1.
int fs_index_find(const growable_array* index, const char* name);

// The built index (entries of file_index_entry), for fs_index_find.
const growable_array* fs_index();
// The entry at a number the index holds.
const file_index_entry* fs_index_entry(int n);

// Every distinct virtual name, in index order, null-terminated (builds the
// index first). Names that differ only in case appear once.
const char* const* fs_list_names();

// "name -> real path" of an entry, cut to size - 1 characters; 1, or 0 for a
// number outside the index (the buffer is then unchanged).
int fs_describe_entry(int n, char* buffer, int size);

// Forgets the index, so that the next open or name listing builds it again
// (after new files appeared in a search folder).
void fs_index_free();
