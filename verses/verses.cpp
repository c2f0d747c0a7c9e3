// The verse file: its name in the current directory, whole-record reads, and the two
// writes of the record program, each of which lands whole or leaves the file as it was.

#include "verses/verses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace verses {
namespace {

namespace fs = std::filesystem;

bool same_name_in_any_case(const std::string& name, std::string_view wanted) {
  return name.size() == wanted.size() &&
         std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
           const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
           return upper(a) == upper(b);
         });
}

// The names in the current directory that are "TALVO.TXT" in some case, directories left
// out, sorted so that the choice among several never depends on the directory's order.
std::vector<std::string> matching_names() {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(".", error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!same_name_in_any_case(name, kFileName)) continue;
    std::error_code type_error;
    if (fs::is_directory(it->path(), type_error)) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool record_offset(long k, off_t& offset) {
  if (k < 0 || k > std::numeric_limits<off_t>::max() / kRecordSize - 1) return false;
  offset = static_cast<off_t>(k) * kRecordSize;
  return true;
}

// pwrite of the whole buffer in one call; the count written, or -1.
ssize_t write_at(int fd, const void* bytes, std::size_t count, off_t offset) {
  ssize_t written = 0;
  do {
    written = ::pwrite(fd, bytes, count, offset);
  } while (written < 0 && errno == EINTR);
  return written;
}

ssize_t read_at(int fd, void* bytes, std::size_t count, off_t offset) {
  ssize_t got = 0;
  do {
    got = ::pread(fd, bytes, count, offset);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Whether the path may be opened as the verse file. A directory opens for reading on this
// system but holds no records; opening a pipe waits for a writer, and reading it waits for
// data that may never come. A missing path is left to the open to refuse or create.
bool may_hold_records(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  return !S_ISDIR(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode);
}

// Cuts a file back to the length it had before a failed append; nothing more can be done
// when that fails too.
void truncate_to(int fd, off_t length) {
  while (::ftruncate(fd, length) != 0 && errno == EINTR) {
  }
}

}  // namespace

std::string file_path() {
  const std::vector<std::string> names = matching_names();
  if (std::find(names.begin(), names.end(), kFileName) != names.end()) return kFileName;
  return names.empty() ? std::string(kFileName) : names.front();
}

std::FILE* open_file(const char* mode) {
  const std::string path = file_path();
  if (!may_hold_records(path)) return nullptr;
  return std::fopen(path.c_str(), mode);
}

bool read_record(std::FILE* file, long k, TALVO& record) {
  off_t offset = 0;
  if (!record_offset(k, offset) || ::fseeko(file, offset, SEEK_SET) != 0) return false;
  return read_next(file, record);
}

bool read_next(std::FILE* file, TALVO& record) {
  TALVO got;
  if (std::fread(&got, 1, sizeof got, file) != sizeof got) return false;
  record = got;
  return true;
}

// The record goes out with one write straight to the file, past the stream's buffer, so
// that a failure is seen at once and the bytes it reached can be put back.
bool rewrite_record(std::FILE* file, long k, const TALVO& record) {
  off_t offset = 0;
  if (!record_offset(k, offset) || std::fflush(file) != 0) return false;
  const int fd = ::fileno(file);
  TALVO old;
  if (read_at(fd, &old, sizeof old, offset) != static_cast<ssize_t>(sizeof old)) return false;
  const ssize_t written = write_at(fd, &record, sizeof record, offset);
  bool landed = written == static_cast<ssize_t>(sizeof record);
  if (!landed && written > 0) write_at(fd, &old, static_cast<std::size_t>(written), offset);
  if (landed && ::fsync(fd) != 0 && errno != EINVAL) landed = false;
  // The stream reads on after the record, as after a read of it.
  ::fseeko(file, offset + kRecordSize, SEEK_SET);
  return landed;
}

bool append_record(const TALVO& record) {
  // Non-blocking, so that a verse file that is a pipe without a reader fails at once.
  const int fd = ::open(file_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  struct stat before {};
  const bool regular = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
  ssize_t written = 0;
  do {
    written = ::write(fd, &record, sizeof record);
  } while (written < 0 && errno == EINTR);
  bool landed = written == static_cast<ssize_t>(sizeof record);
  if (landed && ::fsync(fd) != 0 && errno != EINVAL) landed = false;
  if (!landed && regular) truncate_to(fd, before.st_size);
  // Once fsync has succeeded the record is on the disk, and close has nothing to add.
  ::close(fd);
  return landed;
}

std::string answer_of(const TALVO& record) {
  return std::string(record.verse, ::strnlen(record.verse, kAnswerMax));
}

std::string shown_answer(const TALVO& record) {
  std::string answer = answer_of(record);
  for (char& c : answer)
    if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = ' ';
  return answer;
}

}  // namespace verses
