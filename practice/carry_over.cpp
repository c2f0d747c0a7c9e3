// SPDX-License-Identifier: MIT
#include "practice/carry_over.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string_view>

#include "files/files.h"
#include "practice/lines.h"

namespace practice {
namespace {

constexpr std::string_view kHeading = "talvorine practice 1";
constexpr std::string_view kVersesTag = "verses ";
constexpr std::string_view kRunTag = "run ";
// No line of a state is longer than its path line (a path of 4096 bytes, escaped).
constexpr std::size_t kLongestLine = 16 * 1024;
constexpr long kMostRuns = 1'000'000'000'000L;

// The verse file's path as its line holds it: a backslash and a line feed as \\ and \n.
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

struct Standing {
  int box;
  long last;
};

// A verse's line: its key in 16 small hexadecimal digits, its box, the run it was last
// asked in (1 to `most_run`).
bool parse_verse_line(std::string_view line, VerseKey& key, Standing& standing) {
  const std::size_t first = line.find(' ');
  const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
  if (first != 16 || second != 18 || line.find(' ', second + 1) != std::string_view::npos) return false;
  VerseKey read = 0;
  if (!key_from_text(line.substr(0, 16), read)) return false;
  const char box = line[17];
  if (box < '1' || box > '0' + kBoxes) return false;
  long last = 0;
  const std::string_view run = line.substr(19);
  const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), last);
  if (error != std::errc() || end != run.data() + run.size() || run[0] == '-' || last < 1 || last > kMostRuns)
    return false;
  key = read;
  standing = {box - '0', last};
  return true;
}

struct Read {
  bool there = false;  // the file exists
  std::string problem;
  std::int64_t changed = 0;  // its modification time
};

// The verses of the file at `path` into `standings` (a later line over an earlier one); with
// `heading`, the file must begin with the state's heading lines and its verses must come in
// the order of their keys, none asked after the run.
Read read_standings(const std::string& path, const std::string& verse_path, bool heading,
                    std::map<VerseKey, std::pair<Standing, std::int64_t>>& standings) {
  Read read;
  const int fd = files::open_regular(path, O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      read.problem = "cannot read the practice state " + path + " (" + std::strerror(errno) + ")";
    return read;
  }
  read.there = true;
  struct stat st {};
  if (::fstat(fd, &st) == 0) read.changed = st.st_mtime;
  Lines lines(fd, kLongestLine);
  std::string_view line;
  long last_run = kMostRuns;
  std::size_t number = 0;
  std::optional<VerseKey> previous;
  bool damaged = false;
  std::map<VerseKey, std::pair<Standing, std::int64_t>> found;
  for (Lines::Got got; !damaged && (got = lines.next(line)) != Lines::Got::end; ++number) {
    damaged = got == Lines::Got::too_long;
    if (damaged) break;
    if (heading && number == 0) {
      damaged = line != kHeading;
    } else if (heading && number == 1) {
      damaged = line != path_line(verse_path);
    } else if (heading && number == 2) {
      const std::string_view run = line.substr(std::min(line.size(), kRunTag.size()));
      const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), last_run);
      damaged = !line.starts_with(kRunTag) || error != std::errc() || end != run.data() + run.size() || last_run < 1 ||
                last_run > kMostRuns;
    } else {
      VerseKey key = 0;
      Standing standing{};
      damaged = !parse_verse_line(line, key, standing) || standing.last > last_run ||
                (heading && previous && key <= *previous);
      previous = key;
      if (!damaged) found[key] = {standing, read.changed};
    }
  }
  ::close(fd);
  // A journal's last line may be torn by a kill: its whole lines are its answers. A state is
  // written whole, and must be whole.
  if (lines.error() != 0) {
    read.problem = "cannot read the practice state " + path + " (" + std::strerror(lines.error()) + ")";
  } else if (damaged || (heading && (number < 3 || lines.unfinished()))) {
    read.problem = "the practice state " + path + " is damaged";
  }
  if (read.problem.empty())
    for (const auto& [key, standing] : found) standings[key] = standing;
  return read;
}

}  // namespace

std::string old_state_path(const std::string& dir, const std::string& verse_path) {
  return dir + "/" + path_tag(verse_path) + ".practice";
}

CarriedOver carry_over(const std::string& state_path, const std::string& verse_path) {
  CarriedOver carried;
  std::map<VerseKey, std::pair<Standing, std::int64_t>> standings;
  const std::string journal_path = state_path + ".journal";
  const Read state = read_standings(state_path, verse_path, true, standings);
  const Read journal = state.problem.empty() ? read_standings(journal_path, verse_path, false, standings) : Read{};
  carried.problem = !state.problem.empty() ? state.problem : journal.problem;
  if (!carried.problem.empty()) {
    carried.problem += "; it is not carried over, and left as it is";
    return carried;
  }
  if (state.there) carried.files.push_back(state_path);
  if (journal.there) carried.files.push_back(journal_path);
  for (const auto& [key, standing] : standings) {
    const auto [box, when] = standing;
    carried.reviews.push_back(
        {key, when, box.box == 1 ? 1 : 3, "carried", {{"box", std::to_string(box.box)}}});
  }
  return carried;
}

}  // namespace practice
