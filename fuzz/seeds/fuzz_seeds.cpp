// fuzz_seeds OUT_DIR ARCHIVE DATA_DIR HARNESS_SOURCE: writes the seed corpus
// of one harness into OUT_DIR (emptied first), from the "// seed: " lines of
// the harness's source. See fuzz/CMakeLists.txt for what such a line holds.
#include "../support/fuzz_files.h"
#include "core/scram.h"
#include "tests/core/image_test_files.h"
#include "tools/lib/saf_writer.h"
#include "tools/lib/scram_writer.h"

#include <fnmatch.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Filled once by read_archive and only read after that. Being a sorted map, it yields wildcard
// matches in name order, so the seeds keep the same numbers from run to run.
std::map<std::string, std::string> g_archive;  // member name -> bytes
std::string g_data_dir;

// Never returns, which is why generated() can end in a call to it without a return value.
[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "fuzz_seeds: %s\n", why.c_str());
    std::exit(1);
}

// The archive opens with a text directory, one "SIZE NAME" line per member, closed by a line
// holding just "-". The bodies follow back to back in the same order. So "3 a\n2 b\n-\nXYZPQ"
// gives a = "XYZ" and b = "PQ".
void read_archive(const std::string& path)
{
    std::string all;
    if (!tool_read_file(path, &all))
        fail("can't read " + path);
    size_t at = 0;
    std::vector<std::pair<long, std::string>> members;
    for (;;) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            fail("no directory end in " + path);
        std::string line = all.substr(at, end - at);
        at = end + 1;
        if (line == "-")
            break;
        size_t space = line.find(' ');
        if (space == std::string::npos)
            fail("bad directory line in " + path);
        members.emplace_back(std::atol(line.c_str()), line.substr(space + 1));
    }
    // `at` now stands on the first body. No offsets are stored, so the members must be walked in
    // directory order, adding up the sizes. A name listed twice keeps its last body.
    for (const auto& m : members) {
        g_archive[m.second] = all.substr(at, size_t(m.first));
        at += size_t(m.first);
    }
}

// Small pictures in the formats no tool here writes.
std::string generated(const std::string& name)
{
    // 48 samples, enough for 4 x 3 pixels of four channels. Steps of 37 modulo 256 keep neighbours
    // apart: 0, 37, 74 and so on up to 222, then 259 wraps to 3.
    std::vector<int> v;
    for (int i = 0; i < 4 * 3 * 4; i++)
        v.push_back(i * 37 % 256);
    if (name == "z6")
        return predictive_file("Z6", 4, 3, 3, v);
    if (name == "z7")
        return predictive_file("Z7", 4, 3, 4, v);
    // The plain-text formats: 36 numbers for "p3" or 12 for "p2", taken from the front of v, with
    // a line break after every fourth.
    if (name == "p3" || name == "p2") {
        int channels = name == "p3" ? 3 : 1;
        std::string out = std::string(name == "p3" ? "P3" : "P2") + "\n# plain\n4 3\n255\n";
        for (int i = 0; i < 4 * 3 * channels; i++)
            out += std::to_string(v[size_t(i)]) + (i % 4 == 3 ? "\n" : " ");
        return out;
    }
    // The largest sample is 4 * 40 + 2 * 7 + 2 = 176, so none overflows a byte.
    if (name == "p6")
        return ppm_file(5, 3, [](int x, int y, int c) { return x * 40 + y * 7 + c; });
    // The terrain files of the smallest terrain a track may have (7 levels).
    const int tiles = 128, verts = 257;
    if (name == "hf7") {
        std::string out = "7 2 0 100\n:";
        for (int j = 0; j < verts; j++)
            for (int i = 0; i < verts; i++) {
                // The mask is needed because the far corner reaches 256 * 211 + 256 * 97 = 78848,
                // which wraps to 13312. The low byte goes out first: i = 2, j = 1 gives 519,
                // written as 07 02.
                int sample = (i * 211 + j * 97) & 0xffff;
                out += char(sample & 0xff);
                out += char(sample >> 8);
            }
        return out;
    }
    if (name == "shading7")
        return ppm_file(verts, verts, [](int x, int y, int c) { return (x + y * 3 + c * 50) & 0xff; });
    if (name == "shadows7") {
        // The size is spelled out in the header, so it must change together with verts.
        std::string out = "P5\n257 257\n255\n";
        for (int k = 0; k < verts * verts; k++)
            out += char(k * 13);
        return out;
    }
    if (name == "tilemap7") {
        std::string out;
        for (int k = 0; k < tiles * tiles; k++)
            out += char(k % 5);
        return out;
    }
    fail("no generator named " + name);
}

std::string unescape(const std::string& quoted)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        fail("text needs double quotes: " + quoted);
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); i++) {
        char c = quoted[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        char e = quoted[++i];
        if (e == 'n')
            out += '\n';
        else if (e == 't')
            out += '\t';
        else if (e == 'r')
            out += '\r';
        else if (e == '0')
            out += '\0';
        else if (e == 'x') {
            // Takes the two characters after the x as hex digits, so \x41 adds the byte 65; i then
            // skips both.
            out += char(std::strtol(quoted.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else
            out += e;
    }
    return out;
}

// Every byte string one source stands for.
std::vector<std::string> source(const std::string& text)
{
    std::vector<std::string> out;
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        fail("no kind in seed source " + text);
    std::string kind = text.substr(0, colon), rest = text.substr(colon + 1);
    // These kinds wrap another source: the rest of the text goes through source() again, and each
    // result is encoded by itself. "gzip:archive:*" thus gives one packed seed per member. The key
    // is static, so it is parsed only once.
    if (kind == "gzip" || kind == "scram") {
        static scram_key key;
        static bool key_read = false;
        std::string reason;
        if (!key_read && !scram_parse_key(scram_builtin_key_text(), &key, &reason))
            fail("built-in key: " + reason);
        key_read = true;
        for (const std::string& plain : source(rest)) {
            std::string enc;
            if (kind == "gzip")
                enc = gzip_encode(plain);
            else if (!scram_encode(plain, key, &enc))
                fail("can't scramble for " + text);
            out.push_back(enc);
        }
    } else if (kind == "archive") {
        for (const auto& m : g_archive)
            if (fnmatch(rest.c_str(), m.first.c_str(), 0) == 0)
                out.push_back(m.second);
    } else if (kind == "saf") {
        saf_writer w;
        for (const auto& m : g_archive)
            if (fnmatch(rest.c_str(), m.first.c_str(), 0) == 0)
                saf_writer_add(w, m.first, m.second);
        // An archive without members is not handed on, so a pattern that matches nothing ends in
        // the failure below.
        if (!w.members.empty())
            out.push_back(saf_writer_bytes(w));
    } else if (kind == "data") {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(g_data_dir))
            if (e.is_regular_file()) {
                std::string name = fs::relative(e.path(), g_data_dir).generic_string();
                if (fnmatch(rest.c_str(), name.c_str(), 0) == 0)
                    names.push_back(e.path().string());
            }
        // Directory iteration has no fixed order; sorting keeps the numbering of the seeds stable.
        std::sort(names.begin(), names.end());
        for (const std::string& path : names) {
            std::string bytes;
            if (!tool_read_file(path, &bytes))
                fail("can't read " + path);
            out.push_back(bytes);
        }
    } else if (kind == "text") {
        out.push_back(unescape(rest));
    } else if (kind == "gen") {
        out.push_back(generated(rest));
    } else {
        fail("unknown seed kind " + kind);
    }
    // Callers count on at least one result: main takes element 0 without looking at the size.
    if (out.empty())
        fail("seed source gives nothing: " + text);
    return out;
}

// The sources of a line, cut at " + " outside double quotes.
std::vector<std::string> split_line(const std::string& line)
{
    std::vector<std::string> parts;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        // A quote right after a backslash belongs to the text and does not end it, so a " + " that
        // follows it still counts as quoted.
        if (c == '"' && (i == 0 || line[i - 1] != '\\'))
            quoted = !quoted;
        if (!quoted && line.compare(i, 3, " + ") == 0) {
            parts.push_back(cur);
            cur.clear();
            // Together with the loop's own step this passes all three characters of the separator.
            i += 2;
            continue;
        }
        cur += c;
    }
    parts.push_back(cur);
    return parts;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        fail("usage: fuzz_seeds OUT_DIR ARCHIVE DATA_DIR HARNESS_SOURCE");
    const std::string out_dir = argv[1];
    read_archive(argv[2]);
    g_data_dir = argv[3];
    std::string harness;
    if (!tool_read_file(argv[4], &harness))
        fail(std::string("can't read ") + argv[4]);

    std::vector<std::string> seeds;
    const std::string tag = "// seed: ";
    size_t at = 0;
    // Only lines with the tag at their very start count; an indented one is passed over. A last
    // line without a newline is still read.
    while (at < harness.size()) {
        size_t end = harness.find('\n', at);
        if (end == std::string::npos)
            end = harness.size();
        std::string line = harness.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, tag.size(), tag) != 0)
            continue;
        std::vector<std::string> sources = split_line(line.substr(tag.size()));
        // A line with one source gives a seed for every byte string it stands for. A line with
        // several gives a single seed, made from the first result of each.
        if (sources.size() == 1) {
            for (const std::string& s : source(sources[0]))
                seeds.push_back(s);
            continue;
        }
        std::string joined;
        // The mark goes between parts only, so three sources get two marks and fuzz_parts cuts
        // them back into three.
        for (size_t k = 0; k < sources.size(); k++)
            joined += (k ? FUZZ_PART_MARK : "") + source(sources[k])[0];
        seeds.push_back(joined);
    }
    if (seeds.empty())
        fail(std::string("no seed lines in ") + argv[4]);

    // The old corpus is removed only now, after every source has been built, so a bad seed line
    // leaves the folder as it was.
    std::error_code ec;
    fs::remove_all(out_dir, ec);
    fs::create_directories(out_dir);
    for (size_t k = 0; k < seeds.size(); k++) {
        char name[32];
        // Three digits are a minimum, not a limit: seed 7 is "seed-007" and seed 1000 is
        // "seed-1000".
        std::snprintf(name, sizeof name, "seed-%03zu", k);
        if (!tool_write_file(out_dir + "/" + name, seeds[k]))
            fail("can't write into " + out_dir);
    }
    return 0;
}
