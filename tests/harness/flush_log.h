// SPDX-License-Identifier: MIT
#pragma once
// What a test program's code asks of the disk, in order: every fsync and every rename. A
// test linked with flush_log has its calls to fsync, renameat and renameat2 wrapped by the
// linker (--wrap): each is logged, then made as asked. So a test can see that a write was
// flushed before its rename, and its folder after it, and can make the flushes fail.

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

namespace flushlog {

struct Event {
  enum class Kind { file_flushed, folder_flushed, renamed };
  Kind kind = Kind::renamed;
  dev_t device = 0;  // the flushed file's or folder's; 0 for a rename
  ino_t inode = 0;
  bool operator==(const Event&) const = default;
};

// A flush of the file or folder that `path` reaches now (a rename keeps a file's inode, so
// the name a file was renamed to gives the flush of it under its temporary name). For a
// path that reaches nothing, a flush that no logged one equals.
Event flush_of(const std::string& path);
// A rename, of whatever.
Event renamed();

// Forgets what was logged so far.
void clear();
// What was logged since the last clear, oldest first.
std::vector<Event> events();

void PrintTo(const Event& event, std::ostream* os);

// While one lives, every fsync is logged and then fails with errno `error`, flushing
// nothing: a disk that cannot take the write (EIO, ENOSPC), or a file system that cannot
// flush at all (EINVAL).
class FailedFlushes {
 public:
  explicit FailedFlushes(int error);
  ~FailedFlushes();
  FailedFlushes(const FailedFlushes&) = delete;
  FailedFlushes& operator=(const FailedFlushes&) = delete;
};

}  // namespace flushlog
