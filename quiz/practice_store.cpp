// SPDX-License-Identifier: MIT
// The practice state on disk: the state file read a line at a time and merged, in the order
// of the keys, with the journal's answers and with the keys of the verse file; the journal
// appended and flushed an answer at a time; the merge written back whole at the end.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <functional>
#include <string_view>

#include "files/files.h"
#include "quiz/practice.h"

namespace quiz {
namespace {

constexpr std::string_view kHeading = "talvorine practice 1";
constexpr std::string_view kHeadingStem = "talvorine practice ";
constexpr std::string_view kVersesTag = "verses ";
constexpr std::string_view kRunTag = "run ";
// No line of a state is longer than its path line (a path of 4096 bytes, escaped); a longer
// one is not a state.
constexpr std::size_t kLongestLine = 16 * 1024;
constexpr std::size_t kChunk = 1 << 20;
// Another run may be letting the journal go as this one takes it: a few tries.
constexpr int kLockTries = 5;
constexpr std::string_view kNotKept = "; practice starts afresh without saving, and the file is left as it is";

std::string hex16(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) text[static_cast<std::size_t>(i)] = kDigits[value & 15];
  return text;
}

// FNV-1a, for the name of a state file.
std::uint64_t text_hash(std::string_view text) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

// Reads a whole number that makes up all of `text`.
template <typename T>
bool whole_number(std::string_view text, T& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The value of each character as a digit of a key (0 to 9, a to f), kNotADigit for the others:
// a table, as the digits of the keys, hashes, come in no order a branch could foresee.
constexpr unsigned kNotADigit = 16;
constexpr std::array<unsigned char, 256> kKeyDigitValue = [] {
  std::array<unsigned char, 256> value{};
  value.fill(kNotADigit);
  for (int c = '0'; c <= '9'; ++c) value[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) value[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 10);
  return value;
}();

// A verse's line: its key in 16 small hexadecimal digits, its box, the run it was last
// asked in. Read by hand: a state has a line for every verse of a collection.
bool parse_verse_line(std::string_view line, VerseKey& key, Standing& standing) {
  constexpr std::size_t kKeyDigits = 16;
  constexpr std::size_t kMostRunDigits = 18;  // far more than kMostRuns has, far less than a long holds
  if (line.size() < kKeyDigits + 4 || line.size() > kKeyDigits + 3 + kMostRunDigits || line[kKeyDigits] != ' ' ||
      line[kKeyDigits + 2] != ' ')
    return false;
  VerseKey read = 0;
  unsigned digits = 0;  // every digit's value, or kNotADigit when any is none
  for (std::size_t i = 0; i < kKeyDigits; ++i) {
    const unsigned digit = kKeyDigitValue[static_cast<unsigned char>(line[i])];
    digits |= digit;
    read = read << 4 | (digit & 15);
  }
  if (digits & kNotADigit) return false;
  const char box = line[kKeyDigits + 1];
  if (box < '1' || box > '0' + kBoxes) return false;
  long last = 0;
  for (const char c : line.substr(kKeyDigits + 3)) {
    if (c < '0' || c > '9') return false;
    last = last * 10 + (c - '0');
  }
  if (last < 1 || last > kMostRuns) return false;
  key = read;
  standing = {box - '0', last};
  return true;
}

void append_verse_line(std::string& text, VerseKey key, Standing standing) {
  text += hex16(key);
  text += ' ';
  text += std::to_string(standing.box);
  text += ' ';
  text += std::to_string(standing.last);
  text += '\n';
}

// The verse file's path as its line holds it: a backslash and a line feed (both possible in
// a file name) as \\ and \n, so that the path stays on one line.
std::string path_line(const std::string& verse_path) {
  std::string line(kVersesTag);
  for (const char c : verse_path) {
    if (c == '\\') {
      line += "\\\\";
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += c;
    }
  }
  return line;
}

std::string reason(const char* what, const std::string& path, int error) {
  return std::string(what) + " " + path + " (" + std::strerror(error) + ")";
}

std::string folder_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Makes the folders of the absolute path `dir` that are missing, each flushed in the folder
// above it.
bool make_directories(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) {
      const std::string above = folder_of(part);
      files::sync_directory(above.empty() ? "/" : above);
    } else if (errno != EEXIST) {
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

// A file read a line at a time through a buffer, from where its descriptor stands.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next whole line, without its line feed, valid until the next call; false at the end
  // (a last piece without a line feed is not a line: torn() tells), and on a read error or
  // a line too long (failed()).
  bool next(std::string_view& line) {
    for (;;) {
      const std::size_t end = buffer_.find('\n', at_);
      if (end != std::string::npos) {
        line = std::string_view(buffer_).substr(at_, end - at_);
        whole_ += static_cast<off_t>(end + 1 - at_);
        at_ = end + 1;
        return true;
      }
      if (ended_ || !read_more()) return false;
    }
  }
  bool torn() const { return ended_ && at_ < buffer_.size(); }
  bool failed() const { return error_ != 0; }
  int error() const { return error_; }
  // The bytes of the whole lines given.
  off_t whole_bytes() const { return whole_; }

 private:
  bool read_more() {
    buffer_.erase(0, at_);
    at_ = 0;
    if (buffer_.size() > kLongestLine) {
      error_ = EFBIG;
      return false;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kChunk);
    ssize_t got = -1;
    do {
      got = ::read(fd_, buffer_.data() + had, kChunk);
    } while (got < 0 && errno == EINTR);
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0) error_ = errno;
    if (got == 0) ended_ = true;
    return got >= 0;
  }

  int fd_;
  std::string buffer_;
  std::size_t at_ = 0;
  bool ended_ = false;
  int error_ = 0;
  off_t whole_ = 0;
};

// Lines written to a descriptor through a buffer.
class LineWriter {
 public:
  explicit LineWriter(int fd) : fd_(fd) {}
  std::string& text() { return text_; }
  // Writes the buffer out once it is full, or at `last`; false, with errno set, when it
  // cannot.
  bool flush(bool last = false) {
    if (!last && text_.size() < kChunk) return true;
    const bool written = files::write_all(fd_, text_);
    text_.clear();
    return written;
  }

 private:
  int fd_;
  std::string text_;
};

}  // namespace

std::string state_path(const std::string& verse_path, const char* xdg_state_home, const char* home) {
  std::string dir;
  if (xdg_state_home != nullptr && xdg_state_home[0] == '/') {
    dir = xdg_state_home;
  } else if (home != nullptr && home[0] == '/') {
    dir = std::string(home) + "/.local/state";
  } else {
    return "";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (dir == "/") dir.clear();
  return dir + "/talvorine/" + hex16(text_hash(verse_path)) + ".practice";
}

// ---------------------------------------------------------------------------------------
// The state file, read from its start: the heading, then the verses in the order of their
// keys.

namespace {

enum class Reading { fresh, read, unreadable, damaged, other_version, other_verse_file };

class StateReader {
 public:
  StateReader(const std::string& path, const std::string& verse_path) : fd_(files::open_regular(path, O_RDONLY)) {
    if (fd_ < 0) {
      error_ = errno;
      // No such file (or no such folder above it) is no state yet.
      reading_ = error_ == ENOENT || error_ == ENOTDIR ? Reading::fresh : Reading::unreadable;
      return;
    }
    lines_.emplace(fd_);
    reading_ = read_heading(verse_path);
  }
  ~StateReader() {
    if (fd_ >= 0) ::close(fd_);
  }
  StateReader(const StateReader&) = delete;
  StateReader& operator=(const StateReader&) = delete;

  Reading reading() const { return reading_; }
  int error() const { return error_; }
  long last_run() const { return last_run_; }

  // The next verse; false at the end, and when the rest is damaged (reading() tells).
  bool next(VerseKey& key, Standing& standing) {
    if (reading_ != Reading::read) return false;
    std::string_view line;
    if (!lines_->next(line)) {
      if (lines_->torn() || lines_->failed()) fail(lines_->failed() && lines_->error() != EFBIG, lines_->error());
      return false;
    }
    if (!parse_verse_line(line, key, standing) || standing.last > last_run_ || (any_ && key <= previous_)) {
      fail(false, 0);
      return false;
    }
    any_ = true;
    previous_ = key;
    return true;
  }

 private:
  Reading read_heading(const std::string& verse_path) {
    std::string_view line;
    if (!lines_->next(line)) {
      if (lines_->failed() && lines_->error() != EFBIG) {
        error_ = lines_->error();
        return Reading::unreadable;
      }
      return Reading::damaged;
    }
    if (line != kHeading) return line.starts_with(kHeadingStem) ? Reading::other_version : Reading::damaged;
    if (!lines_->next(line)) return Reading::damaged;
    if (line != path_line(verse_path)) return line.starts_with(kVersesTag) ? Reading::other_verse_file : Reading::damaged;
    if (!lines_->next(line) || !line.starts_with(kRunTag) || !whole_number(line.substr(kRunTag.size()), last_run_) ||
        last_run_ < 1 || last_run_ > kMostRuns)
      return Reading::damaged;
    return Reading::read;
  }

  void fail(bool unreadable, int error) {
    reading_ = unreadable ? Reading::unreadable : Reading::damaged;
    error_ = error;
  }

  int fd_;
  std::optional<LineReader> lines_;
  Reading reading_ = Reading::fresh;
  int error_ = 0;
  long last_run_ = 0;
  bool any_ = false;
  VerseKey previous_ = 0;
};

// The one line that tells why a state is not used, or why nothing is saved.
std::string unused_state(Reading reading, const std::string& path, int error) {
  switch (reading) {
    case Reading::unreadable:
      return reason("cannot read the practice state", path, error) + std::string(kNotKept);
    case Reading::other_version:
      return "the practice state " + path + " is of another version" + std::string(kNotKept);
    case Reading::other_verse_file:
      return "the practice state " + path + " is of another verse file" + std::string(kNotKept);
    default:
      return "the practice state " + path + " is damaged" + std::string(kNotKept);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// A practice run.

class Practice::Store {
 public:
  Store(std::string state_path, std::string verse_path)
      : state_path_(std::move(state_path)), verse_path_(std::move(verse_path)) {
    if (state_path_.empty()) {
      problems_.push_back("no place for the practice state (neither XDG_STATE_HOME nor HOME is set); it is not kept");
      return;
    }
    open_journal();
    if (const StateReader state(state_path_, verse_path_); state.reading() == Reading::read) {
      last_run_ = state.last_run();
    } else if (state.reading() != Reading::fresh) {
      unused(unused_state(state.reading(), state_path_, state.error()));
    }
    // Beside a state that cannot be read, the journal is not touched either.
    if (usable_) read_journal();
  }

  ~Store() { let_go(); }
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  std::vector<int> pick(VerseKeys keys, bool whole_file, int count, std::uint64_t seed) {
    state_.set_last_run(last_run_);
    // Without verses a question mode cannot ask, the picker needs no question about them.
    std::function<bool(int)> askable;
    if (!keys.all_askable()) askable = [&keys](int record) { return keys.askable(record); };
    std::optional<Picker> picker;
    picker.emplace(state_, count, seed, askable);
    bool picked = false;
    // A journal left by a run that was killed is merged into the state now.
    if (usable_ && saving() && journal_size_ > 0) {
      picked = replace_state(&keys, whole_file, &*picker);
      if (picked) empty_journal();
    }
    if (!picked && usable_) {
      picker.emplace(state_, count, seed, askable);
      picked = merge(&keys, whole_file, &*picker, -1) == Pass::done;
    }
    if (!picked) {
      state_.set_last_run(0);
      picker.emplace(state_, count, seed, askable);
      for (std::size_t i = 0; i < keys.size(); ++i) picker->add(keys.record(i), keys.key(i), nullptr);
    }
    for (const auto& [key, standing] : picker->chosen_standings()) state_.set(key, standing);
    counts_ = picker->counts();
    // The verses of the file are needed again at the end only to forget the others.
    if (whole_file && forgotten_ > 0 && usable_) keys_ = std::move(keys);
    return picker->questions();
  }

  std::pair<int, int> answer(VerseKey key, bool right) {
    const auto [before, after] = state_.answer(key, right);
    --counts_[static_cast<std::size_t>(before - 1)];
    ++counts_[static_cast<std::size_t>(after - 1)];
    const Standing standing = *state_.find(key);
    if (saving()) {
      journal_add(key, standing);
      append(key, standing);
    }
    return {before, after};
  }

  void finish() {
    if (!saving()) return;
    // What the journal holds when the state cannot be written is merged at the next start.
    const bool wanted = answered_ || journal_size_ > 0 || keys_;
    if (wanted && replace_state(keys_ ? &*keys_ : nullptr, keys_.has_value(), nullptr)) {
      journal_size_ = 0;
      journal_torn_ = false;
    }
    let_go();
  }

  bool saving() const { return journal_ >= 0; }
  const BoxCounts& counts() const { return counts_; }
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  struct Entry {
    VerseKey key;
    Standing standing;
  };
  enum class Pass { done, damaged, failed };

  std::string journal_path() const { return state_path_ + ".journal"; }

  // Makes the folder and the journal, or opens the journal there is, and locks it for this
  // run; a run that cannot do so does not save.
  void open_journal() {
    const std::string dir = folder_of(state_path_);
    if (!make_directories(dir)) {
      save_failed(reason("cannot make the directory of the practice state", dir, errno));
      return;
    }
    files::remove_stale_temporaries(dir);
    const std::string path = journal_path();
    for (int tries = 0; tries < kLockTries; ++tries) {
      int fd = files::open_for_writing(path, O_RDWR | O_APPEND | O_CREAT | O_EXCL, 0600);
      const bool made = fd >= 0;
      if (fd < 0 && errno == EEXIST) fd = files::open_for_writing(path, O_RDWR | O_APPEND | O_NOFOLLOW, 0);
      if (fd < 0 && errno == ENOENT) continue;
      if (fd < 0) {
        save_failed(reason("cannot save the practice state", path, errno));
        return;
      }
      if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
          problems_.push_back("the practice state " + state_path_ +
                              " is in use by another run; this run's practice is not saved");
        } else {
          save_failed(reason("cannot lock the practice state", path, error));
        }
        return;
      }
      // The journal locked must be the one the name reaches: a run that let it go removes it.
      struct stat named {}, locked {};
      if (!files::stat_for_writing(path, named) || ::fstat(fd, &locked) != 0 || !files::same_file(named, locked)) {
        ::close(fd);
        continue;
      }
      journal_ = fd;
      journal_known_ = made;
      if (made) files::sync_directory(dir);
      return;
    }
    save_failed(reason("cannot lock the practice state", path, EAGAIN));
  }

  // Reads the journal's whole lines: its own when this run holds it, else what another run
  // has written.
  void read_journal() {
    const bool own = saving();
    const int fd = own ? journal_ : files::open_regular(journal_path(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return;
    LineReader lines(fd);
    std::string_view line;
    bool damaged = false;
    while (!damaged && lines.next(line)) {
      Entry entry{};
      damaged = !parse_verse_line(line, entry.key, entry.standing);
      if (!damaged) entries_.push_back(entry);
    }
    if (!own) ::close(fd);
    if (damaged || lines.failed()) {
      unused(damaged ? "the practice journal " + journal_path() + " is damaged" + std::string(kNotKept)
                     : reason("cannot read the practice journal", journal_path(), lines.error()) + std::string(kNotKept));
      entries_.clear();
      return;
    }
    if (own) {
      journal_size_ = lines.whole_bytes();
      journal_known_ = true;
      journal_torn_ = lines.torn();
    }
    // By key, the last answer to each.
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    std::vector<Entry> last;
    for (const Entry& e : entries_) {
      if (!last.empty() && last.back().key == e.key) {
        last.back() = e;
      } else {
        last.push_back(e);
      }
      last_run_ = std::max(last_run_, e.standing.last);
    }
    entries_ = std::move(last);
  }

  // The state and the journal's answers, merged in the order of the keys, the journal's
  // answer over the state's standing; each verse of `keys` given to `picker` with its
  // standing; the verses of the state counted in forgotten_ when not among `keys`. With
  // `out` a descriptor, the merged state is written to it, without those verses when
  // `forget`.
  Pass merge(const VerseKeys* keys, bool forget, Picker* picker, int out) {
    StateReader state(state_path_, verse_path_);
    if (state.reading() != Reading::read && state.reading() != Reading::fresh) {
      unused(unused_state(state.reading(), state_path_, state.error()));
      return Pass::damaged;
    }
    std::optional<LineWriter> writer;
    if (out >= 0) {
      writer.emplace(out);
      writer->text() = std::string(kHeading) + "\n" + path_line(verse_path_) + "\n" + std::string(kRunTag) +
                       std::to_string(last_run_) + "\n";
    }
    const std::size_t key_count = keys == nullptr ? 0 : keys->size();
    std::size_t k = 0;
    std::size_t j = 0;
    VerseKey state_key = 0;
    Standing state_standing;
    bool state_has = state.next(state_key, state_standing);
    forgotten_ = 0;
    for (;;) {
      const bool journal_has = j < entries_.size();
      if (!state_has && !journal_has) break;
      VerseKey key = 0;
      Standing standing;
      if (journal_has && (!state_has || entries_[j].key <= state_key)) {
        key = entries_[j].key;
        standing = entries_[j].standing;
        if (state_has && state_key == key) state_has = state.next(state_key, state_standing);
        ++j;
      } else {
        key = state_key;
        standing = state_standing;
        state_has = state.next(state_key, state_standing);
      }
      for (; k < key_count && keys->key(k) < key; ++k)
        if (picker != nullptr) picker->add(keys->record(k), keys->key(k), nullptr);
      bool found = false;
      for (; k < key_count && keys->key(k) == key; ++k, found = true)
        if (picker != nullptr) picker->add(keys->record(k), key, &standing);
      if (!found) ++forgotten_;
      if (writer && (found || !forget)) {
        append_verse_line(writer->text(), key, standing);
        if (!writer->flush()) return Pass::failed;
      }
    }
    if (state.reading() != Reading::read && state.reading() != Reading::fresh) {
      unused(unused_state(state.reading(), state_path_, state.error()));
      return Pass::damaged;
    }
    for (; k < key_count; ++k)
      if (picker != nullptr) picker->add(keys->record(k), keys->key(k), nullptr);
    return writer && !writer->flush(true) ? Pass::failed : Pass::done;
  }

  // Writes the merge over the state file, whole or not at all; false when it could not.
  bool replace_state(const VerseKeys* keys, bool forget, Picker* picker) {
    Pass pass = Pass::done;
    files::Replacement how;
    how.new_mode = 0600;
    files::WriteFailure why;
    const bool replaced = files::replace_file(
        state_path_,
        [&](int fd) {
          pass = merge(keys, forget, picker, fd);
          return pass == Pass::done;
        },
        how, &why);
    if (!replaced && pass != Pass::damaged) save_failed(reason("cannot save the practice state", state_path_, why.error));
    return replaced;
  }

  void journal_add(VerseKey key, Standing standing) {
    const auto place = std::lower_bound(entries_.begin(), entries_.end(), key,
                                        [](const Entry& e, VerseKey k) { return e.key < k; });
    if (place != entries_.end() && place->key == key) {
      place->standing = standing;
    } else {
      entries_.insert(place, {key, standing});
    }
    last_run_ = std::max(last_run_, standing.last);
    answered_ = true;
  }

  // The answer's line at the end of the journal, flushed to the disk. A line that cannot be
  // written whole is cut off again, and the journal takes no more: the answers are then
  // kept by the merge at the end, if it can be written.
  void append(VerseKey key, Standing standing) {
    if (append_failed_) return;
    // A torn last line is cut off first, so that the answer starts a line of its own.
    if (journal_torn_ && ::ftruncate(journal_, journal_size_) != 0) {
      append_failed_ = true;
      save_failed(reason("cannot save the practice state", journal_path(), errno));
      return;
    }
    journal_torn_ = false;
    std::string line;
    append_verse_line(line, key, standing);
    if (files::write_all(journal_, line) && files::sync_file(journal_)) {
      journal_size_ += static_cast<off_t>(line.size());
      return;
    }
    const int error = errno;
    // A piece that cannot be cut off is a torn last line, which the next start drops; the
    // journal is then kept for it.
    if (::ftruncate(journal_, journal_size_) != 0) journal_torn_ = true;
    append_failed_ = true;
    save_failed(reason("cannot save the practice state", journal_path(), error));
  }

  // The journal, merged into the state, holds nothing more.
  void empty_journal() {
    if (::ftruncate(journal_, 0) == 0 && files::sync_file(journal_)) {
      journal_size_ = 0;
      journal_torn_ = false;
      entries_.clear();
    }
  }

  // The first failure to save is told; those that follow from it are not.
  void save_failed(std::string problem) {
    if (!save_told_) problems_.push_back(std::move(problem));
    save_told_ = true;
  }

  // The state or the journal cannot be read: practice starts afresh and saves nothing, and
  // both are left as they are.
  void unused(std::string problem) {
    if (usable_) problems_.push_back(std::move(problem));
    usable_ = false;
    entries_.clear();
    last_run_ = 0;
    let_go();
  }

  // Ends this run's hold on the journal; a journal known to hold nothing is removed.
  void let_go() {
    if (journal_ < 0) return;
    if (journal_known_ && journal_size_ == 0 && !journal_torn_) ::unlink(journal_path().c_str());
    ::close(journal_);
    journal_ = -1;
  }

  std::string state_path_;
  std::string verse_path_;
  PracticeState state_;                // the run, and the standings of the verses picked
  long last_run_ = 0;                  // the last run the state and the journal hold
  std::vector<Entry> entries_;         // the journal's answers, by key, the last of each
  bool usable_ = true;                 // the state and the journal can be read
  int journal_ = -1;                   // the journal, locked, while the run saves
  bool journal_known_ = false;         // its lines read whole, none damaged
  off_t journal_size_ = 0;             // the bytes of its whole lines
  bool journal_torn_ = false;          // a torn line after them, not yet cut off
  std::optional<VerseKeys> keys_;      // the verse file's, kept when the state must forget some
  long forgotten_ = 0;                 // verses of the state not among the file's
  bool answered_ = false;
  bool append_failed_ = false;
  bool save_told_ = false;
  BoxCounts counts_{};
  std::vector<std::string> problems_;
};

Practice::Practice(std::string state_path, std::string verse_path)
    : store_(std::make_unique<Store>(std::move(state_path), std::move(verse_path))) {}
Practice::~Practice() = default;
std::vector<int> Practice::pick(VerseKeys keys, bool whole_file, int count, std::uint64_t seed) {
  return store_->pick(std::move(keys), whole_file, count, seed);
}
std::pair<int, int> Practice::answer(VerseKey key, bool right) { return store_->answer(key, right); }
const BoxCounts& Practice::counts() const { return store_->counts(); }
void Practice::finish() { store_->finish(); }
bool Practice::saving() const { return store_->saving(); }
const std::vector<std::string>& Practice::problems() const { return store_->problems(); }

}  // namespace quiz
