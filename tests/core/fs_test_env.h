// Fresh search folders for one test: QV_HOME and XDG_DATA_HOME point into a
// new folder below the test program's temporary folder, and the file layer
// forgets what it knew.
#pragma once
#include "core/fs_paths.h"
#include "core/fs_paths_test.h"
#include "core/msg.h"
#include "qv_test.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

struct fs_test_env {
    std::string data;  // the data folder (QV_HOME), with a trailing '/'
    std::string user;  // the user folder, with a trailing '/' (not created)
};

inline fs_test_env fs_fresh_folders(const std::string& name)
{
    std::string root = qv_test_make_dir(name);
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/xdg");
    setenv("QV_HOME", (root + "/data").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "/xdg").c_str(), 1);
    fs_reset_for_tests();
    return {root + "/data/", root + "/xdg/Qorvath/"};
}

// Writes a file, making its folders.
inline void fs_put(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    qv_test_write_file(path, bytes);
}

// While it lives, a test run as root gives up (on this thread) the rights
// that let root read and write any file, so that file modes hold for it as
// they hold for a player.
struct fs_player_rights {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2]{};
    bool dropped = false;
    fs_player_rights()
    {
        if (geteuid() == 0 && syscall(SYS_capget, &header, caps) == 0) {
            __user_cap_data_struct fewer[2] = {caps[0], caps[1]};
            fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
            dropped = syscall(SYS_capset, &header, fewer) == 0;
        }
    }
    ~fs_player_rights()
    {
        if (dropped)
            syscall(SYS_capset, &header, caps);
    }
    fs_player_rights(const fs_player_rights&) = delete;
    fs_player_rights& operator=(const fs_player_rights&) = delete;
};

// While it lives, the folder cannot be written: its mode is r-x, with the
// player's rights, as a read-only folder or disk is for a player.
struct fs_read_only_folder {
    std::string path;
    std::filesystem::perms old;
    explicit fs_read_only_folder(const std::string& folder) : path(folder)
    {
        std::filesystem::create_directories(path);
        old = std::filesystem::status(path).permissions();
        std::filesystem::permissions(path, std::filesystem::perms(0555));
    }
    ~fs_read_only_folder() { std::filesystem::permissions(path, old); }
    fs_read_only_folder(const fs_read_only_folder&) = delete;
    fs_read_only_folder& operator=(const fs_read_only_folder&) = delete;

private:
    fs_player_rights rights;
};

// Every file below the folder, as paths relative to it, sorted.
inline std::vector<std::string> fs_files_below(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (!e.is_directory())
            out.push_back(e.path().lexically_relative(folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// The message lines shown since the mark (a msg_ring.next value), in order.
inline std::vector<std::string> fs_messages_since(int mark)
{
    std::vector<std::string> out;
    for (int k = mark; k != msg_ring.next; k = (k + 1) % MSG_RING_LINES)
        out.push_back(msg_ring.lines[k]);
    return out;
}

// While it lives, files of this process cannot grow past `bytes`: a saver's
// writes fail part way, as on a full disk.
struct file_size_limit {
    rlimit old{};
    void (*old_handler)(int) = nullptr;
    explicit file_size_limit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old);
        old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~file_size_limit()
    {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
    }
};
