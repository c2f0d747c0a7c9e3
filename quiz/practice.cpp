// SPDX-License-Identifier: MIT
#include "quiz/practice.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

namespace quiz {
namespace {

// Hashes verse records to 64-bit keys, moves standings as answers come in, and picks the verses a
// run asks. Picker takes verses one at a time, ranks each against the state's run and holds only
// the best in a bounded heap, which ranked() and questions() then read out. It keeps a reference
// to the PracticeState, so that state must outlive it and have its run set before the first add.
// VerseKeys gathers a whole file's keys, sorted so that they can be walked in step with a state
// kept in key order.
constexpr int kRecordsPerRead = 1024;

// The finalizer of MurmurHash3: each step can be undone, so different inputs never give the same
// output; zero stays zero.
std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Every whole record of the open file, from its start, to `add`; false on a read error.
template <typename Add>
bool add_records(std::FILE* file, Add add) {
  std::vector<verses::TALVO> chunk(kRecordsPerRead);
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  int record = 0;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), sizeof(verses::TALVO), chunk.size(), file);
    for (std::size_t i = 0; i < got; ++i) add(record++, chunk[i]);
    // A short read means the end or an error. fread counts whole items only, so a cut-off last
    // record is dropped; a file of exactly 1024 records takes a second read, which gets none.
    if (got < chunk.size()) return std::ferror(file) == 0;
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
  // Ten rounds of 32 bytes for a record of 320; the size must stay a multiple of 32, or the last
  // round would read past the array. Saved states hold these keys, so any change to the hash makes
  // every verse new.
  for (std::size_t i = 0; i < sizeof bytes; i += 32) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i + lane * 8, sizeof word);
      // The same key on every machine: the words read as little-endian.
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      std::uint64_t& h = lanes[lane];
      h = (h ^ word) * kOdd;
      // A multiplication carries bits only upwards; the shift brings the high ones back down for
      // the next round.
      h ^= h >> 32;
    }
  }
  std::uint64_t h = 0;
  for (const std::uint64_t lane : lanes) h = mix(h ^ lane);
  return h;
}

// The clamp keeps the shift between 0 and 4: box 3 gives 4 runs, and a box of 0 counts as 1.
int interval(int box) { return 1 << (std::clamp(box, 1, kBoxes) - 1); }

Standing after_answer(Standing standing, bool right, long run) {
  standing.box = right ? std::min(standing.box + 1, kBoxes) : 1;
  standing.last = run;
  return standing;
}

// A verse in box 3 last asked in run 10 is due in run 14: in run 12 it ranks {2, 14, 3}, in run 14
// {0, 3, 10}. `first` and `second` change meaning with the group, which is compared before them.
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

// A verse not yet known is entered as box 1, so a right first answer returns {1, 2}.
std::pair<int, int> PracticeState::answer(VerseKey key, bool right) {
  const auto [place, fresh] = verses_.try_emplace(key);
  const int before = place->second.box;
  place->second = after_answer(fresh ? Standing{} : place->second, right, run_);
  return {before, place->second.box};
}

Picker::Picker(const PracticeState& state, int count, std::uint64_t seed, std::function<bool(int record)> askable)
    : state_(state),
      count_(static_cast<std::size_t>(std::max(count, 0))),
      seed_(seed),
      random_(seed),
      askable_(std::move(askable)) {}

void Picker::add(int record, const verses::TALVO& verse) {
  const VerseKey key = verse_key(verse);
  add(record, key, state_.find(key));
}

void Picker::add(int record, VerseKey key, const Standing* standing) {
  // Counted before the askable test, so that verses never picked still show in the boxes; a new
  // verse counts as box 1.
  ++counts_[static_cast<std::size_t>(standing == nullptr ? 0 : standing->box - 1)];
  if (askable_ && !askable_(record)) return;
  // The tie-break depends on the seed and record number alone, so the order in which verses are
  // added does not change the choice.
  const Rank rank =
      rank_of(standing, state_.run(), mix(seed_ ^ (static_cast<std::uint64_t>(record) * 0x9e3779b97f4a7c15ULL)));
  // Kept only while among the best `count_`: the heap's front is the worst of them.
  const auto worse = [](const Candidate& a, const Candidate& b) {
    return std::tie(a.rank, a.record) < std::tie(b.rank, b.record);
  };
  // The test for a count of 0 comes first, as an empty heap has no front.
  if (heap_.size() == count_ &&
      (count_ == 0 || !(std::tie(rank, record) < std::tie(heap_.front().rank, heap_.front().record))))
    return;
  if (heap_.size() == count_) {
    std::pop_heap(heap_.begin(), heap_.end(), worse);
    heap_.pop_back();
  }
  // The standing is copied because the caller's may be a local that is overwritten for the next
  // verse.
  heap_.push_back({rank, record, key, standing == nullptr ? std::nullopt : std::optional<Standing>(*standing)});
  std::push_heap(heap_.begin(), heap_.end(), worse);
}

std::vector<int> Picker::ranked() const {
  std::vector<std::pair<Rank, int>> best;
  for (const Candidate& c : heap_) best.emplace_back(c.rank, c.record);
  std::sort(best.begin(), best.end());
  std::vector<int> records;
  for (const auto& [rank, record] : best) records.push_back(record);
  return records;
}

// Shuffling starts from the ranked order, not the heap's, so one seed gives one order; a second
// call draws further numbers and gives another.
std::vector<int> Picker::questions() {
  std::vector<int> records = ranked();
  std::shuffle(records.begin(), records.end(), random_);
  return records;
}

std::vector<std::pair<VerseKey, Standing>> Picker::chosen_standings() const {
  std::vector<std::pair<VerseKey, Standing>> known;
  for (const Candidate& c : heap_)
    if (c.standing) known.emplace_back(c.key, *c.standing);
  return known;
}

void VerseKeys::add(int record, const verses::TALVO& verse) {
  const VerseKey key = verse_key(verse);
  // Two 32-bit halves keep the entry at 12 bytes; a 64-bit member would usually pad it to 16.
  keys_.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), record});
  if (!askable_ || askable_(verse)) return;
  // Grows only as far as the last unaskable record: later ones read as askable, and an empty
  // vector means that all are.
  if (unaskable_.size() <= static_cast<std::size_t>(record)) unaskable_.resize(static_cast<std::size_t>(record) + 1);
  unaskable_[static_cast<std::size_t>(record)] = true;
}

bool VerseKeys::add_file(std::FILE* file) {
  struct stat st {};
  // The size only saves regrowth; when it is unknown the vector grows as records come.
  if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0)
    keys_.reserve(keys_.size() + static_cast<std::size_t>(st.st_size) / sizeof(verses::TALVO));
  return add_records(file, [this](int record, const verses::TALVO& verse) { add(record, verse); });
}

// The keys are hashes, spread evenly: a radix sort in place (an American flag sort), byte by
// byte from the key's top, each pass over a part small enough to stay in the caches sooner
// than a comparison sort's; parts of a few keys are sorted by comparison.
void VerseKeys::sort() { sort_by_byte(keys_.begin(), keys_.end(), 56); }

// All keys of a part agree in the bytes above `shift`. More than 64 equal keys run out of bytes,
// and `shift` falls to -8; the comparison then orders them by record.
void VerseKeys::sort_by_byte(std::vector<Keyed>::iterator first, std::vector<Keyed>::iterator last, int shift) {
  constexpr std::ptrdiff_t kFewKeys = 64;
  if (last - first <= kFewKeys || shift < 0) {
    std::sort(first, last, [](const Keyed& a, const Keyed& b) {
      return std::tie(a.high, a.low, a.record) < std::tie(b.high, b.low, b.record);
    });
    return;
  }
  const auto byte = [shift](const Keyed& k) { return static_cast<std::size_t>((k.key() >> shift) & 255); };
  std::array<std::ptrdiff_t, 257> start{};
  // Counting one place up turns the sums into starts: three keys of byte 0 and two of byte 1 give
  // starts 0, 3 and 5.
  for (auto k = first; k != last; ++k) ++start[byte(*k) + 1];
  for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
  std::array<std::ptrdiff_t, 256> next{};
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < start[b + 1]) {
      Keyed& here = first[next[b]];
      const std::size_t to = byte(here);
      if (to == b) {
        ++next[b];
      } else {
        // The swap puts one key in its final part, but next[b] stays, as the key that came back
        // must be looked at too.
        std::swap(here, first[next[to]++]);
      }
    }
  }
  for (std::size_t b = 0; b < 256; ++b) sort_by_byte(first + start[b], first + start[b + 1], shift - 8);
}

}  // namespace quiz
