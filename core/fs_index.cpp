/*
 * Builds one sorted list of the files in the search folders and of the members of the .saf
 * archives among them, then answers name lookups from it. fs_index_build scans the folders, sorts,
 * appends the archive members and sorts again; a lookup needs that final order. Equal names sort
 * by priority, lowest first, so an earlier folder wins over a later one and loose files win over
 * archive members. Everything hangs on g_index until fs_index_free, which also ends the life of
 * the names and paths handed out.
 */
#include "core/fs_index.h"

#include "core/fs_archive.h"
#include "core/fs_paths.h"
#include "core/sort.h"
#include "platform/truv_array.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

// A loose entry owns real_path and its name points into that string. An archive member owns its
// name and borrows real_path from the archive's own entry. The names array only borrows.
struct index_state {
    bool built = false;
    bool array_ready = false;
    growable_array entries{};
    const char** names = nullptr;
    int member_priority = 0;  // entries at or above it are archive members
};

index_state g_index;

bool ensure_array()
{
    if (!g_index.array_ready)
        g_index.array_ready = truv_array_init(&g_index.entries, sizeof(file_index_entry)) != 0;
    return g_index.array_ready;
}

file_index_entry* entry_at(int n)
{
    return static_cast<file_index_entry*>(truv_array_at(&g_index.entries, n));
}

bool ends_with_saf(const char* name)
{
    size_t len = std::strlen(name);
    // The length test keeps a bare ".saf" from counting as an archive.
    return len > 4 && fs_name_compare_nocase(name + len - 4, ".saf") == 0;
}

// Folders already being scanned, so a symbolic link back up the tree does not
// make the scan go round for ever.
using folder_id = std::pair<dev_t, ino_t>;

// Adds the plain files below a folder, going down into subfolders. It returns 0 when this folder
// cannot be opened or a path cannot be copied; a failing subfolder is passed over and does not
// change the result.
int scan(const char* folder, int root_length, int priority, std::set<folder_id>* seen)
{
    DIR* dir = opendir(folder);
    if (!dir)
        return 0;
    struct stat self {};
    // Folders are told apart by device and inode, so one reached by two routes in the same scan is
    // listed once.
    if (stat(folder, &self) == 0 && !seen->insert({self.st_dev, self.st_ino}).second) {
        closedir(dir);
        return 1;
    }
    std::string base(folder);
    // Leaves exactly one '/' between the folder and the entry, however many the folder name ended
    // with.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    base += '/';
    int ok = 1;
    while (struct dirent* d = readdir(dir)) {
        if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0)
            continue;
        std::string joined = base + d->d_name;
        char* path = strdup(joined.c_str());
        if (!path) {
            ok = 0;
            break;
        }
        struct stat st {};
        // stat follows symbolic links, so a link to a file is listed like a file, and a dangling
        // link is skipped.
        if (stat(path, &st) != 0) {
            std::free(path);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            scan(path, root_length, priority, seen);
            std::free(path);
            continue;
        }
        // Only plain files are data: opening a pipe would wait for a writer,
        // and a device may never end.
        if (!S_ISREG(st.st_mode) || static_cast<int>(joined.size()) <= root_length || !ensure_array()) {
            std::free(path);
            continue;
        }
        file_index_entry e{};
        e.real_path = path;
        // The name is the tail of the path after the root: with root "data/", length 5,
        // "data/cars/a.txt" is listed as "cars/a.txt". It lives as long as the path does.
        e.name = path + root_length;
        e.offset = 0;
        // Files beyond the 32-bit window are read up to it; the size itself
        // must not wrap into a small one.
        e.length = st.st_size > 0x7fffffff ? 0x7fffffffu : static_cast<uint32_t>(st.st_size);
        e.priority = priority;
        if (!truv_array_append(&g_index.entries, &e))
            std::free(path);  // no room: the entry is left out
    }
    closedir(dir);
    return ok;
}

void sort_entries()
{
    if (g_index.array_ready)
        sort_heap(g_index.entries.data, g_index.entries.count, sizeof(file_index_entry), fs_index_compare);
}

}  // namespace

int fs_index_scan_dir(const char* folder, int root_length, int priority)
{
    std::set<folder_id> seen;
    return scan(folder, root_length, priority, &seen);
}

// Orders by name without regard to case, then by priority; fs_index_find searches by the same name
// comparison.
int fs_index_compare(const void* a, const void* b)
{
    const file_index_entry* x = static_cast<const file_index_entry*>(a);
    const file_index_entry* y = static_cast<const file_index_entry*>(b);
    int c = fs_name_compare_nocase(x->name, y->name);
    if (c != 0)
        return c;
    return x->priority < y->priority ? -1 : x->priority > y->priority ? 1 : 0;
}

int fs_index_build()
{
    if (g_index.built)
        return 1;
    // Set before the work, so later calls return at once until fs_index_free resets the state.
    g_index.built = true;
    ensure_array();
    int folders = 0;
    for (; const char* folder = fs_search_folder(folders); folders++)
        fs_index_scan_dir(folder, static_cast<int>(std::strlen(folder)), folders);
    // Sorting before the archives are opened makes their order follow their names, not the order
    // in which readdir gave them.
    sort_entries();

    // With 2 folders, loose files have priorities 0 and 1, the first archive's members 2 and the
    // next archive's 3. fs_index_free uses this limit to tell who owns which string.
    g_index.member_priority = folders;
    int archive_priority = folders;
    // Counted before members are added, so an archive inside an archive is not opened. Members go
    // on at the end, leaving the first entries in place during the loop.
    int loose = g_index.array_ready ? g_index.entries.count : 0;
    for (int j = 0; j < loose; j++) {
        // The array may move while members are appended; copy the entry.
        file_index_entry archive = *entry_at(j);
        if (!ends_with_saf(archive.name))
            continue;
        fs_archive_read(&g_index.entries, &archive, archive_priority);
        archive_priority++;
    }
    sort_entries();

    int count = g_index.array_ready ? g_index.entries.count : 0;
    const char** names = static_cast<const char**>(std::malloc(sizeof(const char*) * (count + 1)));
    if (!names)
        return 0;
    // Equal names are neighbours after the sort, so comparing with the last one kept is enough;
    // the spelling with the lowest priority stays.
    int n = 0;
    for (int i = 0; i < count; i++) {
        const char* name = entry_at(i)->name;
        if (n == 0 || fs_name_compare_nocase(names[n - 1], name) != 0)
            names[n++] = name;
    }
    names[n] = nullptr;
    g_index.names = names;
    return 1;
}

// Finds the first of equal names, which is the one with the lowest priority. In a, b, b, c a
// search for b tests entries 2, 1 and 0 and returns 1; a missing name or a null index gives -1.
int fs_index_find(const growable_array* index, const char* name)
{
    if (!index)
        return -1;
    int lo = 0, hi = index->count;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        const file_index_entry* e = static_cast<const file_index_entry*>(truv_array_at(index, mid));
        if (fs_name_compare_nocase(e->name, name) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo >= index->count)
        return -1;
    const file_index_entry* e = static_cast<const file_index_entry*>(truv_array_at(index, lo));
    return fs_name_compare_nocase(e->name, name) == 0 ? lo : -1;
}

const growable_array* fs_index()
{
    return g_index.array_ready ? &g_index.entries : nullptr;
}

const file_index_entry* fs_index_entry(int n)
{
    return entry_at(n);
}

const char* const* fs_list_names()
{
    fs_index_build();
    // Gives callers a list to walk even when none could be allocated.
    static const char* const none[] = {nullptr};
    return g_index.names ? g_index.names : none;
}

int fs_describe_entry(int n, char* buffer, int size)
{
    if (!g_index.array_ready || n < 0 || n >= g_index.entries.count || size <= 0)
        return 0;
    const file_index_entry* e = entry_at(n);
    std::string text = std::string(e->name) + " -> " + e->real_path;
    // Cuts the text to leave room for the closing 0: "a.txt -> /d/a.txt" in a buffer of 6 becomes
    // "a.txt".
    size_t keep = text.size() < static_cast<size_t>(size - 1) ? text.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text.data(), keep);
    buffer[keep] = 0;
    return 1;
}

void fs_index_free()
{
    if (g_index.array_ready) {
        for (int i = 0; i < g_index.entries.count; i++) {
            file_index_entry* e = entry_at(i);
            // Frees just the string each entry owns; freeing a member's real_path as well would
            // release the archive's path more than once.
            if (e->priority >= g_index.member_priority)
                std::free(const_cast<char*>(e->name));
            else
                std::free(const_cast<char*>(e->real_path));
        }
        truv_array_free(&g_index.entries);
    }
    std::free(g_index.names);
    g_index = index_state{};
}
