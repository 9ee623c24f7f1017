// Writes scrambled files (the game only reads them) and plain gzip files,
// both deterministically: the same input gives the same bytes.
#pragma once
#include <string>

struct scram_key;

// The scrambled form of the bytes under the key's public half (n, e); the
// body key material and header filler follow from the bytes themselves.
// False when the key has no public half or the bytes are too long.
bool scram_encode(const std::string& plain, const scram_key& key, std::string* out);

// A gzip file (RFC 1952) of the bytes: no name, no time stamp, best
// compression.
std::string gzip_encode(const std::string& bytes);
