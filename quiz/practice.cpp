// SPDX-License-Identifier: MIT
#include "quiz/practice.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "files/files.h"

namespace quiz {
namespace {

constexpr std::string_view kHeading = "talvorine practice 1";
constexpr std::string_view kVersesTag = "verses ";
constexpr std::string_view kRunTag = "run ";
// Far more than the lines of a million verses; a larger file is not a state file.
constexpr off_t kLargestState = 64L << 20;
constexpr int kRecordsPerRead = 1024;

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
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

std::string hex16(std::uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Reads a whole number that makes up all of `text`.
template <typename T>
bool whole_number(std::string_view text, T& value, int base = 10) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// Takes the next line, without its line feed, off the front of `text`; false when no whole
// line is left.
bool next_line(std::string_view& text, std::string_view& line) {
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  line = text.substr(0, end);
  text.remove_prefix(end + 1);
  return true;
}

bool parse_verse_line(std::string_view line, long run, VerseKey& key, Standing& standing) {
  if (line.size() < 20 || line[16] != ' ') return false;
  const std::size_t gap = line.find(' ', 17);
  if (gap == std::string_view::npos) return false;
  for (const char c : line.substr(0, 16))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return whole_number(line.substr(0, 16), key, 16) && whole_number(line.substr(17, gap - 17), standing.box) &&
         whole_number(line.substr(gap + 1), standing.last) && standing.box >= 1 && standing.box <= kBoxes &&
         standing.last >= 1 && standing.last <= run;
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

// The whole of a regular file of at most kLargestState bytes; false with errno set.
bool read_small_file(const std::string& path, std::string& text) {
  const int fd = files::open_regular(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (ok && st.st_size > kLargestState) {
    errno = EFBIG;
    ok = false;
  }
  char buffer[65536];
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    if (static_cast<off_t>(text.size()) > kLargestState) {
      errno = EFBIG;
      ok = false;
    }
  }
  const int saved = errno;
  ::close(fd);
  errno = saved;
  return ok;
}

bool make_directories(const std::string& dir) {
  for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
    const std::string part = dir.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

// The record's 40 words go into four lanes in turn, so that the lanes' multiplications do
// not wait for each other; the lanes are then mixed into one key.
VerseKey verse_key(const verses::TALVO& record) {
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
  unsigned char bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof bytes);
  std::uint64_t lanes[4] = {kOdd, kOdd + 1, kOdd + 2, kOdd + 3};
  for (std::size_t i = 0; i < sizeof bytes; i += 32) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i + lane * 8, sizeof word);
      // The same key on every machine: the words read as little-endian.
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      std::uint64_t& h = lanes[lane];
      h = (h ^ word) * kOdd;
      h ^= h >> 32;
    }
  }
  std::uint64_t h = 0;
  for (const std::uint64_t lane : lanes) h = mix(h ^ lane);
  return h;
}

int interval(int box) { return 1 << (std::clamp(box, 1, kBoxes) - 1); }

Standing after_answer(Standing standing, bool right, long run) {
  standing.box = right ? std::min(standing.box + 1, kBoxes) : 1;
  standing.last = run;
  return standing;
}

Rank rank_of(const Standing* standing, long run, std::uint64_t random) {
  if (standing == nullptr) return {1, 0, 0, random};
  const long due = standing->last + interval(standing->box);
  if (due <= run) return {0, standing->box, standing->last, random};
  return {2, due, standing->box, random};
}

std::string boxes_line(const BoxCounts& counts) {
  std::string line = "Verses in boxes 1 to 5:";
  for (std::size_t box = 0; box < counts.size(); ++box) line += (box == 0 ? " " : ", ") + std::to_string(counts[box]);
  return line;
}

const Standing* PracticeState::find(VerseKey key) const {
  const auto found = verses_.find(key);
  return found == verses_.end() ? nullptr : &found->second;
}

std::pair<int, int> PracticeState::answer(VerseKey key, bool right) {
  const auto [place, fresh] = verses_.try_emplace(key);
  const int before = place->second.box;
  place->second = after_answer(fresh ? Standing{} : place->second, right, run_);
  return {before, place->second.box};
}

void PracticeState::keep_only(const std::unordered_set<VerseKey>& kept) {
  std::erase_if(verses_, [&](const auto& entry) { return !kept.contains(entry.first); });
}

std::string format_state(const PracticeState& state, const std::string& verse_path) {
  std::vector<std::pair<VerseKey, Standing>> lines(state.verses().begin(), state.verses().end());
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string text = std::string(kHeading) + "\n" + path_line(verse_path) + "\n" + std::string(kRunTag) +
                     std::to_string(state.run()) + "\n";
  for (const auto& [key, standing] : lines)
    text += hex16(key) + " " + std::to_string(standing.box) + " " + std::to_string(standing.last) + "\n";
  return text;
}

bool parse_state(const std::string& text, const std::string& verse_path, PracticeState& state) {
  PracticeState read;
  std::string_view rest = text;
  std::string_view line;
  long last_run = 0;
  if (!next_line(rest, line) || line != kHeading) return false;
  if (!next_line(rest, line) || line != path_line(verse_path)) return false;
  if (!next_line(rest, line) || !line.starts_with(kRunTag) || !whole_number(line.substr(kRunTag.size()), last_run) ||
      last_run < 1 || last_run > kMostRuns)
    return false;
  while (!rest.empty()) {
    VerseKey key = 0;
    Standing standing;
    if (!next_line(rest, line) || !parse_verse_line(line, last_run, key, standing) || read.find(key) != nullptr)
      return false;
    read.set(key, standing);
  }
  read.set_last_run(last_run);
  state = std::move(read);
  return true;
}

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

PracticeState read_state(const std::string& path, const std::string& verse_path, std::string& problem) {
  PracticeState state;
  std::string text;
  if (!read_small_file(path, text)) {
    // No such file (or no such directory above it) is no state yet; saving tells the rest.
    if (errno != ENOENT && errno != ENOTDIR)
      problem = reason("cannot read the practice state", path, errno) + "; practice starts afresh";
    return state;
  }
  if (!parse_state(text, verse_path, state))
    problem = "the practice state " + path + " is damaged; practice starts afresh";
  return state;
}

bool write_state(const std::string& path, const std::string& verse_path, const PracticeState& state,
                 std::string& problem) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) {
    problem = "no place for the practice state";
    return false;
  }
  if (!make_directories(path.substr(0, slash))) {
    problem = reason("cannot make the directory of the practice state", path.substr(0, slash), errno);
    return false;
  }
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    problem = reason("cannot save the practice state", path, errno);
    return false;
  }
  const bool written = files::write_all(fd, format_state(state, verse_path)) && ::fsync(fd) == 0;
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    problem = reason("cannot save the practice state", path, written && closed ? errno : error);
    ::unlink(temp.c_str());
    return false;
  }
  // The rename itself reaches the disk with the directory's own flush; where that fails,
  // the rename stands as the file system keeps it.
  files::sync_directory(path.substr(0, slash));
  return true;
}

Picker::Picker(const PracticeState& state, int count, std::uint64_t seed)
    : state_(state), count_(static_cast<std::size_t>(std::max(count, 0))), seed_(seed), random_(seed) {}

void Picker::add(int record, const verses::TALVO& verse) {
  const VerseKey key = verse_key(verse);
  const Standing* standing = state_.find(key);
  if (standing != nullptr) known_.insert(key);
  ++counts_[static_cast<std::size_t>(standing == nullptr ? 0 : standing->box - 1)];
  const Rank rank =
      rank_of(standing, state_.run(), mix(seed_ ^ (static_cast<std::uint64_t>(record) * 0x9e3779b97f4a7c15ULL)));
  // Kept only while among the best `count_`: the heap's front is the worst of them.
  const auto worse = [](const auto& a, const auto& b) { return a.first < b.first; };
  if (heap_.size() == count_ && (count_ == 0 || !(rank < heap_.front().first))) return;
  if (heap_.size() == count_) {
    std::pop_heap(heap_.begin(), heap_.end(), worse);
    heap_.pop_back();
  }
  heap_.emplace_back(rank, record);
  std::push_heap(heap_.begin(), heap_.end(), worse);
}

bool Picker::add_file(std::FILE* file) {
  std::vector<verses::TALVO> chunk(kRecordsPerRead);
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  int record = 0;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), sizeof(verses::TALVO), chunk.size(), file);
    for (std::size_t i = 0; i < got; ++i) add(record++, chunk[i]);
    if (got < chunk.size()) return std::ferror(file) == 0;
  }
}

std::vector<int> Picker::ranked() const {
  std::vector<std::pair<Rank, int>> best = heap_;
  std::sort(best.begin(), best.end());
  std::vector<int> records;
  for (const auto& [rank, record] : best) records.push_back(record);
  return records;
}

std::vector<int> Picker::questions() {
  std::vector<int> records = ranked();
  std::shuffle(records.begin(), records.end(), random_);
  return records;
}

}  // namespace quiz
