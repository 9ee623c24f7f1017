#include "core/fs_report.h"

#include "core/fs_paths.h"
#include "core/fs_stream.h"
#include "core/msg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The search folder holding the path: the longest one it starts with, so
// that a user folder inside the data folder (or the other way round) still
// names the right one. -1 outside both.
int folder_of(const char* path)
{
    int best = -1;
    size_t best_length = 0;
    for (int i = 0; const char* folder = fs_search_folder(i); i++) {
        size_t n = std::strlen(folder);
        if (n > best_length && std::strncmp(path, folder, n) == 0) {
            best = i;
            best_length = n;
        }
    }
    return best;
}

}  // namespace

std::string fs_where(const char* real_path, const char* member)
{
    if (!real_path)
        return "(unknown)";
    std::string out;
    if (member)
        out = "\"" + std::string(member) + "\" in the archive ";
    int n = folder_of(real_path);
    if (n < 0)
        return out + "\"" + real_path + "\"";
    const char* folder = fs_search_folder(n);
    out += "\"" + std::string(real_path + std::strlen(folder)) + "\"";
    out += fs_search_folder_is_user(n) ? " in the user folder (" : " in the data folder (";
    return out + folder + ")";
}

void fs_report_source(const stream* s)
{
    msg_printf("File %.1000s", fs_where(s->real_path, s->member_name).c_str());
}

void fs_report_source_after(const stream* s, unsigned mark)
{
    if (msg_print_count() != mark)
        fs_report_source(s);
}

void fs_report_source_of(const char* name)
{
    stream* s = fs_open(name, "rb");
    if (!s)
        return;
    fs_report_source(s);
    fs_close(s);
}

namespace {

// The file layer's own reason for a pipe or a device where a data file
// should be, else the system's.
const char* reason_of(int err)
{
    return err == ENODEV ? "not a plain file" : std::strerror(err);
}

}  // namespace

void fs_report_write_failure(const char* path, int err)
{
    std::string text = "Can't write " + fs_where(path);
    if (err)
        text += std::string(": ") + reason_of(err);
    msg_printf("%.1000s", text.c_str());
    std::fprintf(stderr, "%s\n", text.c_str());
}

void fs_report_read_failure(const char* path, int err)
{
    msg_printf("Can't read %.1000s: %.100s", fs_where(path).c_str(), reason_of(err));
}
