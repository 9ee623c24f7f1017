/*
 * Turns fuzz input into files in a temporary tree and reads streams back for the harnesses. The
 * tree is made on the first call that needs it, and the environment variables set then direct the
 * game's folders into it. Each fuzz_files call clears both folders, writes the new files and
 * resets the file layer last, so files from one input do not reach the next.
 */
#include "fuzz_files.h"

#include "core/fs_paths_test.h"
#include "core/fs_stream.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

const char FUZZ_PART_MARK[] = "\n--part--\n";

namespace {

// Empty until the tree exists; make_tree and remove_tree both use that as their test.
std::string g_root;
std::string g_data;
std::string g_user;

// Runs at exit. The error code form keeps a failed removal from throwing there.
void remove_tree()
{
    std::error_code ec;
    if (!g_root.empty())
        std::filesystem::remove_all(g_root, ec);
}

void make_tree()
{
    if (!g_root.empty())
        return;
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char templ[] = "/tmp/qv-fuzz-XXXXXX";
    if (!mkdtemp(templ)) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_root = templ;
    g_data = g_root + "/data/";
    g_user = g_root + "/xdg/Qorvath/";
    setenv("QV_HOME", (g_root + "/data").c_str(), 1);
    setenv("XDG_DATA_HOME", (g_root + "/xdg").c_str(), 1);
    setenv("TRUV_LOGFILE", (g_root + "/log.txt").c_str(), 1);
    setenv("TRUV_OPTIONS", "[msgbox:no]", 1);
    std::atexit(remove_tree);
}

void empty_folder(const std::string& folder)
{
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
}

}  // namespace

// With max_parts 3, an input of four marked pieces a, b, c, d gives "a", "b" and "c", mark, "d".
// Adding 1 on the left of the test, not subtracting on the right, keeps a max_parts of 0 from
// wrapping around.
std::vector<std::string> fuzz_parts(const uint8_t* data, size_t size, size_t max_parts)
{
    std::string all(reinterpret_cast<const char*>(data), size);
    const std::string mark = FUZZ_PART_MARK;
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() + 1 < max_parts) {
        size_t at = all.find(mark, from);
        if (at == std::string::npos)
            break;
        parts.push_back(all.substr(from, at - from));
        from = at + mark.size();
    }
    parts.push_back(all.substr(from));
    return parts;
}

void fuzz_files(const std::vector<fuzz_file>& files)
{
    make_tree();
    empty_folder(g_data);
    empty_folder(g_user);
    for (const fuzz_file& f : files) {
        std::filesystem::path path = (f.user ? g_user : g_data) + f.name;
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(f.bytes.data(), std::streamsize(f.bytes.size()));
    }
    fs_reset_for_tests();
}

const std::string& fuzz_data_folder()
{
    make_tree();
    return g_data;
}

const std::string& fuzz_user_folder()
{
    make_tree();
    return g_user;
}

std::string fuzz_drain(const char* name)
{
    std::string got;
    stream* s = fs_open(name, "rb");
    if (!s)
        return got;
    // The bytes already read steer the next call, so every mix of calls
    // comes up without a separate choice in the input.
    for (int steps = 0; steps < 1 << 20; steps++) {
        // A last byte of 10 asks for a line with size 11, and 65 for a block of 1106 bytes. A call
        // that succeeds without adding bytes leaves the choice unchanged, so the step limit is
        // what ends such a loop.
        unsigned choice = got.empty() ? 0 : (unsigned char)got.back();
        if (choice % 3 == 0) {
            int c = choice % 2 ? fs_peekc(s) : fs_getc(s);
            if (c < 0)
                break;
            // Consumes the byte that was only peeked at, so it is not met again on the next step.
            if (choice % 2)
                fs_getc(s);
            got += char(c);
        } else if (choice % 3 == 1) {
            char line[64];
            if (!fs_gets(s, line, 1 + int(choice % sizeof line)))
                break;
            got += line;
        } else {
            char block[4096];
            int n = fs_read(s, block, 1 + int(choice * 17 % sizeof block));
            if (n <= 0)
                break;
            got.append(block, size_t(n));
        }
    }
    fs_close(s);
    return got;
}
