#pragma once
// Opening the files a program reads or writes so that nothing can block on them: only a
// regular file is opened for use. A named pipe without a writer, a device that never ends
// or a socket is refused before anything reads or writes it.

#include <cstdio>
#include <string>
#include <string_view>

namespace files {

// open(2) of `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY with O_CREAT, O_APPEND, ...),
// close-on-exec. The open itself cannot block: it is made non-blocking, and the descriptor
// is given back, blocking again, only when it reaches a regular file. -1 otherwise, with
// errno set (EISDIR for a directory, EINVAL for any other file that is not a regular one).
// A file that O_CREAT makes gets mode 0666 less the umask.
int open_regular(const std::string& path, int flags);

// open_regular, then a stream with fdopen's `mode` ("r", "rb", "r+b"); null when either
// fails.
std::FILE* fopen_regular(const std::string& path, int flags, const char* mode);

// Writes all of `bytes` to `fd`, again after an interrupted or a partial write; false, with
// errno set (EIO for a write that took nothing), when it cannot. Safe in a signal handler.
bool write_all(int fd, std::string_view bytes);

// Flushes a directory's entries (a file made or renamed in it) to the disk; true also where
// the file system cannot flush a directory (EINVAL) and keeps them as it does.
bool sync_directory(const std::string& dir);

}  // namespace files
