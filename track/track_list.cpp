#include "track/track_list.h"

#include "core/fs_index.h"
#include "core/fs_stream.h"
#include "core/game_globals.h"
#include "core/msg.h"
#include "core/str_pool.h"
#include "platform/truv_log.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

track_list_record track_list = {0, nullptr, nullptr};

namespace {

std::vector<const char*> g_folders;
std::vector<const char*> g_long_names;

// A long name longer than this is cut: it only has to fit a menu row.
constexpr int LONG_NAME_MAX = 255;

const char* const HEIGHT_FIELD_NAMES[] = {"/terrain.hf", "/terrain.hf.gz", "/terrain.hf.scram", "/terrain.hf.gz.scram"};

bool ends_with(const char* name, const char* tail)
{
    size_t n = std::strlen(name), k = std::strlen(tail);
    return n >= k && std::strcmp(name + n - k, tail) == 0;
}

// The track folder a file name belongs to, or empty when it is no height
// field of a folder directly inside a search folder.
std::string track_folder_of(const char* name)
{
    for (const char* tail : HEIGHT_FIELD_NAMES)
        if (ends_with(name, tail)) {
            std::string folder(name, std::strlen(name) - std::strlen(tail));
            return track_folder_name_ok(folder.c_str()) ? folder : std::string();
        }
    return std::string();
}

// The first line of the folder's "desc", or the folder name without one.
std::string long_name_of(const std::string& folder)
{
    stream* s = fs_open(("@" + folder + "/desc").c_str(), "rb");
    if (!s)
        return folder;
    std::string name;
    for (int c; (c = fs_getc(s)) > 0 && c != '\r' && c != '\n' && (int)name.size() < LONG_NAME_MAX;)
        name += char(c);
    fs_close(s);
    return name;
}

}  // namespace

int track_long_name_less(const char* a, const char* b)
{
    for (;; a++, b++) {
        int ca = std::tolower((unsigned char)*a), cb = std::tolower((unsigned char)*b);
        if (ca != cb)
            return ca < cb;
        if (!ca)
            return 0;
    }
}

void track_list_build()
{
    g_folders.clear();
    g_long_names.clear();
    const char* const* names = fs_list_names();
    for (int k = 0; names && names[k]; k++) {
        std::string folder = track_folder_of(names[k]);
        if (folder.empty())
            continue;
        // Each form of the height field found is an entry of its own: a
        // folder holding two of them is listed twice.
        g_folders.push_back(str_intern(folder.c_str()));
        g_long_names.push_back(str_intern(long_name_of(folder).c_str()));
    }
    // The menu's order: every later entry smaller than entry i trades places
    // with it, so equal long names keep no particular order.
    for (size_t i = 0; i < g_folders.size(); i++)
        for (size_t j = i + 1; j < g_folders.size(); j++)
            if (track_long_name_less(g_long_names[j], g_long_names[i])) {
                std::swap(g_long_names[i], g_long_names[j]);
                std::swap(g_folders[i], g_folders[j]);
            }
    track_list.count = (int)g_folders.size();
    track_list.folders = g_folders.data();
    track_list.long_names = g_long_names.data();
    if (g_settings.verbose)
        for (size_t i = 0; i < g_folders.size(); i++)
            truv_log("%s -> %s\n", g_folders[i], g_long_names[i]);
}

int track_list_find(const char* folder)
{
    if (!folder)
        return -1;
    for (int i = 0; i < track_list.count; i++)
        if (std::strcmp(track_list.folders[i], folder) == 0)
            return i;
    return -1;
}

int track_folder_name_ok(const char* folder)
{
    if (!folder || !*folder || std::strcmp(folder, ".") == 0 || std::strcmp(folder, "..") == 0)
        return 0;
    return std::strpbrk(folder, "/\\") == nullptr;
}

int track_list_check(const char* folder)
{
    if (!track_folder_name_ok(folder)) {
        msg_printf("Bad track name '%.150s'\n", folder ? folder : "");
        return -1;
    }
    int index = track_list_find(folder);
    if (index < 0)
        msg_printf("Can't find track '%.150s'\n", folder);
    return index;
}
