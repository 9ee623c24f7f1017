#include "core/fs_startup.h"

#include "core/fs_paths.h"
#include "core/rmd160.h"
#include "platform/truv_log.h"

#include <spawn.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

namespace {

char g_base_digest[41];
bool g_base_digest_set = false;

const char BASE_ARCHIVE[] = "zzzz.saf";
const char LOG_NAME[] = "lastlog.txt";

bool is_hex_digest(const char* hex)
{
    for (int i = 0; i < 40; i++)
        if (!std::strchr("0123456789abcdefABCDEF", hex[i]) || !hex[i])
            return false;
    return hex[40] == 0;
}

bool digest_head(const char* path, unsigned char digest[20])
{
    FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    rmd160_ctx ctx;
    rmd160_init(&ctx);
    unsigned char chunk[256];
    for (int total = 0; total < FS_BASE_DIGEST_BYTES;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0)
            break;
        rmd160_update(&ctx, chunk, static_cast<int>(n));
        total += static_cast<int>(n);
    }
    std::fclose(f);
    rmd160_final(&ctx);
    std::memcpy(digest, ctx.digest, 20);
    return true;
}

// The user folder, created along its path; null when there is none or its
// path is too long to create.
const char* make_user_folder()
{
    const char* folder = fs_search_folder(0);
    if (!folder || std::strlen(folder) > static_cast<size_t>(FS_PATH_MAX))
        return nullptr;
    fs_make_folders_along(folder);
    return folder;
}

}  // namespace

int fs_set_base_digest(const char* hex)
{
    if (!hex || !is_hex_digest(hex))
        return 0;
    std::memcpy(g_base_digest, hex, 41);
    g_base_digest_set = true;
    return 1;
}

const char* fs_base_digest()
{
    return g_base_digest_set ? g_base_digest : nullptr;
}

int fs_digest_file_head(const char* path, char hex[41])
{
    unsigned char digest[20];
    if (!digest_head(path, digest))
        return 0;
    for (int i = 0; i < 20; i++)
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return 1;
}

int fs_startup()
{
    const char* user = make_user_folder();
    // The log takes its first message as its file name, literally, so the
    // text itself is the format here; nothing is logged before start-up. A
    // name that would be cut names another file: the log is then left to
    // TRUV_LOGFILE.
    if (user) {
        std::string config = std::string("TRUV_LOGFILE=") + user + LOG_NAME;
        if (config.size() <= static_cast<size_t>(FS_PATH_MAX))
            truv_log(config.c_str());
    }
    for (int i = 0; const char* folder = fs_search_folder(i); i++) {
        std::string path = std::string(folder) + BASE_ARCHIVE;
        if (path.size() > static_cast<size_t>(FS_PATH_MAX))
            continue;
        unsigned char digest[20];
        if (g_base_digest_set && digest_head(path.c_str(), digest) && rmd160_hex_equals(g_base_digest, digest))
            return 1;
    }
    return 0;
}

int fs_open_user_folder()
{
    const char* user = make_user_folder();
    if (!user)
        return 0;
    std::string folder(user);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // An argument vector, no shell: the folder's name is never read as a command.
    char program[] = "xdg-open";
    char* argv[] = {program, &folder[0], nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
        truv_log("Can't start xdg-open\n");
        return 0;
    }
    return 1;
}
