// Messages that let a player find a file: which copy of a file a loader
// read (a loose file in the user or the data folder, or an archive member),
// so that a damaged copy shadowing the shipped one can be found, and the
// report of a write that failed. Both go to the message lines (and so to the
// log); a failed write also goes to standard error, since the saves at
// shutdown come after the last frame, and the log may live in the very
// folder that refused the write.
#pragma once

#include <string>

struct stream;

// Where a file on disk is, by its real path: "starter/terrain.hf" in the
// user folder (/home/me/.local/share/Qorvath/), the same for the data
// folder, or the path alone outside both. With a member name, the member
// "in the archive" described so.
std::string fs_where(const char* real_path, const char* member = nullptr);

// Shows the line "File <where>" for the data an open stream reads.
void fs_report_source(const stream* s);
// The same, only when messages were shown since the count `mark` of
// msg_print_count: a reader's refusals and warnings about the file it read
// are followed by the copy they were about.
void fs_report_source_after(const stream* s, unsigned mark);
// The same for a name as fs_open would read it; nothing when it does not
// open.
void fs_report_source_of(const char* name);

// Shows "Can't write <where>", with the system's reason when err is not 0
// (ENODEV: a pipe or a device, which saves in the user folder do not
// write).
void fs_report_write_failure(const char* path, int err);
// Shows "Can't read <where>: <reason>" for a file that is there but does
// not open (no read permission, a folder, a loop of links, or ENODEV: a
// pipe or a device, which the search folders do not read), so that the
// player learns why the game went on without it.
void fs_report_read_failure(const char* path, int err);
