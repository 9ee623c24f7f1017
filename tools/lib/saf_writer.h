// Writes ".saf" archives deterministically: members sorted by name (bytes),
// a directory of "<size> <name>" lines ended by "-", then the members' bytes.
// The same members always give the same archive, byte for byte.
//
//   saf_writer w;
//   saf_writer_add(w, "tracks/foo/desc", "Foo Valley\n");
//   saf_writer_add_file(w, "textures/a.png", "/path/to/a.png");
//   saf_writer_write(w, "out/zzzz.saf");
#pragma once
#include <map>
#include <string>

struct saf_writer {
    std::map<std::string, std::string> members;  // virtual name -> bytes
};

// Adds or replaces a member. False for a name the game would refuse: empty,
// with a ".." component, a '\', a control character, leading or doubled '/',
// or one that makes the directory line longer than 1023 bytes.
bool saf_writer_add(saf_writer& w, const std::string& name, const std::string& bytes);
// The same with the bytes of a file; false when it cannot be read.
bool saf_writer_add_file(saf_writer& w, const std::string& name, const std::string& path);
// Every file below a folder, named by its path relative to the folder
// ("sub/file"); false when the folder cannot be listed or a name is refused.
bool saf_writer_add_folder(saf_writer& w, const std::string& folder, const std::string& prefix = "");

// The whole archive.
std::string saf_writer_bytes(const saf_writer& w);
// Writes the archive through a temporary file and a rename; false on failure
// (an existing file then stays as it was).
bool saf_writer_write(const saf_writer& w, const std::string& path);

// Writes bytes to a file the same safe way.
bool tool_write_file(const std::string& path, const std::string& bytes);
bool tool_read_file(const std::string& path, std::string* bytes);
