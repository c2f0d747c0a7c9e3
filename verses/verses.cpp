// SPDX-License-Identifier: MIT
// The verse file: its name in the current directory, whole-record reads, and the two
// writes of the record program, each of which lands whole or leaves the file as it was.

#include "verses/verses.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "files/files.h"
#include "verses/verses_internal.h"

namespace verses {
namespace {

namespace fs = std::filesystem;

// The verse file the user named, or empty for TALVO.TXT in the current directory.
std::string& given_name() {
  static std::string name;
  return name;
}

bool same_name_in_any_case(const std::string& name, std::string_view wanted) {
  return name.size() == wanted.size() && std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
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

// The records a search reads at a time: 640 KB, few enough reads (each takes and drops the
// shared lock) and few enough bytes to stay in the processor's cache while they are searched.
constexpr long kRecordsPerFindRead = 2048;
// The bytes a delete copies at a time.
constexpr std::size_t kCopyChunk = 1 << 20;

// The letters A to Z made lower case, every other byte as it is.
constexpr unsigned char folded(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c | 0x20) : c;
}

// Where the answer starts in a record.
constexpr std::size_t kAnswerAt = offsetof(TALVO, verse);

// The first and the last character of a text to find, `span` bytes apart, each compared as
// its byte or, a letter, as the byte with the bit of lower case set (`case_bit`), which
// matches exactly that letter in either case.
struct Anchors {
  unsigned char first = 0;
  unsigned char first_case_bit = 0;
  unsigned char last = 0;
  unsigned char last_case_bit = 0;
  std::size_t span = 0;
};

constexpr unsigned char case_bit(unsigned char c) { return c >= 'a' && c <= 'z' ? 0x20 : 0; }

bool anchored_at(const Anchors& a, const unsigned char* at) {
  return (at[0] | a.first_case_bit) == a.first && (at[a.span] | a.last_case_bit) == a.last;
}

// The first byte at or after `from` of `bytes` (`size` of them) where the anchors stand:
// `size` when there is none. The test is made for many bytes at once, kBlock of them at a
// time in the processor's vector registers; the byte itself is then found one by one.
template <std::size_t kBlock>
[[gnu::always_inline]] inline std::size_t first_anchored(const Anchors& a, const unsigned char* bytes, std::size_t from,
                                                         std::size_t size) {
  typedef unsigned char Block __attribute__((vector_size(kBlock)));
  constexpr std::size_t kStride = 4 * kBlock;
  std::size_t at = from;
  for (; at + a.span + kStride <= size; at += kStride) {
    Block hits{};
    for (std::size_t b = 0; b < kStride; b += kBlock) {
      Block head;
      Block tail;
      std::memcpy(&head, bytes + at + b, sizeof head);
      std::memcpy(&tail, bytes + at + b + a.span, sizeof tail);
      hits |= static_cast<Block>(((head | a.first_case_bit) == a.first) & ((tail | a.last_case_bit) == a.last));
    }
    std::uint64_t words[kBlock / 8];
    std::memcpy(words, &hits, sizeof words);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) any |= word;
    if (any != 0) break;
  }
  for (; at + a.span < size; ++at)
    if (anchored_at(a, bytes + at)) return at;
  return size;
}

std::size_t first_anchored_narrow(const Anchors& a, const unsigned char* bytes, std::size_t from, std::size_t size) {
  return first_anchored<16>(a, bytes, from, size);
}

#if defined(__x86_64__)
// The same with the 32-byte registers of AVX2, on the processors that have them.
[[gnu::target("avx2")]] std::size_t first_anchored_wide(const Anchors& a, const unsigned char* bytes, std::size_t from,
                                                        std::size_t size) {
  return first_anchored<32>(a, bytes, from, size);
}

// Whether the processor has AVX2 and the system keeps its registers. Asked of the processor
// at the first search, not at every start of the programs: a question to the processor can
// take microseconds under a hypervisor.
bool processor_has_avx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  unsigned saved = 0, high = 0;
  asm("xgetbv" : "=a"(saved), "=d"(high) : "c"(0));
  constexpr unsigned kVectorState = 0x6;  // the SSE and AVX registers
  if ((saved & kVectorState) != kVectorState) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & bit_AVX2) != 0;
}

bool wide_vectors() {
  static std::atomic<int> has_avx2{-1};  // -1 until asked
  if (has_avx2.load(std::memory_order_relaxed) < 0)
    has_avx2.store(processor_has_avx2() ? 1 : 0, std::memory_order_relaxed);
  return seam::seams().wide_search && has_avx2.load(std::memory_order_relaxed) == 1;
}
#endif

// A text to find, its letters folded once for the whole search; the records are searched in
// place, in the buffer they were read into.
class WantedText {
 public:
  explicit WantedText(std::string_view text) : text_(text.begin(), text.end()) {
    for (unsigned char& c : text_) c = folded(c);
    if (text_.empty()) return;
    anchors_ = {text_.front(), case_bit(text_.front()), text_.back(), case_bit(text_.back()), text_.size() - 1};
#if defined(__x86_64__)
    if (wide_vectors()) first_anchored_ = first_anchored_wide;
#endif
  }

  std::size_t size() const { return text_.size(); }

  // Whether the text starts at byte `at` of the record and ends in the same verse line, or,
  // in the answer, before its NUL: a text is never found across two lines or a line and the
  // answer.
  bool held_at(const unsigned char* record, std::size_t at) const {
    const std::size_t end = at + text_.size();
    const std::size_t limit =
        at < kAnswerAt ? (at / kLineLength + 1) * kLineLength
                       : kAnswerAt + ::strnlen(reinterpret_cast<const char*>(record) + kAnswerAt, kAnswerMax);
    if (text_.empty() || end > limit) return false;
    for (std::size_t i = 0; i < text_.size(); ++i)
      if (folded(record[at + i]) != text_[i]) return false;
    return true;
  }

  // The first byte at or after `from` of `bytes` (records back to back, `size` bytes) where
  // the text may start, its first and last characters there in either case; `size` when
  // there is none. Every byte where the text starts is such a byte. The text is not empty.
  std::size_t next_candidate(const unsigned char* bytes, std::size_t from, std::size_t size) const {
    return first_anchored_(anchors_, bytes, from, size);
  }

 private:
  std::basic_string<unsigned char> text_;
  Anchors anchors_;
  std::size_t (*first_anchored_)(const Anchors&, const unsigned char*, std::size_t,
                                 std::size_t) = first_anchored_narrow;
};

bool record_offset(long k, off_t& offset) {
  if (k < 0 || k > std::numeric_limits<off_t>::max() / kRecordSize - 1) return false;
  offset = static_cast<off_t>(k) * kRecordSize;
  return true;
}

ssize_t read_at(int fd, void* bytes, std::size_t count, off_t offset) {
  ssize_t got = 0;
  do {
    got = ::pread(fd, bytes, count, offset);
  } while (got < 0 && errno == EINTR);
  return got;
}

// Copies the bytes from `begin` to `end` of `from` to the end of `to`.
bool copy_range(int from, off_t begin, off_t end, int to) {
  std::vector<char> buffer(kCopyChunk);
  for (off_t at = begin; at < end;) {
    const auto wanted = static_cast<std::size_t>(std::min<off_t>(end - at, static_cast<off_t>(buffer.size())));
    const ssize_t got = read_at(from, buffer.data(), wanted, at);
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return false;
    }
    if (!files::write_all(to, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return false;
    at += got;
  }
  return true;
}

// Whether two descriptors are of one file.
bool same_file(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && files::same_file(sa, sb);
}

// Cuts a file back to the length it had before a failed write; nothing more can be done
// when that fails too.
void truncate_to(int fd, off_t length) { files::truncate_file(fd, length); }

// ---------------------------------------------------------------------------------------
// Locks. The verse file may sit on a network share used from several machines, so the lock
// is files/'s record lock, which NFS carries to the server. It belongs to the descriptor
// that took it, so closing any other descriptor of the file in the same process (talvedit
// keeps the browser's stream open) does not drop it.

// Locks the whole file, however long it grows, for reading or writing; tries again while
// another holds a conflicting lock, up to the lock wait (seam::kLockWait unless a test
// shortened it).
bool lock_file(int fd, files::RecordLock kind) { return files::lock_records(fd, kind, seam::seams().lock_wait); }

// Fills `why`, when given, with a failure of `kind` (and `error`, its errno); false, for the
// caller to return.
bool failed(SaveFailure* why, SaveFailure::Kind kind, int error = 0) {
  if (why != nullptr) {
    *why = SaveFailure();
    why->kind = kind;
    why->error = error;
  }
  return false;
}

// A failure told by errno, as the call that failed left it.
bool failed_with_errno(SaveFailure* why) { return failed(why, SaveFailure::Kind::error, errno); }

// The failure of a write under the link rule.
bool failed_write(SaveFailure* why, const files::WriteFailure& write) {
  if (!write.link_refused()) return failed(why, SaveFailure::Kind::error, write.error);
  failed(why, SaveFailure::Kind::link_refused);
  if (why != nullptr) why->link_message = write.message();
  return false;
}

// A lock held for one read or one write.
class Locked {
 public:
  Locked(int fd, files::RecordLock kind) : fd_(fd), held_(lock_file(fd, kind)), error_(held_ ? 0 : errno) {}
  ~Locked() {
    if (held_) files::unlock_records(fd_);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  bool held() const { return held_; }
  // For a lock not held: another held it past the wait, or the lock itself failed.
  bool failed(SaveFailure* why) const {
    return verses::failed(why, error_ == EAGAIN ? SaveFailure::Kind::locked : SaveFailure::Kind::error, error_);
  }

 private:
  int fd_;
  bool held_;
  int error_;
};

// Whether the verse file's name `path` still reaches the open file for a writer. Not when
// another file has taken the name (as when talvconv writes a new verse file), the file was
// removed, or the name reaches it only through a link that the link rule refuses (another
// user's link in a shared folder): a write to the open file would then go where no program
// reads it, or where the user never meant to write. `why` tells which.
bool still_reached(int fd, const std::string& path, SaveFailure* why) {
  struct stat open_one {};
  struct stat named {};
  files::WriteFailure write;
  if (::fstat(fd, &open_one) != 0) return failed_with_errno(why);
  if (!files::stat_for_writing(path, named, &write)) {
    if (write.error == ENOENT && !write.link_refused()) return failed(why, SaveFailure::Kind::removed);
    return failed_write(why, write);
  }
  return files::same_file(open_one, named) || failed(why, SaveFailure::Kind::replaced);
}

// A save that found its file still in place, under the lock, and is about to write.
void about_to_write() {
  if (seam::seams().checked_save_hold != nullptr) seam::seams().checked_save_hold();
}

// ---------------------------------------------------------------------------------------
// The writes, each done under the lock.

// The record written over record k; when the write is cut short or cannot be flushed to the
// disk, the old bytes go back.
bool rewrite_at(int fd, off_t offset, const TALVO& record, SaveFailure* why) {
  TALVO old;
  if (read_at(fd, &old, sizeof old, offset) != static_cast<ssize_t>(sizeof old)) return failed_with_errno(why);
  about_to_write();
  const std::size_t written = files::write_at(fd, &record, sizeof record, offset);
  if (written == sizeof record && files::sync_file(fd)) return true;
  failed_with_errno(why);
  if (written > 0) files::write_at(fd, &old, written, offset);
  return false;
}

// Whether an existing .partial file may take a piece of the verse file `verse`: a regular
// file of one name (no hard link to a file elsewhere), of the user or of the verse file's
// owner.
bool partial_owned(const struct stat& st, const struct stat& verse) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && (st.st_uid == ::geteuid() || st.st_uid == verse.st_uid);
}

// partial_owned, and no wider than the verse file, narrowed to it when it is the user's own
// (or the user is root).
bool partial_fits(int fd, const struct stat& verse, mode_t allowed) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !partial_owned(st, verse)) return false;
  return (st.st_mode & 0777 & ~allowed) == 0 || files::change_mode(fd, st.st_mode & allowed);
}

// An empty .partial file, as an older version left one when it was killed between making it
// and writing the piece into it, is removed: one that partial_owned, never through a link.
void remove_empty_partial(const std::string& partial, const struct stat& verse) {
  struct stat st {};
  if (::lstat(partial.c_str(), &st) == 0 && st.st_size == 0 && partial_owned(st, verse))
    files::remove_for_writing(partial);
}

// The existing .partial file, for adding a piece of the verse file `verse`: never through a
// link, one that partial_fits, so that the piece's bytes reach no one who could not read
// them in the verse file; open for reading too where it may be read. -1 otherwise, with
// errno ENOENT when there is none.
int open_partial(const std::string& partial, const struct stat& verse) {
  int fd = files::open_for_writing(partial, O_RDWR | O_NOFOLLOW, 0);
  if (fd < 0 && errno == EACCES) fd = files::open_for_writing(partial, O_WRONLY | O_NOFOLLOW, 0);
  if (fd < 0 || partial_fits(fd, verse, verse.st_mode & 0666)) return fd;
  ::close(fd);
  errno = EACCES;
  return -1;
}

// A trailing piece added to the .partial file: the file, kept open until the append has
// ended, and its length before the piece; or the .partial file this add made; or neither,
// when the .partial file already ended in the piece.
struct KeptPiece {
  int fd = -1;
  off_t before = 0;
  bool made = false;
};

// Whether the open .partial file, `length` bytes long, already ends in the piece: an add
// killed after it kept the piece and before it cut the verse file back left the piece in
// both, and the next add must not keep it twice.
bool ends_in(int fd, off_t length, const char* bytes, std::size_t count) {
  if (length < static_cast<off_t>(count)) return false;
  std::vector<char> tail(count);
  return read_at(fd, tail.data(), count, length - static_cast<off_t>(count)) == static_cast<ssize_t>(count) &&
         std::memcmp(tail.data(), bytes, count) == 0;
}

void hold_at(seam::PieceStep step) {
  if (seam::seams().piece_step_hold != nullptr) seam::seams().piece_step_hold(step);
}

// A new .partial file holding the piece, made whole under a temporary name (with the verse
// file's permission bits at most, less the umask) and renamed into place, never over a file
// or a link that took the name meanwhile: a kill leaves no .partial file or the whole one.
bool make_partial(const std::string& partial, const struct stat& verse, const char* bytes, std::size_t count) {
  files::Replacement how;
  how.new_mode = verse.st_mode & 0666;
  how.through_link = false;
  how.before_rename = [](int existing) {
    hold_at(seam::PieceStep::partial_written);
    return existing < 0;
  };
  return files::replace_file(partial, std::string_view(bytes, count), how);
}

// Adds a trailing piece's bytes to the end of the .partial file `partial`, or makes the file
// with them, and flushes them to the disk; false, with errno set, when the piece could not
// be kept (the file is then as it was).
bool keep_piece(const std::string& partial, const struct stat& verse, const char* bytes, std::size_t count,
                KeptPiece& kept) {
  kept = KeptPiece{open_partial(partial, verse), 0, false};
  if (kept.fd < 0) {
    if (errno != ENOENT) return false;
    kept.made = make_partial(partial, verse, bytes, count);
    return kept.made;
  }
  struct stat st {};
  bool done = ::fstat(kept.fd, &st) == 0;
  if (done && ends_in(kept.fd, st.st_size, bytes, count)) {
    ::close(kept.fd);
    kept.fd = -1;
    return true;
  }
  if (done) {
    kept.before = st.st_size;
    done = files::write_at(kept.fd, bytes, count, kept.before) == count && files::sync_file(kept.fd);
  }
  if (done) return true;
  const int error = errno;
  truncate_to(kept.fd, kept.before);
  ::close(kept.fd);
  kept.fd = -1;
  errno = error;
  return false;
}

// Takes a kept piece out of the .partial file again, after the append failed: the file goes
// back to its old length, or away when this add made it. The file cut is the one the piece
// went into, open all along, whatever the name reaches now. A piece the file already ended
// in stays.
void unkeep_piece(const std::string& partial, const KeptPiece& kept, const struct stat& verse) {
  if (kept.fd >= 0) truncate_to(kept.fd, kept.before);
  struct stat st {};
  if (kept.made && ::lstat(partial.c_str(), &st) == 0 && partial_owned(st, verse)) files::remove_for_writing(partial);
}

// Records that come a piece at a time (append_records).
using Pieces = std::function<std::optional<std::span<const TALVO>>()>;

// The append proper to the verse file `path`, open as `fd`: the length is taken here, under
// the lock, and the records go to the last record boundary at or below it, in as many writes
// as the records come in pieces. A trailing piece is kept in the .partial file first, then
// the verse file is cut back to its whole records, and only then are the records written: a
// kill leaves the piece in the verse file (and perhaps kept already, which the next add
// sees), or kept once with the verse file cut back. A failed write leaves the file, and the
// .partial file, as it found them.
Appended append_on_the_grid(int fd, const Pieces& next, const std::string& path, SaveFailure* why) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    failed_with_errno(why);
    return Appended::failed;
  }
  const std::string partial = path + ".partial";
  remove_empty_partial(partial, st);
  const off_t length = st.st_size;
  const off_t end = length - length % kRecordSize;
  const auto piece_size = static_cast<std::size_t>(length - end);
  char piece[kRecordSize];
  KeptPiece kept;
  if (piece_size > 0) {
    if (read_at(fd, piece, piece_size, end) != static_cast<ssize_t>(piece_size)) {
      failed_with_errno(why);
      return Appended::failed;
    }
    if (!keep_piece(partial, st, piece, piece_size, kept)) {
      failed_with_errno(why);
      if (why != nullptr) why->file = partial;
      return Appended::failed;
    }
    hold_at(seam::PieceStep::kept);
    if (!files::truncate_file(fd, end) || !files::sync_file(fd)) {
      failed_with_errno(why);
      files::write_at(fd, piece, piece_size, end);
      unkeep_piece(partial, kept, st);
      if (kept.fd >= 0) ::close(kept.fd);
      return Appended::failed;
    }
    hold_at(seam::PieceStep::cut);
  }
  about_to_write();
  // The pieces one after the other; `written` counts the bytes that reached the file.
  std::size_t written = 0;
  bool whole = true;
  for (std::optional<std::span<const TALVO>> piece = next(); whole; piece = next()) {
    if (!piece) whole = false;
    if (!whole || piece->empty()) break;
    const std::size_t done = files::write_at(fd, piece->data(), piece->size_bytes(), end + static_cast<off_t>(written));
    written += done;
    whole = done == piece->size_bytes();
  }
  if (whole) hold_at(seam::PieceStep::written);
  Appended appended = piece_size > 0 ? Appended::piece_kept : Appended::whole;
  if (!whole || !files::sync_file(fd)) {
    failed_with_errno(why);
    if (seam::seams().failed_append_hold != nullptr) seam::seams().failed_append_hold();
    if (piece_size > 0) files::write_at(fd, piece, piece_size, end);
    truncate_to(fd, length);
    if (piece_size > 0) unkeep_piece(partial, kept, st);
    appended = Appended::failed;
  }
  if (kept.fd >= 0) ::close(kept.fd);
  return appended;
}

// The records as one piece, then the end.
Pieces pieces_of(std::span<const TALVO> records) {
  return [records, given = false]() mutable {
    const std::span<const TALVO> piece = given ? std::span<const TALVO>() : records;
    given = true;
    return std::optional(piece);
  };
}

// The verse file `path` open for an append, made (with `mode`, less the umask) when it is
// missing; `made` tells whether this open made it.
int open_for_append(const std::string& path, mode_t mode, bool& made, SaveFailure* why) {
  files::WriteFailure write;
  int fd = files::open_for_writing(path, O_RDWR, 0, &write);
  made = fd < 0 && write.error == ENOENT && !write.link_refused();
  if (made) fd = files::open_for_writing(path, O_RDWR | O_CREAT, mode, &write);
  if (fd < 0) failed_write(why, write);
  return fd;
}

// Flushes the folder that holds the file the name `path` reaches, its links followed.
void sync_reached_folder(const std::string& path) {
  std::error_code error;
  const fs::path reached = fs::canonical(path, error);
  if (!error) files::sync_directory(reached.parent_path().string());
}

// append_records to the verse file `path`, made with `mode` when it is missing.
Appended append_to(const std::string& path, mode_t mode, const Pieces& next, SaveFailure* why) {
  bool made = false;
  const int fd = open_for_append(path, mode, made, why);
  if (fd < 0) return Appended::failed;
  Appended appended = Appended::failed;
  {
    const Locked lock(fd, files::RecordLock::write);
    if (!lock.held()) {
      lock.failed(why);
    } else if (still_reached(fd, path, why)) {
      appended = append_on_the_grid(fd, next, path, why);
    }
  }
  // Once fsync has succeeded the record is on the disk, and close has nothing to add. A
  // verse file this add made has its name flushed too; the record stays added when that
  // cannot be done.
  ::close(fd);
  if (made && appended != Appended::failed) sync_reached_folder(path);
  return appended;
}

}  // namespace

seam::Seams& seam::seams() {
  static Seams the_seams;
  return the_seams;
}

void use_file(const std::string& name) { given_name() = name; }

bool file_given() { return !given_name().empty(); }

std::string file_name() { return given_name().empty() ? std::string(kFileName) : given_name(); }

bool default_file_present() { return !matching_names().empty(); }

std::string file_path() {
  if (!given_name().empty()) return given_name();
  const std::vector<std::string> names = matching_names();
  if (std::find(names.begin(), names.end(), kFileName) != names.end()) return kFileName;
  return names.empty() ? std::string(kFileName) : names.front();
}

std::string partial_path() { return file_path() + ".partial"; }

std::FILE* open_file(const char* mode) {
  const int flags = std::strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY;
  return files::fopen_regular(file_path(), flags, mode);
}

std::FILE* open_for_loading() {
  std::FILE* file = open_file("rb");
  // The lock lasts until the file is closed.
  if (file != nullptr) lock_file(::fileno(file), files::RecordLock::read);
  return file;
}

// Read straight from the file, past the stream's buffer, which could hold the bytes of a
// record from before another session rewrote it.
bool read_record(std::FILE* file, long k, TALVO& record) {
  off_t offset = 0;
  if (!record_offset(k, offset) || std::fflush(file) != 0) return false;
  const int fd = ::fileno(file);
  TALVO got;
  ssize_t count = 0;
  {
    const Locked lock(fd, files::RecordLock::read);
    count = read_at(fd, &got, sizeof got, offset);
  }
  if (count != static_cast<ssize_t>(sizeof got)) return false;
  record = got;
  return true;
}

long record_count(std::FILE* file) {
  const int fd = ::fileno(file);
  struct stat st {};
  const Locked lock(fd, files::RecordLock::read);
  if (::fstat(fd, &st) != 0) return 0;
  return static_cast<long>(std::min<off_t>(st.st_size / kRecordSize, std::numeric_limits<long>::max()));
}

bool holds_text(const TALVO& record, std::string_view text) {
  const WantedText wanted(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (std::size_t at = 0; at < sizeof record; ++at)
    if (wanted.held_at(bytes, at)) return true;
  return false;
}

Found find_record(std::FILE* file, long after, std::string_view text) {
  const WantedText wanted(text);
  const long count = record_count(file);
  // No verse line is longer than 60 characters, and no answer than 19.
  if (count == 0 || wanted.size() == 0 || wanted.size() > static_cast<std::size_t>(kLineLength) ||
      std::fflush(file) != 0)
    return {};
  const long first = after < 0 || after >= count - 1 ? 0 : after + 1;
  const int fd = ::fileno(file);
  const auto chunk = std::make_unique_for_overwrite<unsigned char[]>(kRecordsPerFindRead * sizeof(TALVO));
  // From the record after `after` to the end, then from record 0 up to `after` itself.
  for (long done = 0; done < count;) {
    const long start = (first + done) % count;
    const long stop = start < first ? first : count;
    const auto wanted_records = static_cast<std::size_t>(std::min<long>(stop - start, kRecordsPerFindRead));
    ssize_t got = 0;
    {
      const Locked lock(fd, files::RecordLock::read);
      got = read_at(fd, chunk.get(), wanted_records * sizeof(TALVO), static_cast<off_t>(start) * kRecordSize);
    }
    const std::size_t whole = got > 0 ? static_cast<std::size_t>(got) / sizeof(TALVO) : 0;
    const std::size_t size = whole * sizeof(TALVO);
    for (std::size_t at = wanted.next_candidate(chunk.get(), 0, size); at < size;
         at = wanted.next_candidate(chunk.get(), at + 1, size)) {
      const std::size_t record = at / sizeof(TALVO);
      if (wanted.held_at(chunk.get() + record * sizeof(TALVO), at % sizeof(TALVO))) {
        const long k = start + static_cast<long>(record);
        return {k, k <= after};
      }
    }
    // A file cut short meanwhile ends this part of the search.
    done += whole == wanted_records ? static_cast<long>(whole) : stop - start;
  }
  return {};
}

bool read_next(std::FILE* file, TALVO& record) {
  TALVO got;
  if (std::fread(&got, 1, sizeof got, file) != sizeof got) return false;
  record = got;
  return true;
}

// The record goes out with one write straight to the file, past the stream's buffer, so
// that a failure is seen at once and the bytes it reached can be put back.
Rewritten rewrite_record(std::FILE* file, long k, const TALVO& record, const TALVO& started_from, SaveFailure* why) {
  off_t offset = 0;
  if (!record_offset(k, offset)) {
    failed(why, SaveFailure::Kind::error, EINVAL);
    return Rewritten::failed;
  }
  if (std::fflush(file) != 0) {
    failed_with_errno(why);
    return Rewritten::failed;
  }
  const int fd = ::fileno(file);
  const Locked lock(fd, files::RecordLock::write);
  if (!lock.held()) {
    lock.failed(why);
    return Rewritten::failed;
  }
  if (!still_reached(fd, file_path(), why)) return Rewritten::failed;
  TALVO on_disk;
  if (read_at(fd, &on_disk, sizeof on_disk, offset) != static_cast<ssize_t>(sizeof on_disk)) {
    failed_with_errno(why);
    return Rewritten::failed;
  }
  Rewritten rewritten = Rewritten::failed;
  if (std::memcmp(&on_disk, &started_from, sizeof on_disk) != 0) {
    if (append_on_the_grid(fd, pieces_of({&record, 1}), file_path(), why) != Appended::failed)
      rewritten = Rewritten::appended;
  } else if (rewrite_at(fd, offset, record, why)) {
    rewritten = Rewritten::in_place;
  }
  // The stream reads on after the record, as after a read of it.
  ::fseeko(file, offset + kRecordSize, SEEK_SET);
  return rewritten;
}

Deleted delete_record(std::FILE* file, long k, const TALVO& shown, SaveFailure* why) {
  off_t offset = 0;
  if (!record_offset(k, offset) || std::fflush(file) != 0) {
    failed_with_errno(why);
    return Deleted::failed;
  }
  const int fd = ::fileno(file);
  const Locked lock(fd, files::RecordLock::write);
  if (!lock.held()) {
    lock.failed(why);
    return Deleted::failed;
  }
  SaveFailure moved;
  if (!still_reached(fd, file_path(), &moved)) {
    if (why != nullptr) *why = moved;
    return moved.kind == SaveFailure::Kind::replaced || moved.kind == SaveFailure::Kind::removed ? Deleted::changed
                                                                                                 : Deleted::failed;
  }
  TALVO on_disk;
  struct stat st {};
  if (read_at(fd, &on_disk, sizeof on_disk, offset) != static_cast<ssize_t>(sizeof on_disk) || ::fstat(fd, &st) != 0)
    return Deleted::changed;
  if (std::memcmp(&on_disk, &shown, sizeof on_disk) != 0) return Deleted::changed;
  const auto without_the_record = [&](int out) {
    return copy_range(fd, 0, offset, out) && copy_range(fd, offset + kRecordSize, st.st_size, out);
  };
  // The lock on `fd` lasts over the rename: the file about to be replaced must be this one.
  files::Replacement how;
  how.before_rename = [&](int existing) {
    if (existing >= 0 && same_file(existing, fd)) return true;
    errno = ESTALE;
    return false;
  };
  files::WriteFailure write;
  if (files::replace_file(file_path(), without_the_record, how, &write)) return Deleted::deleted;
  failed_write(why, write);
  return Deleted::failed;
}

Appended append_record(const TALVO& record, SaveFailure* why) { return append_records({&record, 1}, why); }

Appended append_records(std::span<const TALVO> records, SaveFailure* why) {
  return append_to(file_path(), 0666, pieces_of(records), why);
}

Appended append_records(const Pieces& next, SaveFailure* why) { return append_to(file_path(), 0666, next, why); }

Appended append_record_to(const std::string& path, const TALVO& record, SaveFailure* why) {
  return append_to(path, 0600, pieces_of({&record, 1}), why);
}

std::string SaveFailure::reason() const { return (file.empty() ? "" : file + ": ") + what_failed(); }

std::string SaveFailure::what_failed() const {
  switch (kind) {
    case Kind::none: return {};
    case Kind::locked:
      return "another program has held the file locked for " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(seam::kLockWait).count()) + " s";
    case Kind::replaced: return files::error_text(ESTALE);
    case Kind::removed: return "the file was removed by another program";
    case Kind::link_refused: return link_message;
    case Kind::error: break;
  }
  return files::error_text(error);
}

bool lock_for_replacement(int fd) {
  if (fd < 0) return true;
  const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
  if (lock_file(fd, access == O_RDONLY ? files::RecordLock::read : files::RecordLock::write)) return true;
  errno = EAGAIN;
  return false;
}

std::string answer_of(const TALVO& record) { return std::string(record.verse, ::strnlen(record.verse, kAnswerMax)); }

std::string shown_answer(const TALVO& record) { return shown_text(answer_of(record)); }

std::string shown_text(std::string text) {
  for (char& c : text)
    if (c == '\a' || c == '\b' || c == '\n' || c == '\r') c = ' ';
  return text;
}

}  // namespace verses
