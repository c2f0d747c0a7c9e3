// SPDX-License-Identifier: MIT
#include "tests/harness/flush_log.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

extern "C" {
int __real_fsync(int fd);
int __real_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __real_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags);
int __wrap_fsync(int fd);
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to);
int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags);
}

namespace flushlog {
namespace {

std::mutex guard;
std::vector<Event> logged;
std::atomic<int> flush_error{0};  // errno of every fsync while FailedFlushes lives, else 0

void log(const Event& event) {
  const std::lock_guard<std::mutex> lock(guard);
  logged.push_back(event);
}

Event flush_of_stat(const struct stat& st) {
  return {S_ISDIR(st.st_mode) ? Event::Kind::folder_flushed : Event::Kind::file_flushed, st.st_dev, st.st_ino};
}

}  // namespace

Event flush_of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {Event::Kind::file_flushed, 0, 0};
  return flush_of_stat(st);
}

Event renamed() { return {}; }

void clear() {
  const std::lock_guard<std::mutex> lock(guard);
  logged.clear();
}

std::vector<Event> events() {
  const std::lock_guard<std::mutex> lock(guard);
  return logged;
}

void PrintTo(const Event& event, std::ostream* os) {
  switch (event.kind) {
    case Event::Kind::file_flushed: *os << "file flushed"; break;
    case Event::Kind::folder_flushed: *os << "folder flushed"; break;
    case Event::Kind::renamed: *os << "renamed"; break;
  }
  if (event.kind != Event::Kind::renamed) *os << " (inode " << event.inode << ")";
}

FailedFlushes::FailedFlushes(int error) { flush_error = error; }
FailedFlushes::~FailedFlushes() { flush_error = 0; }

}  // namespace flushlog

// The descriptor is looked at before the flush, so that the log says what was flushed even
// when the flush fails; errno is the flush's own, or the one FailedFlushes gives.
int __wrap_fsync(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) == 0) flushlog::log(flushlog::flush_of_stat(st));
  if (const int error = flushlog::flush_error; error != 0) {
    errno = error;
    return -1;
  }
  return __real_fsync(fd);
}

// A rename is logged once it is made.
int __wrap_renameat(int from_dir, const char* from, int to_dir, const char* to) {
  const int made = __real_renameat(from_dir, from, to_dir, to);
  if (made == 0) flushlog::log(flushlog::renamed());
  return made;
}

int __wrap_renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
  const int made = __real_renameat2(from_dir, from, to_dir, to, flags);
  if (made == 0) flushlog::log(flushlog::renamed());
  return made;
}
