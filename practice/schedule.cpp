// SPDX-License-Identifier: MIT
#include "practice/schedule.h"

#include <algorithm>
#include <tuple>

#include "practice/radix_sort.h"

namespace practice {
namespace {

// Turns stored reviews into verse standings, sums these into figures and picks the verses to
// practise next. ReviewIndex packs each review into a verse and one 64-bit number; once sorted, it
// hands out a verse's reviews as one contiguous span. Schedule replays such a span through the
// memory model to a Standing with a due day, or moves a Standing on by one answer. Figures and
// Picker both take standings, where a null one means a verse not yet learned.
constexpr std::uint64_t kLikenessBit = 1u << 5;

// A function object, so that the sort's comparisons are inlined.
constexpr auto earlier = [](const ReviewIndex::Entry& a, const ReviewIndex::Entry& b) {
  // The time fills the high bits of packed, so comparing packed puts a verse's reviews in order of
  // time.
  return std::tie(a.verse, a.packed) < std::tie(b.verse, b.packed);
};

// The same review: verse, time, grade (and box) alike, whether its likeness is kept or not.
bool same(const ReviewIndex::Entry& a, const ReviewIndex::Entry& b) {
  return a.verse == b.verse && (a.packed | kLikenessBit) == (b.packed | kLikenessBit);
}

// A carried review's box, from its field; 0 for any other review.
int box_of(std::string_view mode, const std::optional<std::string>& box) {
  // The box must be exactly one digit from 1 to kBoxes: "3" gives 3, while "0", "12" and an empty
  // text give 0.
  if (mode != "carried" || !box || box->size() != 1 || (*box)[0] < '1' || (*box)[0] > '0' + kBoxes) return 0;
  return (*box)[0] - '0';
}

}  // namespace

// Packs the time from bit 8 up, the likeness in bit 5, the box in bits 2 to 4 and grade - 1 in
// bits 0 and 1. Time 100, grade 3, no box, with likeness: 25600 + 32 + 2 = 25634. A box above 7
// would run into the likeness bit.
ReviewIndex::Entry ReviewIndex::entry(VerseKey verse, std::int64_t time, int grade, int box, bool likeness) {
  return {verse, static_cast<std::uint64_t>(time) << 8 | (likeness ? kLikenessBit : 0) |
                     static_cast<std::uint64_t>(box) << 2 | static_cast<std::uint64_t>(grade - 1)};
}

// Returns false, leaving `entry` untouched, for a carried review without a valid box, since it has
// no stability to start from.
bool ReviewIndex::entry_of(const ReviewView& review, Entry& entry) {
  const int box = review.mode == "carried" ? box_of(review.mode, review.field("box")) : 0;
  if (review.mode == "carried" && box == 0) return false;
  // Only the presence of the words field is kept, not its content. The leading space in the search
  // stops a longer field name that ends in "words" from matching.
  entry = ReviewIndex::entry(review.verse, review.time, review.grade, box,
                             !review.fields.empty() && review.fields.find(" words=") != std::string_view::npos);
  return true;
}

void ReviewIndex::add(const ReviewView& review) {
  Entry e{};
  if (entry_of(review, e)) entries_.push_back(e);
}

void ReviewIndex::add(const Review& review) {
  const int box = box_of(review.mode, review.field("box"));
  if (review.mode == "carried" && box == 0) return;
  entries_.push_back(entry(review.verse, review.time, review.grade, box, review.field("words").has_value()));
}

// Must run after add or copy and before of, whose binary search relies on the order made here.
void ReviewIndex::sort() {
  radix_sort(entries_.begin(), entries_.end(), [](const Entry& e) { return e.verse; }, earlier);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (kept > 0 && same(entries_[kept - 1], entries_[i])) {
      // The copy that is kept takes on the likeness if either of the two had it.
      entries_[kept - 1].packed |= entries_[i].packed & kLikenessBit;
    } else {
      entries_[kept++] = entries_[i];
    }
  }
  entries_.resize(kept);
}

// The span points into entries_, so a later add, copy or sort may invalidate it. It is empty for a
// verse without reviews.
std::span<const ReviewIndex::Entry> ReviewIndex::of(VerseKey verse) const {
  const auto [first, last] = std::equal_range(entries_.begin(), entries_.end(), Entry{verse, 0},
                                              [](const Entry& a, const Entry& b) { return a.verse < b.verse; });
  return {first, last};
}

void ReviewIndex::copy(VerseKey from, VerseKey to) {
  const std::span<const Entry> reviews = of(from);
  // Copied out first, because push_back may reallocate entries_ and leave the span dangling. The
  // new entries land at the end, so sort is needed again before the next lookup.
  const std::vector<Entry> copies(reviews.begin(), reviews.end());
  for (Entry e : copies) {
    e.verse = to;
    e.packed &= ~kLikenessBit;
    entries_.push_back(e);
  }
}

// ---------------------------------------------------------------------------------------
// A verse's standing.

Schedule::Schedule(const Settings& settings)
    : settings_(settings), per_stability_(interval_per_stability(settings.retention, settings.parameters)) {
  for (int grade = kForgot; grade <= kEasy; ++grade)
    first_[static_cast<std::size_t>(grade - 1)] = first_memory(grade, settings.parameters);
}

// Replays reviews, oldest first, on top of `from` if given. At least one of the two must hold
// something, as the memory is dereferenced at the end.
Standing Schedule::standing_of(std::span<const ReviewIndex::Entry> reviews, Calendar& calendar,
                               const std::optional<Standing>& from, std::vector<Recent>* recent) const {
  Standing standing = from.value_or(Standing{});
  const int today = calendar.today();
  const int measured_from = today - kMeasuredDays + 1;
  const std::int64_t kept_from = calendar.now() - std::int64_t{kKeptDays} * 86400;
  std::optional<Memory<double>> memory;
  if (from) memory = from->memory;
  for (const ReviewIndex::Entry& review : reviews) {
    // A time in the future counts as now, so the last day cannot fall after today.
    const std::int64_t time = std::min(review.time(), calendar.now());
    const int day = calendar.day_of(time);
    standing.likeness = standing.likeness || review.has_likeness();
    if (review.box() > 0) {
      // A box stands for a stability that doubles with each step: box 1 gives 1 day, box 2 gives
      // 2, box 4 gives 8. Whatever memory came before is replaced.
      memory = start_memory(Step{0, review.grade(), static_cast<double>(1 << (review.box() - 1))}, settings_.parameters);
    } else if (!memory) {
      memory = first_[static_cast<std::size_t>(review.grade() - 1)];
    } else {
      const int days = day - standing.last_day;
      // Only a review on a later day than the one before tests recall, so same-day repeats change
      // the memory but not these counts.
      if (days >= 1 && day >= measured_from) {
        ++standing.asked;
        if (review.grade() > kForgot) ++standing.recalled;
      }
      if (days >= 1 && recent != nullptr && time >= kept_from) recent->push_back({time, review.grade() > kForgot});
      memory = after_review(*memory, static_cast<double>(days), review.grade(), settings_.parameters);
    }
    // Comparing addresses finds the first pass of the loop. When going on from an earlier
    // standing, its first day and time are kept.
    if (!from && &review == &reviews.front()) {
      standing.first_day = day;
      standing.first_time = time;
    }
    standing.last_day = day;
    standing.last_time = time;
    standing.last_grade = review.grade();
  }
  standing.memory = *memory;
  standing.due_day = standing.last_day + interval(memory->stability);
  return standing;
}

Standing Schedule::after_answer(const std::optional<Standing>& before, int grade, int today) const {
  Standing standing;
  if (!before) {
    // The clamp keeps the index inside first_ even for a grade out of range.
    standing.memory = first_[static_cast<std::size_t>(std::clamp(grade, kForgot, kEasy) - 1)];
    standing.first_day = today;
  } else {
    standing = *before;
    const int days = std::max(today - before->last_day, 0);
    if (days >= 1) {
      ++standing.asked;
      if (grade > kForgot) ++standing.recalled;
    }
    standing.memory = after_review(before->memory, static_cast<double>(days), grade, settings_.parameters);
  }
  standing.last_day = today;
  standing.due_day = today + interval(standing.memory.stability);
  return standing;
}

// Days gone as a share of stability, on which retrievability depends: 10 days at stability 5 give
// 2.0.
double lateness(const Standing& standing, int today) {
  return static_cast<double>(std::max(today - standing.last_day, 0)) / standing.memory.stability;
}

// ---------------------------------------------------------------------------------------
// The figures.

void Figures::count(const Standing* standing, int today, int by) {
  verses += by;
  if (standing == nullptr) return;
  learned += by;
  if (standing->due_day <= today) due += by;
  if (standing->first_day == today) new_today += by;
  if (standing->last_day == today) reviewed_today += by;
  recalled += by * standing->recalled;
  asked += by * standing->asked;
  // The window of near days is set by the first standing counted and does not move afterwards; due
  // days outside it go to the far_ map.
  if (near_.empty()) {
    near_.assign(kNearDays, 0);
    first_near_day_ = today - kDaysBefore;
  }
  const long at = static_cast<long>(standing->due_day) - first_near_day_;
  if (at >= 0 && at < kNearDays) {
    near_[static_cast<std::size_t>(at)] += by;
    return;
  }
  const auto place = far_.try_emplace(standing->due_day, 0).first;
  place->second += by;
  // Emptied days are erased, so next_due_after can take any day in far_ as one with verses due.
  if (place->second == 0) far_.erase(place);
}

long Figures::due_between(int first, int last) const {
  long n = 0;
  for (auto at = far_.lower_bound(first); at != far_.end() && at->first <= last; ++at) n += at->second;
  // Both ends are inclusive and clipped to the window. If it starts at day 100, asking for 95 to
  // 103 reads near_ from 0 to 3, and days 95 to 99 come from far_. With near_ empty, `to` is at
  // most -1 and the loop does not run.
  const long from = std::max(static_cast<long>(first) - first_near_day_, 0L);
  const long to = std::min(static_cast<long>(last) - first_near_day_, static_cast<long>(near_.size()) - 1);
  for (long d = from; d <= to; ++d) n += near_[static_cast<std::size_t>(d)];
  return n;
}

std::optional<std::pair<int, long>> Figures::next_due_after(int day) const {
  std::optional<std::pair<int, long>> next;
  if (const auto at = far_.upper_bound(day); at != far_.end()) next = *at;
  for (long d = std::max(static_cast<long>(day) + 1 - first_near_day_, 0L); d < static_cast<long>(near_.size()); ++d) {
    const int on = static_cast<int>(first_near_day_ + d);
    // The far_ day found above is earlier, so no later near day can win.
    if (next && on >= next->first) break;
    if (near_[static_cast<std::size_t>(d)] != 0) return std::pair{on, near_[static_cast<std::size_t>(d)]};
  }
  return next;
}

// ---------------------------------------------------------------------------------------
// The pick.

bool Picker::Ranked::operator<(const Ranked& other) const {
  return std::tie(first, second, random, record) < std::tie(other.first, other.second, other.random, other.record);
}

Picker::Picker(int today, bool ahead, int count, std::uint64_t seed)
    : today_(today), ahead_(ahead), count_(static_cast<std::size_t>(std::max(count, 0))), seed_(seed) {}

// Keeps the count_ lowest ranks in a heap whose front is the worst of them, so a newcomer needs
// comparing with that one alone.
void Picker::keep(std::vector<Ranked>& heap, double first, double second, std::uint64_t random, int record,
                  VerseKey key, const Standing* standing) const {
  if (count_ == 0) return;
  if (heap.size() == count_) {
    const Ranked& worst = heap.front();
    if (!(std::tie(first, second, random, record) < std::tie(worst.first, worst.second, worst.random, worst.record)))
      return;
    std::pop_heap(heap.begin(), heap.end());
    heap.pop_back();
  }
  heap.push_back({first, second, random, record, key, standing ? std::optional(*standing) : std::nullopt});
  std::push_heap(heap.begin(), heap.end());
}

bool Picker::may_keep(const std::vector<Ranked>& heap, double first) const {
  // An equal first part still passes, because the later parts may decide.
  return count_ > 0 && (heap.size() < count_ || !(heap.front().first < first));
}

std::uint64_t Picker::random_of(int record) const {
  // Worked out from seed and record rather than drawn in turn, so the order of the add calls does
  // not matter.
  return mix(seed_ ^ (static_cast<std::uint64_t>(record) * 0x9e3779b97f4a7c15ULL));
}

// The rank's first part alone decides for most verses: the others are not worked out for a
// verse that cannot be kept.
void Picker::add(int record, VerseKey key, const Standing* standing) {
  if (standing == nullptr) {
    // New verses all rank 0, 0, which leaves the choice among them to the random part.
    keep(new_, 0, 0, random_of(record), record, key, nullptr);
    return;
  }
  if (standing->due_day > today_ && !ahead_) return;
  // The latest first: the least likely to be recalled.
  const double early = -lateness(*standing, today_);
  if (standing->due_day <= today_) {
    if (may_keep(due_, early)) keep(due_, early, 0, random_of(record), record, key, standing);
  } else if (const double due = standing->due_day; may_keep(ahead_list_, due)) {
    // Verses not yet due go by the nearest due day first, then by lateness.
    keep(ahead_list_, due, early, random_of(record), record, key, standing);
  }
}

// Takes the heap by value, so sorting leaves the Picker's own heap intact and chosen can be called
// again.
std::vector<Picker::Ranked> Picker::in_order(std::vector<Ranked> heap) {
  std::sort_heap(heap.begin(), heap.end());
  return heap;
}

std::vector<Chosen> Picker::chosen(long new_allowed) const {
  std::vector<Chosen> chosen;
  const auto take = [&](const std::vector<Ranked>& heap, std::size_t most) {
    for (const Ranked& r : in_order(heap)) {
      // The three lists share count_: with a count of 10, 6 due verses and 3 new ones allowed, one
      // place is left for a verse ahead of its day.
      if (chosen.size() == count_ || most-- == 0) return;
      chosen.push_back({r.record, r.key, r.standing});
    }
  };
  take(due_, count_);
  take(new_, static_cast<std::size_t>(std::max(new_allowed, 0L)));
  take(ahead_list_, count_);
  return chosen;
}

}  // namespace practice
