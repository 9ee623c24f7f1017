// What every harness shares: its input becomes files in the data or user
// folder of a private temporary tree, and the file layer starts afresh over
// them, so the reader under test meets the bytes exactly as in the game
// (through "@" names, the file index, archives and the gzip and scrambled
// variants).
//
// An input that stands for several files (a model and its levels of detail,
// a picture and its ".info" text, a key file and a scrambled file) holds
// them one after another, cut by FUZZ_PART_MARK; the seeds are made the same
// way (see fuzz/CMakeLists.txt).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The text between two parts of an input.
extern const char FUZZ_PART_MARK[];

// The parts of an input: cut at the first max_parts - 1 marks, the last
// part keeps the rest (marks included). Always at least one part.
std::vector<std::string> fuzz_parts(const uint8_t* data, size_t size, size_t max_parts);

struct fuzz_file {
    std::string name;  // relative to its folder, '/' separated
    std::string bytes;
    bool user = false;  // the user folder instead of the data folder
};

// Empties both folders, writes the files (making their folders) and
// forgets the search folders and the file index, so that the next open
// builds them over exactly these files. The first call makes the tree and
// points QV_HOME, XDG_DATA_HOME and TRUV_LOGFILE into it.
void fuzz_files(const std::vector<fuzz_file>& files);

// The real paths of the two folders, ending in '/'.
const std::string& fuzz_data_folder();
const std::string& fuzz_user_folder();

// Reads a whole stream through the game's own reading calls, byte by byte,
// in lines and in blocks, in an order the bytes read so far choose; returns
// what was read (a line only up to a NUL byte in it).
std::string fuzz_drain(const char* name);
