#include "core/fs_stream.h"

#include "core/fs_index.h"
#include "core/fs_paths.h"
#include "core/fs_report.h"
#include "core/scram.h"
#include "platform/truv_array.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum variant { VARIANT_PLAIN, VARIANT_GZIP, VARIANT_SCRAM, VARIANT_GZIP_SCRAM };
const char* const VARIANT_SUFFIX[] = {"", ".gz", ".scram", ".gz.scram"};

bool mode_read_only(const char* mode)
{
    return std::strchr(mode, 'r') && !std::strchr(mode, '+');
}

// fopen, except that a folder is not a file: Linux opens folders for reading,
// and such a stream would read as empty and hide the variants and archive
// members behind the name. With plain_only (a file of the search folders)
// nothing but a plain file opens either: a pipe in a track folder someone
// sent would block the open until something wrote to it, and a device such
// as /dev/zero behind a link would never end; they fail with ENODEV.
bool neither_file_nor_folder(const char* path)
{
    struct stat st {};
    return stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

FILE* open_file(const char* path, const char* mode, bool plain_only)
{
    if (plain_only && neither_file_nor_folder(path)) {
        errno = ENODEV;
        return nullptr;
    }
    FILE* f = std::fopen(path, mode);
    struct stat st {};
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

void reset_record(stream* s)
{
    std::memset(s, 0, sizeof *s);
    s->lookahead = -1;
}

// Marks the stream's writes as failed, keeping the system's first reason.
void write_failure(stream* s)
{
    if (!s->write_failed && !s->write_errno)
        s->write_errno = errno;
    s->write_failed = 1;
}

// The path of the file the stream reads or writes, kept for its messages.
bool keep_path(stream* s, const char* path)
{
    s->real_path = strdup(path);
    return s->real_path != nullptr;
}

// Copies an existing file to the first free "<path>.~N~". 1 when there was
// nothing to copy or the copy is complete.
bool make_backup(const char* path)
{
    FILE* in = std::fopen(path, "rb");
    if (!in)
        return true;
    std::string backup;
    for (int i = 1; i <= 9999 && backup.empty(); i++) {
        std::string name = std::string(path) + ".~" + std::to_string(i) + "~";
        FILE* probe = std::fopen(name.c_str(), "rb");
        if (probe)
            std::fclose(probe);
        else
            backup = name;
    }
    FILE* out = backup.empty() ? nullptr : std::fopen(backup.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    static char chunk[65536];
    bool ok = true;
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, in);
        if (n < sizeof chunk && std::ferror(in))
            ok = false;
        if (n > 0 && std::fwrite(chunk, 1, n, out) != n)
            ok = false;
        if (!ok || n < sizeof chunk)
            break;
    }
    std::fclose(in);
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

// Opens a file for rewriting through a temporary file beside it; the target
// is replaced only by a successful close. Devices and pipes are written
// directly: they cannot be replaced.
FILE* open_for_rewrite(stream* s, const char* path, const char* mode)
{
    struct stat st {};
    bool exists = stat(path, &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return std::fopen(path, mode);
    // The rename would replace a file that may not be written (one the
    // player made read-only, or unreadable): it stays, as a plain write
    // would leave it.
    if (exists) {
        int probe = open(path, O_WRONLY | O_CLOEXEC);
        if (probe < 0)
            return nullptr;
        close(probe);
    }
    static unsigned counter = 0;
    int flags = O_CREAT | O_EXCL | O_CLOEXEC | (std::strchr(mode, '+') ? O_RDWR : O_WRONLY);
    std::string temp;
    int fd = -1;
    // A run that broke off while writing leaves its temporary file, and
    // process ids repeat (in a sandbox from run to run): a name that is
    // taken is passed over, not taken for a failed write.
    for (int tries = 0; fd < 0 && tries < 100; tries++) {
        temp = std::string(path) + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++counter);
        fd = open(temp.c_str(), flags, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return nullptr;
    if (exists)
        fchmod(fd, st.st_mode & 07777);
    FILE* f = fdopen(fd, mode);
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return nullptr;
    }
    s->temp_path = strdup(temp.c_str());
    if (!s->temp_path) {
        std::fclose(f);
        unlink(temp.c_str());
        errno = ENOMEM;
        return nullptr;
    }
    return f;
}

// Starts the readers a variant needs on a file positioned at its data.
bool start_readers(stream* s, variant v)
{
    s->gzip = (v == VARIANT_GZIP || v == VARIANT_GZIP_SCRAM) ? 1 : 0;
    s->scrambled = (v == VARIANT_SCRAM || v == VARIANT_GZIP_SCRAM) ? 1 : 0;
    if (s->scrambled) {
        s->scram = scram_open(s->file);
        if (!s->scram)
            return false;
    }
    if (s->gzip && !fs_gzip_start(s))
        return false;
    return true;
}

void release(stream* s)
{
    if (s->gzip)
        inflateEnd(&s->inflate_state);
    if (s->scram) {
        scram_free(s->scram);
        s->scram = nullptr;
    }
}

// Closes the file; the temporary file of a rewrite replaces its target only
// when everything written reached the disk. A write that failed is reported
// unless the open itself is being undone.
int close_file(stream* s, bool report)
{
    int result = 0;
    if (s->file) {
        if (s->temp_path && (std::fflush(s->file) != 0 || fsync(fileno(s->file)) != 0))
            write_failure(s);
        result = std::fclose(s->file);
        if (result != 0 && s->writing)
            write_failure(s);
        s->file = nullptr;
    }
    if (s->write_failed)
        result = EOF;
    if (s->temp_path) {
        if (result == 0 && std::rename(s->temp_path, s->real_path) != 0) {
            write_failure(s);
            result = EOF;
        }
        if (result != 0)
            unlink(s->temp_path);
        std::free(s->temp_path);
        s->temp_path = nullptr;
    }
    if (report && s->write_failed)
        fs_report_write_failure(s->real_path, s->write_errno);
    std::free(s->real_path);
    std::free(s->member_name);
    s->real_path = s->member_name = nullptr;
    return result;
}

void fail_open(stream* s)
{
    int err = errno;
    release(s);
    s->write_failed = 1;  // an open that failed must not replace anything
    close_file(s, false);
    reset_record(s);
    errno = err;
}

int read_compressed(stream* s, unsigned char* buffer, int n)
{
    if (n <= 0)
        return 0;
    if (s->scram)
        return scram_read(s->scram, buffer, n);
    return static_cast<int>(std::fread(buffer, 1, static_cast<size_t>(n), s->file));
}

// One byte from the source, counted in consumed; -1 at the end.
int source_byte(stream* s)
{
    unsigned char b;
    if (s->gzip) {
        if (fs_gzip_read(s, &b, 1) != 1)
            return -1;
    } else if (s->scram) {
        if (scram_read(s->scram, &b, 1) != 1)
            return -1;
    } else {
        if (s->consumed >= s->window_length)
            return -1;
        int c = std::fgetc(s->file);
        if (c == EOF)
            return -1;
        b = static_cast<unsigned char>(c);
    }
    s->consumed++;
    return b;
}

bool open_entry(stream* s, const file_index_entry* e, variant v)
{
    s->file = std::fopen(e->real_path, "rb");
    if (!s->file)
        return false;
    s->base_offset = e->offset;
    s->window_length = e->length;
    // A loose file found through the index (by its name in other letter
    // case) is a file of its folder, not a member of an archive.
    const bool member = e->priority >= fs_search_folder_count();
    if (member)
        s->member_name = strdup(e->name);
    if ((member && !s->member_name) || !keep_path(s, e->real_path) || std::fseek(s->file, e->offset, SEEK_SET) != 0 ||
        !start_readers(s, v)) {
        fail_open(s);
        return false;
    }
    return true;
}

// Picks among an index name and its variants: a variant replaces the
// candidate only with a strictly lower priority.
bool open_from_index(stream* s, const char* name)
{
    const growable_array* index = fs_index();
    const file_index_entry* best = nullptr;
    variant best_variant = VARIANT_PLAIN;
    for (int v = VARIANT_PLAIN; v <= VARIANT_GZIP_SCRAM; v++) {
        std::string candidate = std::string(name) + VARIANT_SUFFIX[v];
        int n = fs_index_find(index, candidate.c_str());
        if (n < 0)
            continue;
        const file_index_entry* e = fs_index_entry(n);
        if (!best || e->priority < best->priority) {
            best = e;
            best_variant = static_cast<variant>(v);
        }
    }
    return best && open_entry(s, best, best_variant);
}

// Bytes the source (the file's window, or the scrambled body) still holds;
// -1 when the file cannot tell its size.
long long source_remaining(stream* s)
{
    if (s->scram)
        return s->scram->plain_length - s->scram->position;
    struct stat st;
    long at = std::ftell(s->file);
    if (fstat(fileno(s->file), &st) != 0 || at < 0)
        return -1;
    long long left = (long long)st.st_size - at;
    long long window =
        s->gzip ? (long long)s->compressed_window - s->compressed_read : (long long)s->window_length - s->consumed;
    left = left < window ? left : window;
    return left > 0 ? left : 0;
}

}  // namespace

namespace {

int open_path(stream* s, const char* path, const char* mode, bool plain_only)
{
    reset_record(s);
    bool backup = mode[0] == '~';
    if (backup)
        mode++;
    bool read_only = mode_read_only(mode);
    size_t len = std::strlen(path);
    // A folder that could not be made is why the open fails, not the
    // missing file the open then sees.
    int folder_failure = read_only ? 0 : fs_make_folders_along(path);
    if (backup && (len > 1000 || !make_backup(path)))
        return 0;

    variant v = VARIANT_PLAIN;
    if (mode[0] == 'w')
        s->file = open_for_rewrite(s, path, mode);
    else
        s->file = open_file(path, mode, plain_only);
    int err = errno == ENOENT && folder_failure ? folder_failure : errno;
    if (!s->file && read_only) {
        for (int i = VARIANT_GZIP; i <= VARIANT_GZIP_SCRAM && !s->file; i++) {
            std::string longer = std::string(path) + VARIANT_SUFFIX[i];
            if (longer.size() + 1 > static_cast<size_t>(FS_PATH_MAX))
                continue;
            s->file = open_file(longer.c_str(), mode, plain_only);
            v = static_cast<variant>(i);
        }
    }
    if (!s->file) {
        errno = err;
        return 0;
    }
    s->writing = read_only ? 0 : 1;
    s->window_length = FS_WINDOW_ALL;
    std::string opened = std::string(path) + VARIANT_SUFFIX[v];
    if (!keep_path(s, opened.c_str()) || !start_readers(s, v)) {
        fail_open(s);
        return 0;
    }
    return 1;
}

}  // namespace

int fs_open_path(stream* s, const char* path, const char* mode)
{
    return open_path(s, path, mode, false);
}

namespace {

// Opens "@name" for writing in search folder 0, the one place the program
// writes; the failure is reported. A pipe or a device there is no file to
// save over, as in the reading: the open of a pipe would wait for a reader
// for ever.
int open_for_writing(stream* s, const char* rest, const char* mode)
{
    const char* folder = fs_search_folder(0);
    std::string path = std::string(folder ? folder : "") + rest;
    if (folder && fs_name_stays_inside(rest) && path.size() <= static_cast<size_t>(FS_VIRTUAL_PATH_MAX)) {
        if (neither_file_nor_folder(path.c_str()))
            errno = ENODEV;
        else if (fs_open_path(s, path.c_str(), mode))
            return 1;
    } else {
        errno = EINVAL;
    }
    fs_report_write_failure(folder ? path.c_str() : rest - 1, errno);
    return 0;
}

}  // namespace

int fs_stream_open(stream* s, const char* name, const char* mode)
{
    reset_record(s);
    fs_index_build();
    const bool read_only = mode_read_only(mode[0] == '~' ? mode + 1 : mode);
    if (name[0] != '@') {
        if (fs_open_path(s, name, mode))
            return 1;
        if (!read_only)
            fs_report_write_failure(name, errno);
        return 0;
    }
    const char* rest = name + 1;
    if (!read_only)
        return open_for_writing(s, rest, mode);
    if (!fs_name_stays_inside(rest))
        return 0;
    for (int i = 0; const char* folder = fs_search_folder(i); i++) {
        std::string path = std::string(folder) + rest;
        if (path.size() > static_cast<size_t>(FS_VIRTUAL_PATH_MAX))
            continue;
        if (open_path(s, path.c_str(), mode, true))
            return 1;
        // Missing here is the ordinary case; a copy that is there and does
        // not open is said, and the next folder's copy is read instead. A
        // folder on the way that cannot be entered is no one file's fault:
        // it would be said for every file.
        int err = errno;
        struct stat st {};
        if ((err == EACCES || err == EPERM || err == EISDIR || err == ELOOP || err == EIO || err == ENODEV) &&
            lstat(path.c_str(), &st) == 0)
            fs_report_read_failure(path.c_str(), err);
    }
    return open_from_index(s, rest) ? 1 : 0;
}

stream* fs_open(const char* name, const char* mode)
{
    stream* s = static_cast<stream*>(std::malloc(sizeof(stream)));
    if (!s)
        return nullptr;
    if (!fs_stream_open(s, name, mode)) {
        std::free(s);
        return nullptr;
    }
    return s;
}

int fs_stream_close(stream* s)
{
    release(s);
    s->gzip = 0;
    return close_file(s, true);
}

int fs_close(stream* s)
{
    if (!s)
        return 0;
    int result = fs_stream_close(s);
    std::free(s);
    return result == 0 ? 1 : 0;
}

void fs_discard(stream* s)
{
    if (!s)
        return;
    release(s);
    s->write_failed = 1;
    close_file(s, false);
    std::free(s);
}

int fs_getc(stream* s)
{
    if (s->lookahead >= 0) {
        int c = s->lookahead;
        s->lookahead = -1;
        return c;
    }
    return source_byte(s);
}

int fs_peekc(stream* s)
{
    if (s->lookahead < 0)
        s->lookahead = source_byte(s);
    return s->lookahead;
}

char* fs_gets(stream* s, char* buffer, int size)
{
    if (size <= 1) {
        if (size == 1)
            buffer[0] = 0;
        return buffer;
    }
    int n = 0;
    while (n < size - 1) {
        int c = fs_getc(s);
        if (c < 0)
            break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    buffer[n] = 0;
    return n == 0 ? nullptr : buffer;
}

int fs_read(stream* s, void* buffer, int length)
{
    if (length <= 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int delivered = 0;
    if (s->lookahead >= 0) {
        out[delivered++] = static_cast<unsigned char>(s->lookahead);
        s->lookahead = -1;
        length--;
    }
    uint32_t left = s->window_length > s->consumed ? s->window_length - s->consumed : 0;
    int want = static_cast<uint32_t>(length) < left ? length : static_cast<int>(left);
    if (want <= 0)
        return delivered;
    int got;
    if (s->gzip)
        got = fs_gzip_read(s, out + delivered, want);
    else if (s->scram)
        got = scram_read(s->scram, out + delivered, want);
    else
        got = static_cast<int>(std::fread(out + delivered, 1, static_cast<size_t>(want), s->file));
    s->consumed += static_cast<uint32_t>(got);
    return delivered + got;
}

int fs_putc(stream* s, int byte)
{
    if (!s->file || std::fputc(byte, s->file) == EOF) {
        write_failure(s);
        return 0;
    }
    return 1;
}

int fs_puts(stream* s, const char* text)
{
    int r = s->file ? std::fputs(text, s->file) : EOF;
    if (r < 0)
        write_failure(s);
    return r;
}

int fs_write(stream* s, const void* data, int length)
{
    if (length <= 0)
        return 0;
    size_t n = s->file ? std::fwrite(data, 1, static_cast<size_t>(length), s->file) : 0;
    if (n != static_cast<size_t>(length))
        write_failure(s);
    return static_cast<int>(n);
}

int fs_printf(stream* s, const char* format, ...)
{
    if (!s->file) {
        write_failure(s);
        return -1;
    }
    va_list args;
    va_start(args, format);
    int r = std::vfprintf(s->file, format, args);
    va_end(args);
    if (r < 0)
        write_failure(s);
    return r;
}

int fs_flush(stream* s)
{
    int r = s->file ? std::fflush(s->file) : EOF;
    if (r != 0)
        write_failure(s);
    return r;
}

long long fs_remaining(stream* s)
{
    if (!s->file)
        return 0;
    long long pending = s->lookahead >= 0 ? 1 : 0;
    if (!s->gzip) {
        long long left = source_remaining(s);
        return left < 0 ? -1 : pending + left;
    }
    const z_stream& z = s->inflate_state;
    pending += z.next_out - s->output_read;
    if (s->inflate_ended)
        return pending;
    long long source = source_remaining(s);
    if (source < 0)
        return -1;
    // Deflate turns a byte into at most 1032 (RFC 1951's longest match per
    // bit pair); the slack covers what zlib keeps between calls.
    return pending + 1032 * (source + (long long)z.avail_in) + 65536;
}

int fs_seek(stream* s, long offset)
{
    if (s->gzip || s->scrambled || offset < 0 || static_cast<unsigned long>(offset) >= s->window_length)
        return 0;
    s->lookahead = -1;
    s->consumed = static_cast<uint32_t>(offset);
    return std::fseek(s->file, static_cast<long>(s->base_offset) + offset, SEEK_SET) == 0 ? 1 : 0;
}

namespace {

// "@name" becomes the user folder's path; false when it cannot be named.
bool rename_path(const char* name, std::string* path)
{
    if (name[0] != '@') {
        *path = name;
    } else {
        const char* folder = fs_search_folder(0);
        if (!folder || !fs_name_stays_inside(name + 1))
            return false;
        *path = std::string(folder) + (name + 1);
    }
    return !path->empty() && path->size() <= static_cast<size_t>(FS_VIRTUAL_PATH_MAX);
}

}  // namespace

int fs_rename(const char* from, const char* to)
{
    std::string a, b;
    if (!rename_path(from, &a) || !rename_path(to, &b))
        return 0;
    // A plain rename would silently replace an existing file.
    if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0)
        return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return 0;
    // File systems without the flag: a hard link fails on an existing name too.
    if (link(a.c_str(), b.c_str()) != 0)
        return 0;
    unlink(a.c_str());
    return 1;
}

int fs_gzip_start(stream* s)
{
    s->compressed_window = static_cast<int32_t>(s->window_length > FS_WINDOW_ALL ? FS_WINDOW_ALL : s->window_length);
    s->window_length = FS_WINDOW_ALL;
    s->compressed_read = 0;
    s->inflate_ended = 0;
    std::memset(&s->inflate_state, 0, sizeof s->inflate_state);
    s->inflate_state.next_out = s->output;
    s->inflate_state.avail_out = FS_GZIP_OUTPUT_BYTES;
    s->output_read = s->output;

    int want = s->compressed_window < FS_GZIP_INPUT_BYTES ? s->compressed_window : FS_GZIP_INPUT_BYTES;
    int n = read_compressed(s, s->input, want);
    if (n < 0)
        n = 0;
    s->compressed_read += n;

    // RFC 1952 member header.
    const unsigned char* p = s->input;
    int at = 0;
    if (n < 4 || p[0] != 0x1f || p[1] != 0x8b || p[2] != 8 || (p[3] & 0xe0))
        return 0;
    int flags = p[3];
    at = 4;
    at = at + 6 <= n ? at + 6 : n;  // MTIME, XFL, OS
    if (flags & 4) {                // FEXTRA
        if (at + 2 > n)
            return 0;
        int extra = p[at] | p[at + 1] << 8;
        at += 2;
        if (at + extra > n)
            return 0;
        at += extra;
    }
    for (int bit : {8, 16}) {  // FNAME, FCOMMENT
        if (!(flags & bit))
            continue;
        while (at < n && p[at] != 0)
            at++;
        if (at < n)
            at++;
    }
    if (flags & 2) {  // FHCRC
        if (at + 2 > n)
            return 0;
        at += 2;
    }
    s->inflate_state.next_in = s->input + at;
    s->inflate_state.avail_in = static_cast<uInt>(n - at);
    return inflateInit2(&s->inflate_state, -15) == Z_OK ? 1 : 0;
}

int fs_gzip_read(stream* s, void* buffer, int length)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    int delivered = 0;
    int remaining = length > 0 ? length : 0;
    z_stream& z = s->inflate_state;
    for (;;) {
        int ready = static_cast<int>(z.next_out - s->output_read);
        if (ready >= remaining) {
            std::memcpy(out + delivered, s->output_read, static_cast<size_t>(remaining));
            s->output_read += remaining;
            return delivered + remaining;
        }
        if (ready > 0) {
            std::memcpy(out + delivered, s->output_read, static_cast<size_t>(ready));
            s->output_read += ready;
            delivered += ready;
            remaining -= ready;
        }
        if (s->inflate_ended)
            return delivered;
        if (z.avail_out == 0) {
            z.next_out = s->output;
            z.avail_out = FS_GZIP_OUTPUT_BYTES;
            s->output_read = s->output;
        }
        while (z.avail_out > 0) {
            if (z.avail_in == 0) {
                int left = s->compressed_window - s->compressed_read;
                int got = read_compressed(s, s->input, left < FS_GZIP_INPUT_BYTES ? left : FS_GZIP_INPUT_BYTES);
                if (got < 0)
                    got = 0;
                s->compressed_read += got;
                z.next_in = s->input;
                z.avail_in = static_cast<uInt>(got);
            }
            int r = inflate(&z, Z_NO_FLUSH);
            // Damaged or cut-off data ends the stream with what came out so
            // far; without this a missing end would be waited for for ever.
            if (r != Z_OK) {
                s->inflate_ended = 1;
                break;
            }
        }
    }
}
