// SPDX-License-Identifier: MIT
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/write_place.h"

namespace files {
namespace {

// Bounds a single read and the stack buffer in read_all, not the size of the file.
constexpr std::size_t kReadChunk = 64 * 1024;

// Whether the descriptor reaches a regular file; if so it is made blocking again, for the
// reads and writes that follow.
bool reaches_regular_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    // fstat succeeded here, so errno has to be set by hand for the caller to report a reason.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  const int status = ::fcntl(fd, F_GETFL);
  // Clears only O_NONBLOCK, so other status flags such as O_APPEND survive.
  return status >= 0 && ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

}  // namespace

int internal::open_regular_at(int dir, const std::string& name, int flags, mode_t mode) {
  int fd = -1;
  do {
    // O_NONBLOCK lets the open of a pipe with no writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the controlling one, both before the file type is known.
    fd = ::openat(dir, name.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 || reaches_regular_file(fd)) return fd;
  // close may overwrite errno, so the reason for the refusal is kept across it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

int open_regular(const std::string& path, int flags) { return internal::open_regular_at(AT_FDCWD, path, flags, 0666); }

std::FILE* fopen_regular(const std::string& path, int flags, const char* mode) {
  const int fd = open_regular(path, flags);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, mode);
  // A failed fdopen does not take over the descriptor; after a success, fclose closes it.
  if (file == nullptr) ::close(fd);
  return file;
}

bool read_all(int fd, std::string& bytes) {
  char buffer[kReadChunk];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the input and gives true. A file of 150000 bytes can arrive as 65536,
    // 65536 and 18928, then 0.
    if (got <= 0) return got == 0;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

std::optional<std::string> read_file(const std::string& path) {
  const int fd = open_regular(path, O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  const bool done = read_all(fd, bytes);
  const int error = errno;
  ::close(fd);
  errno = error;
  if (!done) return std::nullopt;
  return bytes;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that returns 0 sets no errno of its own.
      if (written == 0) errno = EIO;
      return false;
    }
    // If 4 of 10 bytes were taken, the next pass offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// errno may still be EINVAL after a true result, so it means something only on false.
bool sync_file(int fd) { return ::fsync(fd) == 0 || errno == EINVAL; }

bool sync_directory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = sync_file(fd);
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

namespace {

// Makes the folder that `path` names, under the link rule, when it is missing; its folder is
// flushed after. True when it was made or a name is there already (whether that is a folder
// is seen at the end); a path ending in ".." or "/" names a folder that is there.
bool make_directory(const std::string& path, WriteFailure& why) {
  internal::Place place;
  if (!internal::place_for_writing(path, true, place, why))
    return why.error == EISDIR && !why.link_refused();
  if (::mkdirat(place.dir(), place.name().c_str(), 0700) == 0) {
    sync_file(place.dir());
    return true;
  }
  why.error = errno;
  return errno == EEXIST;
}

}  // namespace

bool make_directories(const std::string& dir, WriteFailure* why) {
  WriteFailure failure;
  bool made = true;
  for (std::size_t slash = dir.find('/', 1); made; slash = dir.find('/', slash + 1)) {
    made = make_directory(dir.substr(0, slash), failure);
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  if (made && stat_for_writing(dir, st, &failure)) {
    made = S_ISDIR(st.st_mode);
    if (!made) failure.error = ENOTDIR;
  } else if (made) {
    made = failure.error == EISDIR && !failure.link_refused();
  }
  if (made) failure = {};
  if (why != nullptr) *why = failure;
  errno = failure.error;
  return made;
}

}  // namespace files
