// Scrambled files: a 64-byte header enciphered with the built-in public-key
// material, then the body in AES-256 blocks. The program only reads them.
//
// Decoded header (the 64 bytes as one little-endian number, deciphered with
// the private key in Chinese-remainder form), byte positions:
//   0..31  key material (body key = material XOR the key's mask)
//   32..35 plain length, little-endian (0xffffffff is refused)
//   36..41 tag, must equal the key's tag
//   42..63 filler, byte 63 zero so the number stays below the modulus
// Each body block's first 4 plain bytes are XORed with the block's plain
// offset (little-endian) before enciphering.
//
// The key: built in, unless the environment variable QV_SCRAM_KEY names a key
// file, read once before the first scrambled file opens. A key file is text
// lines "<field> <hex>" (numbers most significant digit first): tag (6 bytes),
// mask (32 bytes), p, q, dp, dq, qinv for reading, and n, e for writing;
// '#' starts a comment line.
#pragma once
#include "core/aes.h"
#include "core/bignum.h"

#include <cstdio>
#include <string>

const int SCRAM_HEADER_BYTES = 64;
const int SCRAM_TAG_BYTES = 6;
const int SCRAM_TAG_AT = 36;
const int SCRAM_LENGTH_AT = 32;

struct scram_stream {
    FILE* file;  // positioned at the next body block; the stream layer owns it
    aes_ctx cipher;
    unsigned char block[16];  // the last decoded block
    int position;             // plain bytes delivered so far
    int plain_length;
};

struct scram_key {
    unsigned char tag[SCRAM_TAG_BYTES];
    unsigned char mask[32];
    bignum p, q, dp, dq, qinv;  // private half, in Chinese-remainder form
    bignum n, e;                // public half (zero when the text has none)
};

// Reads a key text; 0 with a reason when a field is missing or malformed.
int scram_parse_key(const std::string& text, scram_key* key, std::string* reason);
// The key in force: the file QV_SCRAM_KEY names (when it reads), else the
// built-in one. Decided once.
const scram_key* scram_active_key();
// The built-in key text (both halves), for the writing tool.
const char* scram_builtin_key_text();

// A reader on a file positioned at the header; null when the header is short
// ("fread error" on standard error) or refused.
scram_stream* scram_open(FILE* file);
// Plain bytes delivered, 0 at the end; a body cut short ends early.
int scram_read(scram_stream* s, void* buffer, int length);
// Clears the key schedule and frees the record; the file stays open.
void scram_free(scram_stream* s);
