// SPDX-License-Identifier: MIT
#include "practice/cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "practice/session.h"
#include "practice/test_verses.h"
#include "tests/harness/scratch_dir.h"

namespace {

// Tests the cache at two levels. The first fixture writes small or large caches with CacheWriter,
// then reads them back, asks for them under other conditions or damages them byte by byte. The
// second runs whole practice sessions over one scratch directory, with the cache and without it,
// and expects the same verses and figures from both. Its steps build on each other, as each saving
// run leaves history and a cache for the next.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMorning = 1799143200;  // Tuesday 5 January 2027, 10:00 UTC


using practicetest::read_file;
using practicetest::write_file;
using practicetest::verse;

// ---------------------------------------------------------------------------------------
// The cache file.

class CacheFile : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("cache");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/c.cache";
    // The file mark and the zone are made-up numbers: the reader compares them with those in the
    // heading and does not look at a real verse file.
    of_ = {{1, 2, 3, 4, 5}, practice::text_tag("choice"), practice::parameters_tag(practice::kDefaultParameters), 77};
    for (int i = 0; i < 5; ++i) keys_.add(i, verse(i));
    keys_.sort();
  }
  void write(const std::vector<practice::CachedVerse>& verses, const std::vector<practice::CachedRecall>& recalls) {
    practice::CacheWriter writer(path_, of_, {{"m-1.reviews", 9, 8, 700, 6}}, keys_);
    for (const auto& v : verses) writer.add(v);
    for (const auto& r : recalls) writer.add(r);
    writer.finish();
  }
  std::string dir_, path_;
  practice::CacheOf of_;
  // The mode here cannot ask a verse whose seventh character is '3', which among these five is
  // record 3. That gives the bitmap one marked record to carry.
  practice::VerseKeys keys_{[](const verses::TALVO& r) { return r.text[0][6] != '3'; }};
};

// The keys rise, as the reader promises its verses in the order of the keys. They need not be keys
// of the verse file, since the cache does not compare the two parts.
const std::vector<practice::CachedVerse> kVerses = {{3, {2.5, 4.0}, kMorning - kDay, kMorning, 3, 1},
                                                    {9, {0.2, 7.0}, kMorning, kMorning, 1, 0}};
const std::vector<practice::CachedRecall> kRecalls = {{3, kMorning, 1}};

TEST_F(CacheFile, ReadsBackWhatWasWritten) {
  write(kVerses, kRecalls);
  practice::CacheReader reader(path_, of_);
  ASSERT_TRUE(reader.open());
  EXPECT_TRUE(reader.keys_match());
  ASSERT_EQ(reader.covered().size(), 1u);
  EXPECT_EQ(reader.covered()[0].name, "m-1.reviews");
  EXPECT_EQ(reader.covered()[0].covered, 700u);
  // Made without the fixture's condition, so that what it says of record 3 below can come only
  // from the bitmap in the file.
  practice::VerseKeys keys;
  ASSERT_TRUE(reader.read_keys(keys));
  ASSERT_EQ(keys.size(), keys_.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys.key(i), keys_.key(i));
    EXPECT_EQ(keys.record(i), keys_.record(i));
    EXPECT_EQ(keys.askable(keys.record(i)), keys.record(i) != 3) << "the verse the mode cannot ask, kept";
  }
  // The recalls are there before any verse is read, as the constructor fetches them ahead of their
  // turn.
  ASSERT_EQ(reader.recalls().size(), 1u);
  EXPECT_EQ(reader.recalls()[0].time, kMorning);
  practice::CachedVerse v;
  for (const practice::CachedVerse& expected : kVerses) {
    ASSERT_TRUE(reader.next_verse(v));
    EXPECT_EQ(v.key, expected.key);
    EXPECT_DOUBLE_EQ(v.memory.stability, expected.memory.stability);
    EXPECT_DOUBLE_EQ(v.memory.difficulty, expected.memory.difficulty);
    EXPECT_EQ(v.first_time, expected.first_time);
    EXPECT_EQ(v.last_time, expected.last_time);
    EXPECT_EQ(v.last_grade, expected.last_grade);
    EXPECT_EQ(v.likeness, expected.likeness);
  }
  // The end of the verses has to be reached before whole() can be true.
  EXPECT_FALSE(reader.next_verse(v));
  EXPECT_TRUE(reader.whole());
}

// A cache larger than the writer's buffer (written out a buffer at a time) and than the
// reader's: every verse and recall back as written, and whole.
TEST_F(CacheFile, ALargeCacheReadsBackWhole) {
  std::vector<practice::CachedVerse> verses;
  std::vector<practice::CachedRecall> recalls;
  // 70000 verses of 42 bytes make 2940000 bytes, more than two buffers of 1048576, and a buffer's
  // end falls inside a verse. Every third verse adds a recall, 23334 in all.
  for (std::uint64_t k = 0; k < 70000; ++k) {
    verses.push_back({k * 977, {0.5 + static_cast<double>(k), 1.0 + static_cast<double>(k % 9)},
                      kMorning - static_cast<std::int64_t>(k), kMorning, static_cast<std::uint8_t>(1 + k % 4),
                      static_cast<std::uint8_t>(k % 2)});
    if (k % 3 == 0) recalls.push_back({k * 977, kMorning - static_cast<std::int64_t>(k), static_cast<std::uint8_t>(k % 2)});
  }
  write(verses, recalls);
  practice::CacheReader reader(path_, of_);
  ASSERT_TRUE(reader.open());
  practice::VerseKeys keys;
  ASSERT_TRUE(reader.read_keys(keys));
  ASSERT_EQ(reader.recalls().size(), recalls.size());
  for (std::size_t i = 0; i < recalls.size(); ++i) {
    EXPECT_EQ(reader.recalls()[i].key, recalls[i].key);
    EXPECT_EQ(reader.recalls()[i].time, recalls[i].time);
  }
  practice::CachedVerse v;
  std::size_t read = 0;
  for (; reader.next_verse(v); ++read) {
    // Stops before the index below leaves the vector, should the reader give more verses than were
    // written.
    ASSERT_LT(read, verses.size());
    const practice::CachedVerse& expected = verses[read];
    ASSERT_EQ(v.key, expected.key) << read;
    // Exact equality holds even for a double, because its bytes are copied and not converted.
    ASSERT_EQ(v.memory.stability, expected.memory.stability) << read;
    ASSERT_EQ(v.first_time, expected.first_time) << read;
    ASSERT_EQ(v.last_grade, expected.last_grade) << read;
    ASSERT_EQ(v.likeness, expected.likeness) << read;
  }
  EXPECT_EQ(read, verses.size());
  EXPECT_TRUE(reader.whole());
}

// The sum of a stream is the same whatever pieces its bytes come in, and tells any byte changed.
TEST(StreamSum, IsTheSameWhateverPiecesTheBytesComeIn) {
  std::string bytes;
  // The pattern repeats after 251 bytes, out of step with words of 8 and groups of 32, so
  // neighbouring words differ. The 3000 bytes make 93 groups and three single words.
  for (int i = 0; i < 3000; ++i) bytes += static_cast<char>(i * 37 % 251);
  practice::StreamSum whole;
  whole.add(bytes.data(), bytes.size());
  // Sizes below, at and just past a word and a group. Pieces of 33 leave one byte pending after
  // the first call; the second completes that word with 7 bytes, mixes three words to get back to
  // lane 0 and leaves 2 bytes.
  for (const std::size_t piece : {1u, 3u, 7u, 8u, 13u, 31u, 32u, 33u, 100u, 1000u}) {
    practice::StreamSum pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece)
      pieces.add(bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(pieces.value(), whole.value()) << piece;
  }
  // Both ends of the first word, the start of the second, the end of the first group, a byte in
  // the middle and the last one.
  for (const std::size_t at : {0u, 7u, 8u, 31u, 1500u, 2999u}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    practice::StreamSum other;
    other.add(changed.data(), changed.size());
    EXPECT_NE(other.value(), whole.value()) << at;
  }
  practice::StreamSum shorter;
  // One byte less leaves 374 words and 7 pending bytes, so this compares an unfinished word with a
  // finished one.
  shorter.add(bytes.data(), bytes.size() - 1);
  EXPECT_NE(shorter.value(), whole.value());
}

// A cache is of its verse file, mode, parameters and time zone: another verse file or mode
// keeps its history part, other parameters or another zone nothing.
TEST_F(CacheFile, IsTakenOnlyForWhatItIsOf) {
  write(kVerses, kRecalls);
  practice::CacheOf changed = of_;
  // A single field of the mark is enough to lose the keys, while the cache still opens for its
  // history.
  changed.verses.changed_ns = 6;
  EXPECT_FALSE(practice::CacheReader(path_, changed).keys_match());
  EXPECT_TRUE(practice::CacheReader(path_, changed).open());
  changed = of_;
  changed.mode = practice::text_tag("lines");
  EXPECT_FALSE(practice::CacheReader(path_, changed).keys_match());
  changed = of_;
  practice::Parameters<double> w = practice::kDefaultParameters;
  w[3] += 1;
  changed.parameters = practice::parameters_tag(w);
  EXPECT_FALSE(practice::CacheReader(path_, changed).open());
  changed = of_;
  changed.zone = 78;
  EXPECT_FALSE(practice::CacheReader(path_, changed).open());
}

// A cache cut short or with any byte changed is told: never taken as whole.
TEST_F(CacheFile, ACacheDamagedIsNeverWhole) {
  write(kVerses, kRecalls);
  const std::string bytes = read_file(path_);
  // Reads a cache as a run would and tells whether it held. A file that does not open counts as
  // not whole, so it does not matter which check catches the damage.
  const auto whole = [&](const std::string& text) {
    write_file(path_, text);
    practice::CacheReader reader(path_, of_);
    if (!reader.open()) return false;
    practice::VerseKeys keys;
    // The result is left aside: damage to the verse file's mark makes the keys not match, and
    // next_verse() then skips them, so that the reading still gets to the sum.
    reader.read_keys(keys);
    practice::CachedVerse v;
    while (reader.next_verse(v)) {
    }
    return reader.whole();
  };
  // The undamaged bytes first; without this, a helper that always said false would pass everything
  // below.
  EXPECT_TRUE(whole(bytes));
  // Steps of 7 come to every place within an 8-byte word in turn, and through each part of the
  // file.
  for (std::size_t at = 0; at < bytes.size(); at += 7) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
    EXPECT_FALSE(whole(damaged)) << "byte " << at;
  }
  // 0 and 10 bytes are too few for the 24-byte trailer. In the other two the last 24 bytes no
  // longer begin at the counts; the same goes for the added byte below.
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, bytes.size() / 2, bytes.size() - 1})
    EXPECT_FALSE(whole(bytes.substr(0, size))) << size << " bytes";
  EXPECT_FALSE(whole(bytes + "x"));
}

// ---------------------------------------------------------------------------------------
// A run with the cache gives what a run without it gives.

class CachedRuns : public testing::Test {
 protected:
  // A fixed zone keeps the bounds of a day, and the zone's tag in the cache, the same on every
  // machine.
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    root_ = scratchtest::make_dir("cached-runs");
    verse_file_ = root_ + "/TALVO.TXT";
    for (int i = 0; i < 30; ++i) verses_.push_back(verse(i));
    write_verses();
  }
  void write_verses() {
    std::string bytes;
    for (const auto& v : verses_) bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    write_file(verse_file_, bytes);
  }
  practice::Place place() const { return {root_ + "/state", root_ + "/local", {root_ + "/state"}}; }
  practice::Settings settings() const {
    practice::Settings s;
    s.new_per_day = 12;
    s.ahead = true;
    return s;
  }
  // The defaulted comparison takes in every field, so one check covers the verses picked and all
  // the figures.
  struct Seen {
    std::vector<int> asked;
    long verses, learned, due, new_today, reviewed_today, recalled, asked_measured;
    bool operator==(const Seen&) const = default;
  };
  // A run at `now`, through the cache (the keys from keys_of) or without it; answering
  // `answers` of the verses asked, every third one wrong.
  Seen run(std::int64_t now, bool cached, int answers = 0, bool save = true) {
    // The clock stands still at `now`, so both runs of a comparison see the same moment however
    // long they take.
    practice::Session session(place(), verse_file_, settings(), [now] { return now; }, save);
    std::FILE* file = std::fopen(verse_file_.c_str(), "rb");
    practice::VerseKeys keys;
    if (cached) {
      keys = session.keys_of(file, {}, "choice");
    } else {
      keys.add_file(file);
      keys.sort();
    }
    std::fclose(file);
    const auto record_of = [this](int k) { return std::optional(verses_.at(static_cast<std::size_t>(k))); };
    Seen seen{session.pick(keys, 15, 3, record_of), 0, 0, 0, 0, 0, 0, 0};
    // Twelve answers give grade 1 at places 2, 5, 8 and 11 and grade 3 at the other eight. Fewer
    // are given when fewer verses were asked.
    for (int i = 0; i < answers && i < static_cast<int>(seen.asked.size()); ++i)
      session.answer(verses_[static_cast<std::size_t>(seen.asked[static_cast<std::size_t>(i)])], i % 3 == 2 ? 1 : 3,
                     "choice");
    const practice::Figures& f = session.figures();
    seen.verses = f.verses;
    seen.learned = f.learned;
    seen.due = f.due;
    seen.new_today = f.new_today;
    seen.reviewed_today = f.reviewed_today;
    seen.recalled = f.recalled;
    seen.asked_measured = f.asked;
    // The message is put together only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(session.problems().empty()) << session.problems().front();
    session.finish();
    return seen;
  }
  // Run with the cache and without it (neither saving) at `now`: the same. `read_again`:
  // the run with it found it did not hold, read the whole history and wrote it anew; else
  // it read on from it and left it as it was.
  void expect_the_same(std::int64_t now, bool read_again, const char* what) {
    SCOPED_TRACE(what);
    // The bytes from before both runs are the measure of whether the cache was written anew.
    // Neither run saves, so the second sees the same history as the first.
    const std::string before = read_file(cache());
    const Seen without = run(now, false, 0, false);
    const Seen with = run(now, true, 0, false);
    EXPECT_EQ(with, without);
    // Keeps two empty picks from passing as equal.
    EXPECT_FALSE(with.asked.empty());
    EXPECT_EQ(read_file(cache()) != before, read_again);
  }
  // Gives the first one found, in no fixed order, so it relies on the runs leaving a single cache
  // here. Empty when there is none.
  std::string cache() const {
    for (const auto& e : std::filesystem::directory_iterator(root_ + "/local"))
      if (e.path().string().ends_with(".cache")) return e.path().string();
    return "";
  }
  std::string root_, verse_file_;
  std::vector<verses::TALVO> verses_;
};

TEST_F(CachedRuns, GiveWhatTheWholeHistoryGives) {
  run(kMorning, true, 12);
  ASSERT_FALSE(cache().empty()) << "written by a run over the whole file";
  // The same moment is run twice: the first comparison has the cache written anew, the second
  // shows that the new one holds and is left alone.
  expect_the_same(kMorning + 3 * kDay, true, "this machine's file, made after the cache, taken in");
  expect_the_same(kMorning + 3 * kDay, false, "the answers after the cache read on from it");
  // These answers are saved after the cache was written, yet the next comparison expects it
  // untouched: the run reads the new reviews on top of it.
  run(kMorning + 3 * kDay, true, 10);
  expect_the_same(kMorning + 9 * kDay, false, "and again");
  run(kMorning + 9 * kDay, true, 15);
  expect_the_same(kMorning + 30 * kDay, false, "a month later, the recalls measured");

  // Another machine's file, older than the cache's reviews: the whole history is read again.
  const std::string other = root_ + "/state/other-00000000000000ab.reviews";
  practice::ReviewLog log(other, {});
  // Both reviews lie one and two days after the first run, before the answers already saved at
  // three and nine days. They cannot simply be added after what the cache holds.
  log.append({practice::verse_key(verses_[4]), kMorning + kDay, 1, "choice", {}});
  log.append({practice::verse_key(verses_[20]), kMorning + 2 * kDay, 3, "choice", {}});
  expect_the_same(kMorning + 30 * kDay, true, "another machine's reviews, older than the cache's");
  expect_the_same(kMorning + 30 * kDay, false, "the cache holds them now");

  // A damaged cache, and one whose verse file changed.
  std::string bytes = read_file(cache());
  // One bit in the middle changes and the length stays the same, so the size alone would not give
  // it away.
  bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 1);
  write_file(cache(), bytes);
  expect_the_same(kMorning + 31 * kDay, true, "a damaged cache");
  // Verse 7 gets a new text in its old place and another verse is added at the end, so both the
  // contents and the number of records change.
  verses_[7] = verse(7, "under the hills where the grey wind goes");
  verses_.push_back(verse(40));
  write_verses();
  expect_the_same(kMorning + 32 * kDay, true, "the verse file changed, a verse edited");
}

}  // namespace
