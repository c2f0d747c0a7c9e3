// SPDX-License-Identifier: MIT
// Whole-file replacement: a temporary file beside the file, renamed over it once it holds
// everything; and the removal of the temporary files of runs that were killed.

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "files/files.h"
#include "files/write_place.h"

namespace files {
namespace {

constexpr std::string_view kTemporaryMark = ".talvtmp.";
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kRandomCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// The replaced file's name is cut to this many bytes in a temporary name, which must stay
// within the 255 bytes of a name.
constexpr std::size_t kNameRoom = 200;
constexpr int kNameTries = 100;

bool is_random_character(char c) { return kRandomCharacters.find(c) != std::string_view::npos; }

std::string random_part() {
  unsigned char bytes[kRandomLength] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the kernel's randomness the clock gives names enough: O_EXCL keeps them apart.
    auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(ticks);
      ticks = ticks / 251 + ::getpid();
    }
  }
  std::string part;
  for (const unsigned char byte : bytes) part += kRandomCharacters[byte % kRandomCharacters.size()];
  return part;
}

// A new temporary file for `name` in `dir`, never through a link, with `mode` (less the
// umask); its name in `temporary`.
int make_temporary(int dir, const std::string& name, mode_t mode, std::string& temporary) {
  for (int tries = 0; tries < kNameTries; ++tries) {
    temporary = "." + name.substr(0, kNameRoom) + std::string(kTemporaryMark) + random_part();
    const int fd = internal::open_regular_at(dir, temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// The file being replaced, for update where the program may write it, else for reading;
// -1 when it can be neither.
int open_existing(int dir, const std::string& name) {
  const int fd = internal::open_regular_at(dir, name, O_RDWR | O_NOFOLLOW, 0);
  if (fd >= 0 || (errno != EACCES && errno != EPERM && errno != ETXTBSY && errno != EROFS)) return fd;
  return internal::open_regular_at(dir, name, O_RDONLY | O_NOFOLLOW, 0);
}

// Gives the new file the old one's owner and group where the program may (as root), else
// at least its group where the user belongs to it; the file stays the user's otherwise.
// Whether the new file has the old one's owner and group.
bool keep_owner(int fd, const struct stat& old) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) return false;
  if (made.st_uid == old.st_uid && made.st_gid == old.st_gid) return true;
  if (::fchown(fd, old.st_uid, old.st_gid) == 0) return true;
  return made.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) == 0 &&
         made.st_uid == old.st_uid;
}

// Whether `name` in `dir` is still the file being replaced: the one open as `existing` (on
// which the hook's lock lies), else the one found at the start, `old` (or still none when
// `exists` is false).
bool still_there(int dir, const std::string& name, int existing, bool exists, const struct stat& old) {
  struct stat named {};
  const bool found = ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists) return !found;
  struct stat open_one {};
  if (existing >= 0 && ::fstat(existing, &open_one) != 0) return false;
  return found && same_file(named, existing >= 0 ? open_one : old);
}

// The rename; over no file when there was none, so that a file made meanwhile is not lost.
bool rename_into_place(int dir, const std::string& temporary, const std::string& name, bool over_existing) {
  if (!over_existing) {
    if (::renameat2(dir, temporary.c_str(), dir, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
  }
  return ::renameat(dir, temporary.c_str(), dir, name.c_str()) == 0;
}

bool is_stale(int dir, const char* name, std::chrono::system_clock::time_point now) {
  struct stat st {};
  if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const auto changed = std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec));
  return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - changed >= kStaleAge;
}

int remove_stale_in(int dir) {
  const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return 0;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return 0;
  }
  const auto now = std::chrono::system_clock::now();
  int removed = 0;
  while (const struct dirent* entry = ::readdir(entries)) {
    if (is_temporary_name(entry->d_name) && is_stale(dir, entry->d_name, now) && ::unlinkat(dir, entry->d_name, 0) == 0)
      ++removed;
  }
  ::closedir(entries);
  return removed;
}

// Finds the file being replaced: `exists` tells whether there is one, `old` is its stat.
// False, with errno set, when the name cannot be looked at or is no regular file.
bool find_old(const internal::Place& place, struct stat& old, bool& exists) {
  exists = ::fstatat(place.dir(), place.name().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return false;
  if (exists && !S_ISREG(old.st_mode)) {
    errno = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  return true;
}

// Writes the new contents into the temporary file `fd`, gives it the old file's owner and
// permission bits when there is an old file, and flushes it.
bool fill_temporary(int fd, const std::function<bool(int)>& write, bool exists, const struct stat& old) {
  if (exists) keep_owner(fd, old);
  return write(fd) && (!exists || ::fchmod(fd, old.st_mode & 0777) == 0) && sync_file(fd);
}

// The hook before the rename, then whether the name still reaches the file being replaced;
// false, with errno set (EAGAIN for a hook that set none, ESTALE for a file replaced
// meanwhile), when the rename must not be made.
bool may_rename(const Replacement& how, const internal::Place& place, int existing, bool exists,
                const struct stat& old) {
  if (how.before_rename) {
    errno = 0;
    if (!how.before_rename(existing)) {
      if (errno == 0) errno = EAGAIN;
      return false;
    }
  }
  if (still_there(place.dir(), place.name(), existing, exists, old)) return true;
  errno = ESTALE;
  return false;
}

// The replacement in the folder the walk reached: every step that can fail comes before
// the rename.
bool replace_at(const internal::Place& place, const std::function<bool(int)>& write, const Replacement& how) {
  const int dir = place.dir();
  const std::string& name = place.name();
  struct stat old {};
  bool exists = false;
  if (!find_old(place, old, exists)) return false;
  const int existing = exists ? open_existing(dir, name) : -1;
  std::string temporary;
  // A new file is made at its own mode from the start: nothing in it is more private than
  // the file it becomes. A file in place of another stays the user's alone until it has the
  // old one's bits.
  const int fd = make_temporary(dir, name, exists ? 0600 : how.new_mode, temporary);
  const bool done = fd >= 0 && fill_temporary(fd, write, exists, old) &&
                    may_rename(how, place, existing, exists, old) && rename_into_place(dir, temporary, name, exists);
  const int error = errno;
  // The rename is done and stays: a folder that cannot be flushed does not undo it.
  if (done) sync_file(dir);
  if (fd >= 0) ::close(fd);
  if (existing >= 0) ::close(existing);
  if (!done && fd >= 0) ::unlinkat(dir, temporary.c_str(), 0);
  if (done) remove_stale_in(dir);
  errno = error;
  return done;
}

}  // namespace

bool replace_file(const std::string& path, const std::function<bool(int fd)>& write, const Replacement& how,
                  WriteFailure* why) {
  WriteFailure failure;
  internal::Place place;
  errno = 0;
  const bool done = internal::place_for_writing(path, how.through_link, place, failure) && replace_at(place, write, how);
  if (!done && failure.error == 0) failure.error = errno;
  if (why != nullptr) *why = failure;
  errno = done ? 0 : failure.error;
  return done;
}

bool replace_file(const std::string& path, std::string_view contents, const Replacement& how, WriteFailure* why) {
  return replace_file(
      path, [contents](int fd) { return write_all(fd, contents); }, how, why);
}

bool is_temporary_name(std::string_view name) {
  const std::size_t least = 2 + kTemporaryMark.size() + kRandomLength;
  if (name.size() < least || name.front() != '.') return false;
  const std::string_view random = name.substr(name.size() - kRandomLength);
  const std::string_view mark = name.substr(name.size() - kRandomLength - kTemporaryMark.size(), kTemporaryMark.size());
  return mark == kTemporaryMark && std::all_of(random.begin(), random.end(), is_random_character);
}

int remove_stale_temporaries(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return 0;
  const int removed = remove_stale_in(fd);
  ::close(fd);
  return removed;
}

}  // namespace files
