/*
 * Builds the ordered list of search folders from the environment and the program's own location,
 * and supplies the path and name helpers. The list is kept in g_folders and filled by whichever
 * query comes first; later changes to the environment go unseen until fs_reset_for_tests clears
 * it. path_join makes the folder strings, while the helpers for creating folders and for checking
 * or comparing names work on their arguments alone.
 */
#include "core/fs_paths.h"

#include "core/fs_index.h"
#include "core/fs_paths_test.h"
#include "core/scram.h"
#include "core/scram_test.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct search_folders {
    int count = -1;  // -1: not built yet
    char* folders[2] = {nullptr, nullptr};
    bool has_user = false;  // folder 0 is the user folder
};

search_folders g_folders;

void add_folder(char* path)
{
    // A null path (path_join found no memory) leaves the count alone, so the next folder takes the
    // free number.
    if (path)
        g_folders.folders[g_folders.count++] = path;
}

// The per-user data folder that the XDG base directory rules name.
std::string user_data_home()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored and HOME decides instead.
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share";
    return "";
}

void build_folders()
{
    // add_folder uses the count as its next slot, so it must leave -1 before the first add.
    g_folders.count = 0;
    std::string user = user_data_home();
    if (!user.empty())
        add_folder(path_join(user.c_str(), "/Qorvath/"));
    // Taken before the data folder is added, when a count above 0 can only mean the user folder.
    g_folders.has_user = g_folders.count > 0;

    const char* qv_home = std::getenv("QV_HOME");
    if (qv_home) {
        add_folder(path_join(qv_home, "/"));
        return;
    }
    // The program's own folder. A path that fills the buffer may be cut, so
    // it gives no data folder rather than a wrong one.
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe))
        return;
    // readlink does not terminate the text; the check above kept room for this zero.
    exe[n] = 0;
    char* slash = std::strrchr(exe, '/');
    if (!slash)
        return;
    *slash = 0;
    add_folder(path_join(exe, "/"));
}

}  // namespace

char* path_join(const char* a, const char* b)
{
    if (!a || !b)
        return nullptr;
    size_t la = std::strlen(a), lb = std::strlen(b);
    char* out = static_cast<char*>(std::malloc(la + lb + 1));
    if (!out)
        return nullptr;
    size_t n = 0;
    for (const char* part : {a, b})
        for (const char* p = part; *p; p++) {
            char c = *p == '\\' ? '/' : *p;
            // Looking at the last byte written also merges slashes where the parts meet: "/data/"
            // and "/Qorvath/" give "/data/Qorvath/".
            if (c == '/' && n > 0 && out[n - 1] == '/')
                continue;
            out[n++] = c;
        }
    out[n] = 0;
    return out;
}

const char* fs_search_folder(int n)
{
    if (g_folders.count < 0)
        build_folders();
    if (n < 0 || n >= g_folders.count)
        return nullptr;
    return g_folders.folders[n];
}

int fs_search_folder_count()
{
    if (g_folders.count < 0)
        build_folders();
    return g_folders.count;
}

int fs_search_folder_is_user(int n)
{
    // The fs_search_folder call may build the list, so it has to come before has_user is read.
    return n == 0 && fs_search_folder(0) && g_folders.has_user ? 1 : 0;
}

int fs_make_folders_along(const char* path)
{
    size_t len = std::strlen(path);
    if (len > static_cast<size_t>(FS_PATH_MAX))
        return 0;
    std::string prefix(path, len);
    int failure = 0;
    // For "/a/b/c" this makes "/a" and "/a/b"; starting at 1 passes over the root, and "c" has no
    // '/' after it.
    for (size_t i = 1; i < len; i++) {
        if (prefix[i] != '/' || prefix[i - 1] == '/')
            continue;
        prefix[i] = 0;
        if (mkdir(prefix.c_str(), 0777) == 0)
            failure = 0;
        else if (errno != EEXIST)
            failure = errno;
        prefix[i] = '/';
    }
    return failure;
}

int fs_name_stays_inside(const char* name)
{
    const char* p = name;
    for (;;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            end++;
        // Only a whole component counts: "a/../b" is refused, "a..b" passes.
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return 0;
        if (!*end)
            return 1;
        p = end + 1;
    }
}

int fs_name_compare_nocase(const char* a, const char* b)
{
    for (;; a++, b++) {
        int ca = static_cast<unsigned char>(*a);
        int cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        // Equal zeros end both names; "ab" sorts before "abc" because 0 - 'c' is negative.
        if (ca != cb || !ca)
            return ca - cb;
    }
}

void fs_reset_for_tests()
{
    fs_index_free();
    scram_reset_key_for_tests();
    // Pointers that fs_search_folder handed out earlier are invalid after this.
    for (char*& f : g_folders.folders) {
        std::free(f);
        f = nullptr;
    }
    g_folders.count = -1;
    g_folders.has_user = false;
}
