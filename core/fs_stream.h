// The stream: the one file handle of every data file load and save. It reads
// plain files, archive members, gzip files and scrambled files alike, with a
// one-byte lookahead; writing goes straight to a plain file.
//
// Names: "@name" is looked up in the search folders (user folder first, then
// the data folder) and, for reading, in the file index of loose files and
// archives, with the ".gz", ".scram" and ".gz.scram" variants. Any other name
// is a real path, for which reading also falls back to those variants.
// Modes are fopen modes ("rb", "wb", ...); a leading '~' first copies an
// existing file to the first free backup name "<path>.~N~".
//
// Everything the program writes goes to the user folder: an "@" name opened
// for writing resolves only into search folder 0, never into the data
// folder, where a save would shadow the shipped file for every later run
// and every user of that folder. A stream opened with a mode starting with
// 'w' writes into a temporary file beside the target, which fs_close renames
// over the target only when every write succeeded, so a failed save keeps
// the old file. A write that cannot start, or fails on the way, is reported
// (core/fs_report.h) naming the file and its folder.
#pragma once
#include <zlib.h>

#include <cstdint>
#include <cstdio>

#if defined(__GNUC__)
#define FS_PRINTF(a, b) __attribute__((format(printf, a, b)))
#define FS_SCANF(a, b) __attribute__((format(scanf, a, b)))
#else
#define FS_PRINTF(a, b)
#define FS_SCANF(a, b)
#endif

struct scram_stream;

const int FS_GZIP_INPUT_BYTES = 16384;
const int FS_GZIP_OUTPUT_BYTES = 1024;
const uint32_t FS_WINDOW_ALL = 0x7fffffff;

struct stream {
    FILE* file;                 // null once closed
    int32_t base_offset;        // where the data begins in the file (archive members)
    uint32_t window_length;     // bytes readable from the base
    uint32_t consumed;          // bytes taken from the source, peeked ones included
    int32_t lookahead;          // a byte read ahead, or -1
    int32_t gzip;               // 1: the data is gzip-compressed
    int32_t scrambled;          // 1: the data is a scrambled file
    int32_t compressed_window;  // compressed bytes available (gzip)
    int32_t compressed_read;    // compressed bytes fetched so far (gzip)
    int32_t inflate_ended;      // 1 once the deflate data ended (or broke off)
    z_stream inflate_state;
    unsigned char input[FS_GZIP_INPUT_BYTES];
    unsigned char output[FS_GZIP_OUTPUT_BYTES];
    unsigned char* output_read;  // inflated bytes from here to the zlib output position are ready
    scram_stream* scram;
    int32_t write_failed;  // 1 once a write, flush or printf failed
    int32_t write_errno;   // the system's reason for the first failed write, or 0
    int32_t writing;       // 1: opened with a writing mode
    char* temp_path;       // the temporary file being written, or null
    char* real_path;       // the file on disk (read, written, or replaced at close); an archive for a member
    char* member_name;     // the archive member read, or null
};

// A new stream, or null when nothing could be opened or memory ran out.
stream* fs_open(const char* name, const char* mode);
// Closes and frees the stream. 1, or 0 when a write to it failed (the target
// file is then left as it was, and the failure reported).
int fs_close(stream* s);

// Closes and frees a stream opened for writing without replacing its
// target: what was written is dropped and the old file stays. Nothing is
// reported; the caller says why it gave the write up.
void fs_discard(stream* s);

// Opens into the caller's record; 1/0.
int fs_stream_open(stream* s, const char* name, const char* mode);
// Closes without freeing; the fclose result (0 on success, EOF when closing
// or any earlier write failed).
int fs_stream_close(stream* s);
// Opens a real path with its variants, folder creation and backups; 1/0.
int fs_open_path(stream* s, const char* path, const char* mode);

int fs_getc(stream* s);   // next byte 0..255, or -1 at the end
int fs_peekc(stream* s);  // the same byte, left as the lookahead
// One line (its '\n' included) of at most size - 1 bytes, NUL-terminated;
// null when the data ended before any byte.
char* fs_gets(stream* s, char* buffer, int size);
// Bytes delivered: the lookahead first, never past the window.
int fs_read(stream* s, void* buffer, int length);

int fs_putc(stream* s, int byte);                                   // 1/0
int fs_puts(stream* s, const char* text);                           // fputs result
int fs_write(stream* s, const void* data, int length);              // bytes written
int fs_printf(stream* s, const char* format, ...) FS_PRINTF(2, 3);  // characters written
int fs_flush(stream* s);                                            // fflush result

// The program's own scanf over the stream (C locale). Returns the number of
// assignments, or -1 for a literal mismatch or data ending before the first
// conversion. Conversions: d i o x X f s c [ n %, with '*', a width and
// h l ll L q. "%s" and "%[" that store need a width (e.g. "%255s" for a
// 256-byte buffer): without one the call ends there. A real number that is
// not finite in its stored type is a matching failure.
int fs_scanf(stream* s, const char* format, ...) FS_SCANF(2, 3);
// The value of "%d", or INT32_MIN when there is none.
int fs_read_int(stream* s);
// Skips blank space and comment lines starting with '#'.
void fs_skip_comments(stream* s);

// An upper bound of the bytes still to come (the lookahead included): exact
// for plain files, archive members and scrambled files, the most the rest of
// the compressed data can inflate to for gzip; -1 when it cannot be told.
// Readers use it to refuse sizes that no remaining data could fill.
long long fs_remaining(stream* s);

// Moves to an offset inside the window of a plain stream; 0 for gzip and
// scrambled streams and offsets outside the window.
int fs_seek(stream* s, long offset);

// Renames a file; "@" names are in the user folder. Never replaces an
// existing file: 1 only when the file now has the new name.
int fs_rename(const char* from, const char* to);

// Parses the gzip header from the source and starts raw inflate; 1/0.
int fs_gzip_start(stream* s);
// Inflated bytes delivered; fewer than asked at the end of the data, also
// when the compressed data is damaged or cut short.
int fs_gzip_read(stream* s, void* buffer, int length);
