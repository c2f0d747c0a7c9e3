// SPDX-License-Identifier: MIT
#pragma once
// Practice: what the user knows of each verse, kept from run to run, and the questions
// picked from it. Each verse sits in one of five boxes. A new verse starts in box 1; a
// right answer moves it one box up (box 5 at most), a wrong one back to box 1. A verse in
// box b comes back after interval(b) practice runs (1, 2, 4, 8, 16), so a missed verse is
// asked again in the next run and a verse answered right four times in a row only every
// sixteenth run. A verse is known by the bytes of its record: an edited verse is new, and
// moving records about changes nothing.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "verses/verses.h"

namespace quiz {

inline constexpr int kBoxes = 5;
// More practice runs than anyone takes, and far enough from the limit of a long that a
// run and an interval can be added; the run count stays there.
inline constexpr long kMostRuns = 1'000'000'000'000L;

using VerseKey = std::uint64_t;
// The key of a verse: a hash of all 320 bytes of its record.
VerseKey verse_key(const verses::TALVO& record);

// What is known of one verse.
struct Standing {
  int box = 1;    // 1 to kBoxes
  long last = 0;  // the practice run it was last asked in, from 1
  friend bool operator==(const Standing&, const Standing&) = default;
};

// The practice runs between two askings of a verse in `box`: 1, 2, 4, 8, 16.
int interval(int box);

// The standing after an answer given in practice run `run`.
Standing after_answer(Standing standing, bool right, long run);

// A verse's place in the pick order; the lowest come first:
// group 0, the verses due again (interval(box) runs or more since they were last asked),
//   the lowest box first, then the one asked longest ago;
// group 1, the new verses;
// group 2, the verses not due yet, the one due soonest first, then the lowest box.
// Ties go by `random`.
struct Rank {
  int group;
  long first;
  long second;
  std::uint64_t random;
  friend auto operator<=>(const Rank&, const Rank&) = default;
};
// The rank in practice run `run` of a verse with `standing`, or of a new verse (null).
Rank rank_of(const Standing* standing, long run, std::uint64_t random);

using BoxCounts = std::array<long, kBoxes>;  // the verses in box 1 to kBoxes
// The line of the statistics that counts them: "Verses in boxes 1 to 5: 3, 1, 0, 0, 2".
std::string boxes_line(const BoxCounts& counts);

// The practice state of one verse file.
class PracticeState {
 public:
  // The run now being practised: one after the last run saved, at most kMostRuns.
  long run() const { return run_; }
  void set_last_run(long last) { run_ = std::min(last, kMostRuns - 1) + 1; }
  // null for a verse never answered in practice.
  const Standing* find(VerseKey key) const;
  // The answer in this run to the verse `key`; its box before and after the answer.
  std::pair<int, int> answer(VerseKey key, bool right);
  const std::unordered_map<VerseKey, Standing>& verses() const { return verses_; }
  void set(VerseKey key, Standing standing) { verses_[key] = standing; }
  // Drops the verses that are not among `kept`: once every record of the verse file has
  // been seen, those are verses edited or removed since.
  void keep_only(const std::unordered_set<VerseKey>& kept);

 private:
  long run_ = 1;
  std::unordered_map<VerseKey, Standing> verses_;
};

// The state as text: a heading line, the verse file's path, the last run, then one line
// per verse: its key in 16 hexadecimal digits, its box and the run it was last asked in.
std::string format_state(const PracticeState& state, const std::string& verse_path);
// Reads the text back; false when it is not such a text for `verse_path` (`state` is then
// left fresh).
bool parse_state(const std::string& text, const std::string& verse_path, PracticeState& state);

// Where the state of the verse file at `verse_path` (absolute) is kept: in
// $XDG_STATE_HOME/talvorine/ (an absolute XDG_STATE_HOME only), else in
// $HOME/.local/state/talvorine/; a file named by a hash of the path. Empty when there is
// neither.
std::string state_path(const std::string& verse_path, const char* xdg_state_home, const char* home);

// Reads the state file. A missing file is a fresh state; a file that cannot be read or is
// not a state of this verse file gives a fresh state too, and `problem` says why in one line.
PracticeState read_state(const std::string& path, const std::string& verse_path, std::string& problem);
// Writes the state file whole or not at all: a temporary file beside it, flushed to the
// disk, then renamed over it. Creates the directories. False when it could not be saved,
// with `problem` saying why.
bool write_state(const std::string& path, const std::string& verse_path, const PracticeState& state,
                 std::string& problem);

// Chooses the verses of a practice test: the `count` best ranked of the verses shown to it
// (any number: only the best `count` are kept), and counts the boxes of them all.
class Picker {
 public:
  Picker(const PracticeState& state, int count, std::uint64_t seed);
  // Record number `record` of the verse file, holding `verse`.
  void add(int record, const verses::TALVO& verse);
  // Every whole record of the open file, from its start; false on a read error.
  bool add_file(std::FILE* file);
  // The chosen records, best first.
  std::vector<int> ranked() const;
  // The chosen records in the order to ask them: shuffled.
  std::vector<int> questions();
  const BoxCounts& counts() const { return counts_; }
  // The verses seen that the state knows.
  const std::unordered_set<VerseKey>& known() const { return known_; }

 private:
  const PracticeState& state_;
  std::size_t count_;
  std::uint64_t seed_;                      // with the record's number, the tie-break of its rank
  std::mt19937_64 random_;                  // the order of the questions
  std::vector<std::pair<Rank, int>> heap_;  // a max-heap of the best `count_`
  BoxCounts counts_{};
  std::unordered_set<VerseKey> known_;
};

}  // namespace quiz
