// SPDX-License-Identifier: MIT
// The link rule and the walk that applies it: a path is taken one name at a time, each
// folder opened as it is reached, each link checked against its owner before it is
// followed.

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "files/files.h"
#include "files/write_place.h"

namespace files {
namespace internal {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMaxLinks = 40;

// The names of a path, in order; empty names and "." left out.
std::deque<std::string> names_of(const std::string& path) {
  std::deque<std::string> names;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    if (!name.empty() && name != ".") names.push_back(std::move(name));
    start = end + 1;
  }
  return names;
}

int open_folder(int at, const char* name) {
  int fd = -1;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Moves to the folder `fd`, closing the one before.
void enter(int& dir, int fd) {
  ::close(dir);
  dir = fd;
}

// The link rule for the link `link` in the folder `dir`; a folder that cannot be looked at
// follows no link.
bool may_follow_in(int dir, const struct stat& link) {
  struct stat folder {};
  if (::fstat(dir, &folder) != 0) return false;
  return may_follow(LinkOwners{::geteuid(), link.st_uid, folder.st_uid});
}

std::string read_link(int dir, const std::string& name) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t got = ::readlinkat(dir, name.c_str(), buffer.data(), buffer.size());
    if (got < 0) return {};
    if (static_cast<std::size_t>(got) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(got));
    buffer.resize(buffer.size() * 2);
  }
}

// A folder the place's later writes can read and flush; the walk's own (O_PATH) where it
// cannot be read.
int readable_folder(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return dir;
  ::close(dir);
  return fd;
}

bool fail(WriteFailure& why, int error) {
  why.error = error;
  errno = error;
  return false;
}

}  // namespace

bool may_follow(const LinkOwners& owners) { return owners.link == owners.user || owners.link == 0; }

Place::~Place() {
  if (dir_ >= 0) ::close(dir_);
}

Place::Place(Place&& other) noexcept : dir_(std::exchange(other.dir_, -1)), name_(std::move(other.name_)) {}

Place& Place::operator=(Place&& other) noexcept {
  if (this != &other) {
    if (dir_ >= 0) ::close(dir_);
    dir_ = std::exchange(other.dir_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

namespace {

// What one name of a walk led to: the walk goes on, it reached the last name's place, or it
// failed (the failure in the walk's WriteFailure).
enum class Step { next, placed, failed };

// One walk of place_for_writing: the names still to walk, the folder reached so far (closed
// with the walk unless it became the place's), the path as walked (for naming a refused
// link) and the count of links followed.
class Walk {
 public:
  // `names` not empty; `absolute` when the path begins at the root.
  Walk(std::deque<std::string> names, bool absolute, WriteFailure& why)
      : names_(std::move(names)),
        why_(why),
        dir_(open_folder(AT_FDCWD, absolute ? "/" : ".")),
        open_error_(dir_ < 0 ? errno : 0),
        walked_(absolute ? "/" : "") {}
  ~Walk() {
    const int error = errno;
    if (dir_ >= 0) ::close(dir_);
    errno = error;
  }
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;

  bool to_place(bool follow_last, Place& place) {
    if (dir_ < 0) return fail(why_, open_error_);
    Step step = Step::next;
    while (step == Step::next && !names_.empty()) step = take_name(follow_last, place);
    if (step == Step::next) return fail(why_, EISDIR);  // the names ran out short of a place
    return step == Step::placed;
  }

 private:
  Step failed(int error) {
    fail(why_, error);
    return Step::failed;
  }

  // The next name: a link to follow, the last name's place, or a folder to enter.
  Step take_name(bool follow_last, Place& place) {
    const std::string name = std::move(names_.front());
    names_.pop_front();
    const bool last = names_.empty();
    if (last && name == "..") return failed(EISDIR);
    struct stat st {};
    const bool exists = ::fstatat(dir_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && (!last || errno != ENOENT)) return failed(errno);
    if (exists && S_ISLNK(st.st_mode) && (!last || follow_last)) return follow(name, st, last);
    if (!last) return enter_folder(name);
    place = Place(readable_folder(std::exchange(dir_, -1)), name);
    return Step::placed;
  }

  // The link `name` (of stat `st`), followed as the link rule allows: the names of its
  // target are walked next, from the root for an absolute one.
  Step follow(const std::string& name, const struct stat& st, bool last) {
    if (!may_follow_in(dir_, st)) {
      why_.link = walked_ + name;
      why_.link_owner = st.st_uid;
      return failed(EACCES);
    }
    const std::string target = read_link(dir_, name);
    if (target.empty() || ++links_ > kMaxLinks) return failed(target.empty() ? errno : ELOOP);
    std::deque<std::string> more = names_of(target);
    if (more.empty() && last) return failed(EISDIR);
    names_.insert(names_.begin(), more.begin(), more.end());
    if (target.front() != '/') return Step::next;
    const int root = open_folder(AT_FDCWD, "/");
    if (root < 0) return failed(errno);
    enter(dir_, root);
    walked_ = "/";
    return Step::next;
  }

  Step enter_folder(const std::string& name) {
    const int next = open_folder(dir_, name.c_str());
    if (next < 0) return failed(errno == ELOOP ? ENOTDIR : errno);
    enter(dir_, next);
    walked_ += name + "/";
    return Step::next;
  }

  std::deque<std::string> names_;
  WriteFailure& why_;
  int dir_;
  int open_error_;
  std::string walked_;
  int links_ = 0;
};

}  // namespace

bool place_for_writing(const std::string& path, bool follow_last, Place& place, WriteFailure& why) {
  why = {};
  std::deque<std::string> names = names_of(path);
  if (names.empty()) return fail(why, EISDIR);
  Walk walk(std::move(names), path.front() == '/', why);
  return walk.to_place(follow_last, place);
}

}  // namespace internal

std::string error_text(int error) {
  switch (error) {
    case ENOSPC: return "no space left on the device";
    case EDQUOT: return "the disk quota is used up";
    case EFBIG: return "the file size limit was reached";
    case EROFS: return "the file system may only be read";
    case EACCES:
    case EPERM: return "permission denied";
    case EIO: return "the device failed to read or write it";
    case ENOENT: return "there is no such file or folder";
    case EISDIR: return "it is a folder";
    case EINVAL: return "it is not a regular file";
    case ELOOP: return "it is a symbolic link, which is not followed for writing";
    case ESTALE: return "the file was replaced by another program";
    default: break;
  }
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string WriteFailure::message() const {
  if (!link_refused()) return std::strerror(error);
  std::string owner = "user " + std::to_string(link_owner);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  if (::getpwuid_r(link_owner, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    owner = std::string("user ") + found->pw_name + " (" + std::to_string(link_owner) + ")";
  return "the symbolic link " + link + " belongs to " + owner +
         ", neither you nor root; it is not followed for writing";
}

bool stat_for_writing(const std::string& path, struct stat& reached, WriteFailure* why) {
  WriteFailure failure;
  internal::Place place;
  bool found = internal::place_for_writing(path, true, place, failure);
  if (found && ::fstatat(place.dir(), place.name().c_str(), &reached, AT_SYMLINK_NOFOLLOW) != 0) {
    failure.error = errno;
    found = false;
  }
  if (why != nullptr) *why = failure;
  errno = failure.error;
  return found;
}

int open_for_writing(const std::string& path, int flags, mode_t mode, WriteFailure* why) {
  WriteFailure failure;
  internal::Place place;
  const bool follow_last = (flags & O_NOFOLLOW) == 0 && (flags & (O_CREAT | O_EXCL)) != (O_CREAT | O_EXCL);
  int fd = -1;
  if (internal::place_for_writing(path, follow_last, place, failure)) {
    fd = internal::open_regular_at(place.dir(), place.name(), flags | O_NOFOLLOW, mode);
    failure.error = fd < 0 ? errno : 0;
  }
  if (why != nullptr) *why = failure;
  errno = failure.error;
  return fd;
}

bool remove_for_writing(const std::string& path, WriteFailure* why) {
  WriteFailure failure;
  internal::Place place;
  bool removed = internal::place_for_writing(path, false, place, failure);
  if (removed && ::unlinkat(place.dir(), place.name().c_str(), 0) != 0) {
    failure.error = errno;
    removed = false;
  }
  if (why != nullptr) *why = failure;
  errno = failure.error;
  return removed;
}

bool rename_for_writing(const std::string& from, const std::string& to, WriteFailure* why) {
  WriteFailure failure;
  internal::Place source;
  internal::Place target;
  bool renamed = internal::place_for_writing(from, false, source, failure) &&
                 internal::place_for_writing(to, false, target, failure);
  if (renamed && ::renameat(source.dir(), source.name().c_str(), target.dir(), target.name().c_str()) != 0) {
    failure.error = errno;
    renamed = false;
  }
  if (why != nullptr) *why = failure;
  errno = failure.error;
  return renamed;
}

}  // namespace files
