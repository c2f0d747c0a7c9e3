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
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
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

// What is known of the verses at hand: the standings of the verses a practice run asks,
// and the run being practised.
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

 private:
  long run_ = 1;
  std::unordered_map<VerseKey, Standing> verses_;
};

// Where the state of the verse file at `verse_path` (absolute) is kept: in
// $XDG_STATE_HOME/talvorine/ (an absolute XDG_STATE_HOME only), else in
// $HOME/.local/state/talvorine/; a file named by a hash of the path. Empty when there is
// neither.
std::string state_path(const std::string& verse_path, const char* xdg_state_home, const char* home);

// Chooses the verses of a practice test: the `count` best ranked of the verses shown to it
// (any number: only the best `count` are kept) whose records are `askable`, when that is
// given, and counts the boxes of them all.
class Picker {
 public:
  // `state` gives the run, and the standings of the verses shown by their records.
  Picker(const PracticeState& state, int count, std::uint64_t seed, std::function<bool(int record)> askable = {});
  // Record number `record` of the verse file, holding `verse`, as `state` knows it.
  void add(int record, const verses::TALVO& verse);
  // Record number `record`, whose verse has the key `key` and the standing `standing`
  // (null for a new verse).
  void add(int record, VerseKey key, const Standing* standing);
  // The chosen records, best first.
  std::vector<int> ranked() const;
  // The chosen records in the order to ask them: shuffled.
  std::vector<int> questions();
  const BoxCounts& counts() const { return counts_; }
  // The verses chosen that were known, with their standings.
  std::vector<std::pair<VerseKey, Standing>> chosen_standings() const;

 private:
  struct Candidate {
    Rank rank;
    int record;
    VerseKey key;
    std::optional<Standing> standing;
  };
  const PracticeState& state_;
  std::size_t count_;
  std::uint64_t seed_;              // with the record's number, the tie-break of its rank
  std::mt19937_64 random_;          // the order of the questions
  std::function<bool(int record)> askable_;
  std::vector<Candidate> heap_;     // a max-heap of the best `count_`, by rank and record
  BoxCounts counts_{};
};

// The keys of the verses of a file with their record numbers, in the order of the keys:
// 12 bytes a verse, and a bit for whether the question mode can ask it.
class VerseKeys {
 public:
  // `askable`, when given, tells the verses a question mode can ask: the others are counted
  // and kept in the state, but never picked.
  explicit VerseKeys(std::function<bool(const verses::TALVO&)> askable = {}) : askable_(std::move(askable)) {}
  void add(int record, const verses::TALVO& verse);
  // Every whole record of the open file, from its start; false on a read error.
  bool add_file(std::FILE* file);
  // Puts them in the order of their keys; done once, after the last add.
  void sort();
  std::size_t size() const { return keys_.size(); }
  VerseKey key(std::size_t i) const { return keys_[i].key(); }
  int record(std::size_t i) const { return keys_[i].record; }
  bool all_askable() const { return unaskable_.empty(); }
  bool askable(int record) const {
    return static_cast<std::size_t>(record) >= unaskable_.size() || !unaskable_[static_cast<std::size_t>(record)];
  }

 private:
  struct Keyed {
    std::uint32_t high, low;
    std::int32_t record;
    VerseKey key() const { return static_cast<VerseKey>(high) << 32 | low; }
  };
  static void sort_by_byte(std::vector<Keyed>::iterator first, std::vector<Keyed>::iterator last, int shift);
  std::vector<Keyed> keys_;
  std::function<bool(const verses::TALVO&)> askable_;
  std::vector<bool> unaskable_;  // by record number
};

// One practice run on one verse file, with its state on disk.
//
// The state file holds a heading line, the verse file's path, the last run, then a line per
// verse in the order of its key: the key in 16 hexadecimal digits, its box and the run it
// was last asked in. Beside it, NAME.journal holds the answers of a run, a line each in the
// same form, each flushed to the disk as it is given, so that a kill loses at most the
// answer being saved; the journal is merged into the state at the end of the run, or at the
// start of the next when a run was killed. A run holds the journal locked, and a second run
// on the same state at once practises without saving. A state or journal that cannot be
// read is never written over: practice then starts afresh without saving, and says why.
class Practice {
 public:
  // The state kept at `state_path` (empty for nowhere) of the verse file at `verse_path`;
  // the folder is made (0700), the journal made (0600) and locked, and the run read.
  Practice(std::string state_path, std::string verse_path);
  ~Practice();
  Practice(const Practice&) = delete;
  Practice& operator=(const Practice&) = delete;

  // The questions of this run: the `count` best ranked of the verses `keys` (sorted), in the
  // order to ask them, the boxes of all of them counted. `whole_file`: `keys` are all the
  // verses of the file, and the state forgets the verses not among them. Once.
  std::vector<int> pick(VerseKeys keys, bool whole_file, int count, std::uint64_t seed);
  // An answer to one of the verses picked (known by its key): moved, counted and saved in
  // the journal; its box before and after.
  std::pair<int, int> answer(VerseKey key, bool right);
  // The verses in box 1 to kBoxes, with this run's answers.
  const BoxCounts& counts() const;
  // Merges the journal into the state and lets the state go; once, at the end of the run.
  void finish();
  // Whether this run's answers are kept.
  bool saving() const;
  // What went wrong, a line each (without line feeds); empty when nothing did.
  const std::vector<std::string>& problems() const;

 private:
  class Store;
  std::unique_ptr<Store> store_;
};

}  // namespace quiz
