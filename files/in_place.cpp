// SPDX-License-Identifier: MIT
// Writes on a file open for writing: in place at an offset, a new length, permission bits,
// and the locks.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "files/files.h"

namespace files {
namespace {

constexpr int kLockRetryMs = 5;

// pwrite of as much of the buffer as one call takes; the count written, or -1.
ssize_t write_once_at(int fd, const void* bytes, std::size_t count, off_t offset) {
  ssize_t written = 0;
  do {
    written = ::pwrite(fd, bytes, count, offset);
  } while (written < 0 && errno == EINTR);
  return written;
}

// The record lock of `type` (F_RDLCK, F_WRLCK, F_UNLCK) over the whole file.
struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

std::size_t write_at(int fd, const void* bytes, std::size_t count, off_t offset) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t written =
        write_once_at(fd, static_cast<const char*>(bytes) + done, count - done, offset + static_cast<off_t>(done));
    if (written <= 0) {
      if (written == 0) errno = EIO;
      break;
    }
    done += static_cast<std::size_t>(written);
  }
  return done;
}

bool truncate_file(int fd, off_t length) {
  int result = 0;
  do {
    result = ::ftruncate(fd, length);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool change_mode(int fd, mode_t mode) { return ::fchmod(fd, mode) == 0; }

bool reserve_room(int fd, off_t offset, off_t length) {
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, offset, length) == 0;
}

bool lock_records(int fd, RecordLock kind, std::chrono::steady_clock::duration wait) {
  struct flock lock = whole_file(static_cast<short>(kind));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EAGAIN;
      return false;
    }
    ::poll(nullptr, 0, kLockRetryMs);
  }
  return true;
}

void unlock_records(int fd) {
  struct flock lock = whole_file(F_UNLCK);
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool try_lock_alone(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

}  // namespace files
