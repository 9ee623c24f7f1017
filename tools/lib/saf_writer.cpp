/*
 * Gathers named byte strings in memory and lays them out as one archive, a text directory followed
 * by the contents. Single files and whole folders go in through the same add function, so one
 * check of name and size covers them all. Nothing reaches the disk until the finished archive is
 * handed to the file writer, and failures come back as false.
 */
#include "tools/lib/saf_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool name_ok(const std::string& name, size_t size_digits)
{
    if (name.empty() || name[0] == '/')
        return false;
    for (size_t i = 0; i < name.size(); i++) {
        // Unsigned, so bytes from 128 up, as in UTF-8 names, don't turn negative and fail the
        // control character test.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c == 127 || c == '\\')
            return false;
        if (c == '/' && i + 1 < name.size() && name[i + 1] == '/')
            return false;
    }
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..")
            return false;
    // "<size> <name>\n" must fit the reader's 1023-byte line.
    return size_digits + 1 + name.size() + 1 <= 1023;
}

}  // namespace

bool saf_writer_add(saf_writer& w, const std::string& name, const std::string& bytes)
{
    // The digits count towards the line limit: a 12-byte member has two, leaving 1019 bytes for
    // its name.
    if (bytes.size() > 0x7fffffffu || !name_ok(name, std::to_string(bytes.size()).size()))
        return false;
    w.members[name] = bytes;
    return true;
}

bool saf_writer_add_file(saf_writer& w, const std::string& name, const std::string& path)
{
    std::string bytes;
    return tool_read_file(path, &bytes) && saf_writer_add(w, name, bytes);
}

bool saf_writer_add_folder(saf_writer& w, const std::string& folder, const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (ec)
        return false;
    std::sort(files.begin(), files.end());
    // A failure part way leaves the files already added in the writer.
    for (const fs::path& file : files) {
        std::string name = prefix + fs::relative(file, folder).generic_string();
        if (!saf_writer_add_file(w, name, file.string()))
            return false;
    }
    return true;
}

std::string saf_writer_bytes(const saf_writer& w)
{
    std::string out;
    for (const auto& [name, bytes] : w.members)
        out += std::to_string(bytes.size()) + " " + name + "\n";
    out += "-\n";
    // Must run in the same order as the directory loop, since the directory gives sizes but no
    // offsets.
    for (const auto& member : w.members)
        out += member.second;
    return out;
}

bool saf_writer_write(const saf_writer& w, const std::string& path)
{
    return tool_write_file(path, saf_writer_bytes(w));
}

bool tool_read_file(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad())
        return false;
    *bytes = ss.str();
    return true;
}

bool tool_write_file(const std::string& path, const std::string& bytes)
{
    // Beside the target, so the rename stays within one file system; the process id keeps
    // concurrent writers apart.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    // The call stands before ok so the file is closed even after a failed write.
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(temp.c_str());
    return false;
}
