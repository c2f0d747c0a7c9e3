// SPDX-License-Identifier: MIT
#pragma once
// The schedule: what a verse's reviews give today (its memory, when it was last reviewed and
// when it is due), the figures of a verse file's practice, and the verses a run asks.
//
// A verse is due on the calendar day of its last review plus its interval, the days after
// which the chance to recall it has fallen to the wanted retention. A run asks, in this
// order: the verses due today or earlier, the least likely to be recalled first; then new
// verses, at most so many a calendar day (counted over the runs of the day); with `ahead`,
// then the verses due soonest; and no more. A review earlier than its due day counts as
// the model says: the chance to recall the verse was higher, so its stability grows less
// (and a second review on one day changes it by the same-day formula alone).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "practice/calendar.h"
#include "practice/history.h"
#include "practice/keys.h"
#include "practice/model.h"

namespace practice {

struct Settings {
  double retention = kDefaultRetention;
  int new_per_day = 5;
  bool ahead = false;
  Parameters<double> parameters = kDefaultParameters;
};
inline constexpr int kMostNewPerDay = 1000;

// Every review of a history, 16 bytes each, in the order of their verses and times, each
// once: a review is the same review when its verse, time and grade match.
class ReviewIndex {
 public:
  struct Entry {
    VerseKey verse;
    std::uint64_t packed;  // the time from bit 8 on, the likeness kept at bit 5, the box of a
                           // carried review in bits 2 to 4, the grade less one in bits 0 and 1
    std::int64_t time() const { return static_cast<std::int64_t>(packed >> 8); }
    int grade() const { return static_cast<int>(packed & 3) + 1; }
    int box() const { return static_cast<int>(packed >> 2 & 7); }
    bool has_likeness() const { return (packed >> 5 & 1) != 0; }
  };

  void reserve(std::size_t reviews) { entries_.reserve(reviews); }
  void add(const ReviewView& review);
  void add(const Review& review);
  // The entry of a review, for adding many at once; false for a review that is none (a
  // carried review without its box).
  static bool entry_of(const ReviewView& review, Entry& entry);
  void add(std::span<const Entry> entries) { entries_.insert(entries_.end(), entries.begin(), entries.end()); }
  // Sorts them, merging the same reviews; after the last add, and again after more.
  void sort();
  std::span<const Entry> all() const { return entries_; }
  // The reviews of one verse, in the order of their times.
  std::span<const Entry> of(VerseKey verse) const;
  // The reviews of `from` again as reviews of `to`, without its likeness; sort() then.
  void copy(VerseKey from, VerseKey to);

 private:
  static Entry entry(VerseKey verse, std::int64_t time, int grade, int box, bool likeness);
  std::vector<Entry> entries_;
};

// A review on a later day than the one before it: one the retention is measured over.
struct Recent {
  std::int64_t time;
  bool recalled;
};

// What a verse's reviews give today.
struct Standing {
  Memory<double> memory{};
  std::int64_t first_time = 0;  // of its first review
  std::int64_t last_time = 0;   // of its last review
  int last_grade = 0;
  int first_day = 0;
  int last_day = 0;
  int due_day = 0;
  bool likeness = false;  // its likeness is kept with a review
  int recalled = 0;       // of its reviews on a later day in the last 30 days, those recalled
  int asked = 0;          // and all of them
};

// The schedule that settings give, with what is the same for every verse worked out once:
// the memory after a first review of each grade, and the days of interval per day of
// stability.
class Schedule {
 public:
  explicit Schedule(const Settings& settings);
  const Settings& settings() const { return settings_; }

  // The standing that the reviews `reviews` of one verse (in the order of their times, at
  // least one, or none after `from`) give, after the standing `from` when there is one; a
  // review later than now counts as one made now. Each review on a later day than the one
  // before it in the last kKeptDays is added to `recent` when given.
  Standing standing_of(std::span<const ReviewIndex::Entry> reviews, Calendar& calendar,
                       const std::optional<Standing>& from = {}, std::vector<Recent>* recent = nullptr) const;
  // The standing after one more review today with `grade`.
  Standing after_answer(const std::optional<Standing>& before, int grade, int today) const;
  // The days from a review to the day a verse of `stability` is due.
  int interval(double stability) const { return interval_of(stability, per_stability_); }

 private:
  Settings settings_;
  std::array<Memory<double>, 4> first_;  // by grade, from 1
  double per_stability_;
};

// How far past its stability a verse is today: the days since its last review over its
// stability. The chance to recall it falls as this grows, so the verses are ranked by it
// without working that chance out.
double lateness(const Standing& standing, int today);

// The days that the retention is measured over, and a day more of reviews kept for it.
inline constexpr int kMeasuredDays = 30;
inline constexpr int kKeptDays = kMeasuredDays + 1;

// The figures of a verse file's practice.
struct Figures {
  long verses = 0;          // of the file
  long learned = 0;         // reviewed at least once
  long due = 0;             // due today or earlier
  long new_today = 0;       // first reviewed today
  long reviewed_today = 0;  // last reviewed today
  long recalled = 0;        // the reviews on a later day in the last 30 days that were recalled
  long asked = 0;           // and all of them

  // Counts a verse of the file (`by` 1), or takes it out again (-1): null for a new one.
  void count(const Standing* standing, int today, int by = 1);
  // The verses due from day `first` to day `last`, both counted.
  long due_between(int first, int last) const;
  // The first day after `day` on which verses are due, and how many; nothing when none is.
  std::optional<std::pair<int, long>> next_due_after(int day) const;

 private:
  // The verses learned by the day they are due: those of the days near the first count's
  // today in an array (a million verses are counted in a glance each), the others in a map.
  static constexpr int kDaysBefore = 366;
  static constexpr int kNearDays = 4096;
  int first_near_day_ = 0;
  std::vector<long> near_;
  std::map<int, long> far_;
};

// The verse a run asks, with its standing (none for a new verse).
struct Chosen {
  int record;
  VerseKey key;
  std::optional<Standing> standing;
};

// Chooses the verses of a run among those shown to it, keeping only the best `count` of each
// kind: due (the latest first), new (in an order drawn by `seed`) and, with `ahead`, not
// yet due (the soonest due first).
class Picker {
 public:
  Picker(int today, bool ahead, int count, std::uint64_t seed);
  // Record `record` of the file, with its key and its standing (null for a new verse).
  void add(int record, VerseKey key, const Standing* standing);
  // The verses to ask, in the order to ask them, with at most `new_allowed` new ones.
  std::vector<Chosen> chosen(long new_allowed) const;

 private:
  struct Ranked {
    double first;
    double second;
    std::uint64_t random;
    int record;
    VerseKey key;
    std::optional<Standing> standing;
    bool operator<(const Ranked& other) const;
  };
  // Keeps the verse in `heap` when it is among the best `count_` of it; its standing is
  // copied only then.
  void keep(std::vector<Ranked>& heap, double first, double second, std::uint64_t random, int record, VerseKey key,
            const Standing* standing) const;
  // Whether a verse whose rank begins with `first` may be among the best of `heap`.
  bool may_keep(const std::vector<Ranked>& heap, double first) const;
  // The verse's place in the order drawn by the seed, which ranks it after all else.
  std::uint64_t random_of(int record) const;
  static std::vector<Ranked> in_order(std::vector<Ranked> heap);

  int today_;
  bool ahead_;
  std::size_t count_;
  std::uint64_t seed_;
  std::vector<Ranked> due_, new_, ahead_list_;  // max-heaps: the worst kept at the front
};

}  // namespace practice
