#include "core/fs_archive.h"

#include "core/fs_index.h"
#include "core/fs_paths.h"
#include "core/fs_report.h"
#include "core/msg.h"
#include "platform/truv_array.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int DIRECTORY_LINE_MAX = 1023;

file_index_entry* entry_at(growable_array* index, int n)
{
    return static_cast<file_index_entry*>(truv_array_at(index, n));
}

void drop_since(growable_array* index, int first)
{
    for (int i = first; i < index->count; i++)
        std::free(const_cast<char*>(entry_at(index, i)->name));
    index->count = first;
}

// The member name with runs of '/' made one; null when it cannot be copied.
char* member_name(const char* text)
{
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (!copy)
        return nullptr;
    size_t n = 0;
    for (const char* p = text; *p; p++)
        if (*p != '/' || n == 0 || copy[n - 1] != '/')
            copy[n++] = *p;
    copy[n] = 0;
    return copy;
}

}  // namespace

int fs_archive_read(growable_array* index, const file_index_entry* archive, int priority)
{
    FILE* f = std::fopen(archive->real_path, "rb");
    if (!f)
        return 0;
    const int first = index->count;
    // 64 bits, so a long directory of large members cannot wrap the offsets.
    long long directory_bytes = 0;
    char line[DIRECTORY_LINE_MAX + 1];
    bool ok = false;
    for (;;) {
        if (!std::fgets(line, sizeof line, f))
            break;
        size_t len = std::strlen(line);
        directory_bytes += static_cast<long long>(len);
        if (len == 0 || line[len - 1] != '\n')
            break;
        line[len - 1] = 0;
        char* end = nullptr;
        errno = 0;
        long size = std::strtol(line, &end, 10);
        if (end == line) {
            if (std::strcmp(line, "-") == 0)
                ok = true;
            break;
        }
        // A size must fit the 32-bit window and the offsets that follow it;
        // a member without a name, or one that names its way out of the
        // folder, makes the archive unusable.
        if (errno == ERANGE || size < 0 || size > 0x7fffffffL || !*end || !end[1] || !fs_name_stays_inside(end + 1))
            break;
        file_index_entry e{};
        e.real_path = archive->real_path;
        e.name = member_name(end + 1);
        e.length = static_cast<uint32_t>(size);
        e.priority = priority;
        if (!e.name)
            break;
        if (!truv_array_append(index, &e)) {
            std::free(const_cast<char*>(e.name));
            break;
        }
    }
    struct stat st {};
    long long file_bytes = fstat(fileno(f), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
    std::fclose(f);
    if (ok) {
        long long offset = directory_bytes;
        for (int i = first; i < index->count && ok; i++) {
            file_index_entry* e = entry_at(index, i);
            if (offset > 0x7fffffffLL)
                ok = false;
            e->offset = static_cast<int32_t>(offset);
            offset += e->length;
        }
        // An archive cut short (a copy or a download that broke off) would
        // hide the whole members of the archives after it behind broken
        // ones: the members it holds whole are read, those it cuts are not,
        // and the player learns which archive it is. A cut base archive so
        // still gives what it holds.
        for (int i = first; ok && file_bytes >= 0 && i < index->count; i++) {
            const file_index_entry* e = entry_at(index, i);
            if (static_cast<long long>(e->offset) + e->length <= file_bytes)
                continue;
            msg_printf("Archive %.900s ends within its members: \"%.200s\" and those after it are not read",
                       fs_where(archive->real_path).c_str(), e->name);
            drop_since(index, i);
        }
    }
    if (!ok) {
        drop_since(index, first);
        return 0;
    }
    return 1;
}
