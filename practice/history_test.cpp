// SPDX-License-Identifier: MIT
#include "practice/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "files/files.h"
#include "practice/carry_over.h"
#include "tests/harness/flush_log.h"
#include "practice/test_verses.h"
#include "tests/harness/scratch_dir.h"

namespace {

using practice::Review;

using practicetest::read_file;
using practicetest::write_file;

// ---------------------------------------------------------------------------------------
// A review's line.

struct LineCase {
  // Becomes the last part of the test's name, so it must hold letters, digits and '_' only and
  // differ from the other cases' names.
  const char* name;
  Review review;
  // Held without its line feed: review_line() adds one, while parse_review() and read_review()
  // take the line without it.
  std::string line;
};

// googletest finds this by the argument's type and shows the case's name when a test fails, in
// place of a dump of the struct's bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ReviewLines : public testing::TestWithParam<LineCase> {};

TEST_P(ReviewLines, AreWrittenAndReadBackTheSame) {
  const LineCase& c = GetParam();
  // Both directions are compared with the same literal text, so a change of the format made alike
  // in writer and reader still fails here.
  EXPECT_EQ(practice::review_line(c.review), c.line + "\n");
  EXPECT_EQ(practice::parse_review(c.line), c.review);
  // The view's mode and fields are string_views, so the line read must outlive the view; here the
  // line belongs to the parameter.
  practice::ReviewView view{};
  ASSERT_TRUE(practice::read_review(c.line, view));
  // The view holds the fields escaped and field() unescapes the one asked for:
  // "a%20b%09100%25%0d%0a" must come back as "a b", a tab, "100%", a carriage return and a line
  // feed.
  for (const practice::Field& f : c.review.fields) EXPECT_EQ(view.field(f.name), f.value) << f.name;
  // A field that is missing gives nothing, which differs from a field with an empty value:
  // "empty=" above gives an empty string.
  EXPECT_EQ(view.field("nothing"), std::nullopt);
}

// The cases take in the lowest and highest key, time 0, all four grades, and a value with a blank,
// a tab, '%', a carriage return and a line feed, which are written %20, %09, %25, %0d and %0a, in
// lowercase digits. The comma in "3,7" stands as it is.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReviewLines,
    testing::Values(
        LineCase{"plain", {0x0123456789abcdefULL, 1767225600, 3, "choice", {}}, "0123456789abcdef 1767225600 3 choice"},
        LineCase{"forgot_at_the_epoch", {0, 0, 1, "type", {}}, "0000000000000000 0 1 type"},
        LineCase{"a_mode_of_its_own_with_fields",
                 {0xffffffffffffffffULL, 1767225600, 4, "recite", {{"hint", "2"}, {"weak", "3,7"}}},
                 "ffffffffffffffff 1767225600 4 recite hint=2 weak=3,7"},
        LineCase{"a_value_escaped",
                 {1, 2, 2, "type", {{"typed", "a b\t100%\r\n"}, {"empty", ""}}},
                 "0000000000000001 2 2 type typed=a%20b%09100%25%0d%0a empty="},
        LineCase{"carried", {7, 1700000000, 3, "carried", {{"box", "4"}}}, "0000000000000007 1700000000 3 carried box=4"}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ReviewLines, OtherLinesAreNoReviews) {
  const std::string key = "0123456789abcdef";
  // Nearly all of these are a good line with one thing wrong, so that a single check of the reader
  // decides it. The last is well formed but for its length: its value alone is kLongestReviewLine
  // bytes, and the key, time, grade and mode before it take it over the limit.
  const std::vector<std::string> lines = {
      "",
      "talvorine reviews 1",
      key.substr(1) + " 1767225600 3 choice",    // a key too short
      "0123456789ABCDEF 1767225600 3 choice",    // capitals
      key + "  1767225600 3 choice",             // two blanks
      key + " -1767225600 3 choice",             // a time before 1970
      key + " 17672256000000 3 choice",          // a time past any clock
      key + " 1767x25600 3 choice",              //
      key + " 1767225600 0 choice",              // grades 1 to 4
      key + " 1767225600 5 choice",              //
      key + " 1767225600 33 choice",             //
      key + " 1767225600 3",                     // no mode
      key + " 1767225600 3 Choice",              // a mode of lowercase letters
      key + " 1767225600 3 choice ",             // a blank and no field
      key + " 1767225600 3 choice hint",         // a field without a value
      key + " 1767225600 3 choice Hint=2",       // a name of lowercase letters, digits and _
      key + " 1767225600 3 choice =2",           //
      key + " 1767225600 3 choice hint=%2",      // an escape cut short
      key + " 1767225600 3 choice hint=%zz",     //
      key + " 1767225600 3 choice hint=a\tb",    // a tab unescaped
      key + " 1767225600 3 choice hint=2\r",     // a carriage return unescaped
      key + " 1767225600 3 choice w=" + std::string(practice::kLongestReviewLine, 'a'),
  };
  for (const std::string& line : lines) {
    // Cut to 80 bytes, since the last line would fill a failure's message with over 4000 letters.
    SCOPED_TRACE(line.substr(0, 80));
    practice::ReviewView view{};
    // The two readers must refuse the same lines: read_review() serves the fast passes,
    // parse_review() gives a review that owns its text.
    EXPECT_FALSE(practice::read_review(line, view));
    EXPECT_EQ(practice::parse_review(line), std::nullopt);
  }
}

// ---------------------------------------------------------------------------------------
// A folder of review files.

class ReviewFiles : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("reviews");
    // A fatal failure in SetUp keeps the test's body from running; with an empty dir_ the paths
    // made below would begin at the root of the file system.
    ASSERT_FALSE(dir_.empty());
  }
  // The reviews of the folder as read, and what was told.
  std::vector<Review> read_all(std::vector<std::string>* told = nullptr) {
    // A new ReviewFolder for each call, because the problems are collected by a folder's first
    // pass and the files may have changed since the last call.
    practice::ReviewFolder folder(dir_);
    std::vector<Review> reviews;
    // whole_review() makes strings of the view's pieces of text, so the reviews can be kept after
    // the callback returns.
    folder.read([&](const practice::ReviewView& view) { reviews.push_back(practice::whole_review(view)); });
    if (told != nullptr) *told = folder.problems();
    return reviews;
  }
  std::string dir_;
};

const Review kFirst{0x11, 1767225600, 3, "choice", {}};
// It has a field, so that comparing it also shows whether the fields came through the file.
const Review kSecond{0x22, 1767225700, 1, "type", {{"typed", "x"}}};
const std::string kHead = std::string(practice::kReviewsHeading) + "\n";

// Bad input: the good reviews are used, the file is left as it is, and one line says what
// was skipped.
TEST_F(ReviewFiles, WhatCannotBeUsedIsSkippedToldAndLeftAsItIs) {
  const std::string good = practice::review_line(kFirst) + practice::review_line(kSecond);
  // The text "garbage\n\x7f" "ELF" is two literals because a hexadecimal escape takes in all the
  // hexadecimal digits that follow, and 'E' is one. That case has two damaged lines, "garbage" and
  // the one after it. The line of 3 MiB counts as one damaged line however much longer than the
  // limit it is, and an unfinished last line is told of apart from the damaged ones.
  const struct {
    const char* name;
    std::string text;
    std::vector<Review> used;
    std::string told;  // after the file's path
  } cases[] = {
      {"whole", kHead + good, {kFirst, kSecond}, ""},
      {"without_its_heading", good, {kFirst, kSecond}, ""},
      {"cut_mid_line", kHead + good + "0000000000000033 17672", {kFirst, kSecond},
       "skipped an unfinished last line of the reviews PATH, which are left as they are"},
      {"garbage_lines", kHead + practice::review_line(kFirst) + "garbage\n\x7f" "ELF\x01\n" + practice::review_line(kSecond),
       {kFirst, kSecond}, "skipped 2 damaged lines of the reviews PATH, which are left as they are"},
      {"a_line_past_any_review", kHead + std::string(3 << 20, 'f') + "\n" + good, {kFirst, kSecond},
       "skipped 1 damaged line of the reviews PATH, which are left as they are"},
      {"damaged_and_cut", kHead + "x\n" + good + "y", {kFirst, kSecond},
       "skipped 1 damaged line and an unfinished last line of the reviews PATH, which are left as they are"},
      {"of_a_newer_version", "talvorine reviews 2\n" + good, {},
       "the reviews PATH are of a newer version of talvquiz; they are not used, and the file is left as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // One file at a time stands in the folder, removed at the end of the round, so the reviews and
    // the problems can only come from this case.
    const std::string path = dir_ + "/" + c.name + ".reviews";
    write_file(path, c.text);
    std::vector<std::string> told;
    EXPECT_EQ(read_all(&told), c.used);
    std::string expected = c.told;
    if (const std::size_t at = expected.find("PATH"); at != std::string::npos) expected.replace(at, 4, path);
    // An empty `told` means that nothing may be told, not that an empty line is told; a file
    // without its heading is such a case.
    EXPECT_EQ(told, expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    EXPECT_EQ(read_file(path), c.text) << "byte for byte";
    std::filesystem::remove(path);
  }
}

TEST_F(ReviewFiles, AFileThatCannotBeReadIsToldAndLeftAsItIs) {
  write_file(dir_ + "/a.reviews", kHead + practice::review_line(kFirst));
  const struct {
    const char* name;
    // 0 makes a directory, anything else a pipe.
    int make;
    // The error whose text the message must hold; strerror() puts it into words below, so the test
    // does not rest on one system's wording.
    int error;
  } cases[] = {{"directory", 0, EISDIR}, {"pipe", 1, EINVAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "/" + c.name + ".reviews";
    // Nobody writes to the pipe, so a reader that opened it in the plain blocking way would wait
    // here without end.
    ASSERT_EQ(c.make == 0 ? ::mkdir(path.c_str(), 0700) : ::mkfifo(path.c_str(), 0600), 0);
    std::vector<std::string> told;
    EXPECT_EQ(read_all(&told), std::vector<Review>{kFirst}) << "the other file's reviews are used";
    EXPECT_EQ(told, std::vector<std::string>{"cannot read the reviews " + path + " (" + std::strerror(c.error) +
                                             "); they are not used"});
    std::filesystem::remove(path);
  }
}

// Every file of the folder whose name ends in .reviews, and no other.
TEST_F(ReviewFiles, EveryMachinesFileIsRead) {
  write_file(dir_ + "/laptop-0000000000000001.reviews", kHead + practice::review_line(kFirst));
  write_file(dir_ + "/desk-00000000000000ff.reviews", kHead + practice::review_line(kSecond));
  write_file(dir_ + "/notes.txt", kHead + practice::review_line(kSecond));
  // The ending is right, but the name begins with a dot, and neither the counts nor the bytes
  // below include it.
  write_file(dir_ + "/.hidden.reviews", kHead + practice::review_line(kSecond));
  practice::ReviewFolder folder(dir_);
  // Two headings and two reviews, one of each from the laptop's and the desk's file; notes.txt and
  // the hidden file add nothing.
  const std::uintmax_t held = 2 * kHead.size() + practice::review_line(kFirst).size() + practice::review_line(kSecond).size();
  EXPECT_EQ(folder.bytes_held(), held) << "known before a pass";
  int read = 0;
  folder.read([&](const practice::ReviewView&) { ++read; });
  EXPECT_EQ(read, 2);
  folder.read([&](const practice::ReviewView&) { ++read; });
  EXPECT_EQ(read, 4) << "read again as often as asked";
  // Still the bytes of one pass after two: a second pass does not add to the size.
  EXPECT_EQ(folder.size(), held);
}

// A large file is read in stripes by several threads: the same reviews (in another order),
// the same lines told of and the same of each file found as by reading it whole.
TEST_F(ReviewFiles, ALargeFileReadInStripesGivesWhatItGivesReadWhole) {
  std::string large = kHead;
  // The product wraps at 64 bits, and since the multiplier is odd, different values of i give
  // different keys. The times repeat after 5000 reviews, and i % 4 + 1 keeps the grade from 1 to
  // 4.
  for (std::uint64_t i = 0; large.size() < (std::size_t{10} << 20); ++i) {
    large += practice::review_line({i * 0x9e3779b97f4a7c15ULL, 1767225600 + static_cast<std::int64_t>(i % 5000),
                                    static_cast<int>(i % 4) + 1, i % 3 == 0 ? "type" : "choice",
                                    i % 7 == 0 ? std::vector<practice::Field>{{"words", "a1b2"}} : std::vector<practice::Field>{}});
    // The first falls at i = 0, right after the first review, and the others lie far apart, so the
    // damaged lines counted in different stripes must be added up to match the whole reading.
    if (i % 50000 == 0) large += "garbage\n";
    // At 4 MiB this line is longer than a quarter of the file of about 10 MiB, so an even cut into
    // four parts must fall inside it. It still has to count as one damaged line.
    if (i == 120000) large += std::string(std::size_t{4} << 20, 'f') + "\n";
  }
  // The four files differ in what is found of them: this one has its heading, damaged lines and an
  // unfinished end; the next lacks the heading; the third is of another version, so none of its
  // reviews count; the last is small, with one damaged line.
  write_file(dir_ + "/large-0000000000000001.reviews", large + "0000000000000033 17672");
  write_file(dir_ + "/headless-0000000000000002.reviews", large.substr(kHead.size()));
  write_file(dir_ + "/newer-0000000000000003.reviews", "talvorine reviews 2\n" + large.substr(kHead.size()));
  write_file(dir_ + "/small-0000000000000004.reviews", kHead + practice::review_line(kFirst) + "garbage\n");
  // Takes the lines by value and sorts its own copy. The order among stripes is not fixed, so both
  // readings are sorted before they are compared.
  const auto lines_of = [](std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
  };
  practice::ReviewFolder whole(dir_);
  std::vector<std::string> expected;
  whole.read([&](const practice::ReviewView& view) { expected.push_back(practice::review_line(practice::whole_review(view))); });
  expected = lines_of(expected);
  // One problem for each file; the large file's damaged lines and unfinished end share a line.
  ASSERT_EQ(whole.problems().size(), 4u);
  for (const std::size_t parts : {2, 3, 4}) {
    SCOPED_TRACE(std::to_string(parts) + " parts");
    // A folder of its own for each number of parts, since read_in_parts() does the work of a first
    // pass.
    practice::ReviewFolder folder(dir_);
    // One list for each part, made before the threads start: `parts` threads call the lambda at
    // once, and each adds to its own list, so no lock is needed.
    std::vector<std::vector<std::string>> of_part(parts);
    folder.read_in_parts(parts, [&](std::size_t part, const practice::ReviewView& view) {
      // Returns from the lambda only, before the index is used; the reading goes on.
      ASSERT_LT(part, parts);
      of_part[part].push_back(practice::review_line(practice::whole_review(view)));
    });
    std::vector<std::string> read;
    for (const std::vector<std::string>& lines : of_part) read.insert(read.end(), lines.begin(), lines.end());
    // Compared inside EXPECT_TRUE so that a difference prints the two counts and not the whole
    // lists of lines.
    EXPECT_TRUE(lines_of(read) == expected) << read.size() << " reviews read, " << expected.size() << " whole";
    EXPECT_FALSE(of_part.back().empty()) << "the last stripe's reviews";
    EXPECT_EQ(folder.problems(), whole.problems());
    EXPECT_EQ(folder.size(), whole.size());
    for (const std::string& name : folder.names()) {
      SCOPED_TRACE(name);
      const practice::ReviewFolder::Found a = folder.found(name), b = whole.found(name);
      // Found has no operator== of its own, so its members are tied by hand; a member added to
      // Found goes unchecked until it is added to both lists.
      EXPECT_EQ(std::tie(a.newer, a.unreadable, a.unfinished, a.headed, a.any_line, a.clean, a.device, a.inode, a.read_to),
                std::tie(b.newer, b.unreadable, b.unfinished, b.headed, b.any_line, b.clean, b.device, b.inode, b.read_to));
    }
  }
}

TEST(ReviewFileName, IsTheHostAndTheId) {
  EXPECT_EQ(practice::review_file_name("laptop", 0xab), "laptop-00000000000000ab.reviews");
  // Three '_' end the name: one for '/', and two for the "ü", which is two bytes in UTF-8, as
  // bytes are replaced and not letters.
  EXPECT_EQ(practice::review_file_name("my host/ü", 1), "my_host___-0000000000000001.reviews");
  EXPECT_EQ(practice::review_file_name("", 1), "machine-0000000000000001.reviews");
  // The dots are kept but "machine" goes before them, since a name beginning with a dot would be
  // passed over when the folder is read, as .hidden.reviews is above.
  EXPECT_EQ(practice::review_file_name("..", 1), "machine..-0000000000000001.reviews");
}

TEST_F(ReviewFiles, TheMachinesIdIsMadeOnceAndKept) {
  std::string problem;
  const std::optional<std::uint64_t> id = practice::machine_id(dir_, problem);
  ASSERT_TRUE(id.has_value()) << problem;
  // The second call must find the id in the file; one made at random again would differ.
  EXPECT_EQ(practice::machine_id(dir_, problem), id);
  struct stat st {};
  ASSERT_EQ(::stat((dir_ + "/machine-id").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Whole and readable but no id, so a new one takes its place. The check below compares the file
  // with the id returned, not with the first one.
  write_file(dir_ + "/machine-id", "not an id\n");
  const std::optional<std::uint64_t> another = practice::machine_id(dir_, problem);
  ASSERT_TRUE(another.has_value());
  EXPECT_EQ(read_file(dir_ + "/machine-id"), practice::key_text(*another) + "\n") << "one that holds none is made anew";
  std::filesystem::remove(dir_ + "/machine-id");
  // A directory is there but cannot be read as a file. That is a problem to tell, unlike a missing
  // file or one without an id, where a new id is made.
  std::filesystem::create_directory(dir_ + "/machine-id");
  EXPECT_EQ(practice::machine_id(dir_, problem), std::nullopt);
  EXPECT_EQ(problem, "cannot read the machine's id " + dir_ + "/machine-id (" + std::strerror(EISDIR) + ")");
}

// ---------------------------------------------------------------------------------------
// This machine's file, appended to.

TEST_F(ReviewFiles, ANewFileGetsItsHeadingAndEachReviewIsFlushedAsItIsAdded) {
  using flushlog::flush_of;
  const std::string path = dir_ + "/m-0000000000000001.reviews";
  flushlog::clear();
  // An empty Found stands for a file the folder's reading did not see, so the log makes it.
  practice::ReviewLog log(path, {});
  ASSERT_TRUE(log.open()) << log.problem();
  // The file is flushed first, then its folder: without the second flush the new file's name could
  // be lost in a crash although its contents were on the disk.
  EXPECT_EQ(flushlog::events(), (std::vector<flushlog::Event>{flush_of(path), flush_of(dir_)}));
  for (const Review& r : {kFirst, kSecond}) {
    flushlog::clear();
    ASSERT_TRUE(log.append(r));
    // Only the file now, as its name in the folder was flushed when the log was opened.
    EXPECT_EQ(flushlog::events(), std::vector<flushlog::Event>{flush_of(path)});
  }
  EXPECT_EQ(read_file(path), kHead + practice::review_line(kFirst) + practice::review_line(kSecond));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ReviewFiles, AnUnfinishedLastLineIsEndedAndLeftAsItIs) {
  const std::string path = dir_ + "/m-0000000000000001.reviews";
  const std::string before = kHead + practice::review_line(kFirst) + "0000000000000033 176";
  write_file(path, before);
  std::vector<std::string> told;
  read_all(&told);
  practice::ReviewFolder folder(dir_);
  // found() reports what the first pass saw, so a pass must come before it even when the reviews
  // themselves are not wanted.
  folder.read([](const practice::ReviewView&) {});
  practice::ReviewLog log(path, folder.found("m-0000000000000001.reviews"));
  ASSERT_TRUE(log.append(kSecond));
  // The line feed turns the piece into a whole line that is no review. Without it the new review
  // would run on from "176" and be lost with it.
  EXPECT_EQ(read_file(path), before + "\n" + practice::review_line(kSecond));
  EXPECT_EQ(read_all(), (std::vector<Review>{kFirst, kSecond}));
}

// A file of no whole line: a heading cut short is finished; a piece of another version's
// heading is that version's file being written, and is not written; any other piece ends
// with a line feed as an unfinished line does.
TEST_F(ReviewFiles, AFirstLineCutShortIsFinishedOrLeftAlone) {
  const std::string path = dir_ + "/m-0000000000000001.reviews";
  const std::string review = practice::review_line(kFirst);
  // The first two are beginnings of this version's heading, and the rest of it is written.
  // "talvorine reviews 1a" goes on past the heading's text, so it counts as another version's.
  // "0123" is no beginning of a heading: it gets a line feed, and no heading is put in after it.
  const struct {
    std::string before;
    std::string after;  // empty: not written
  } cases[] = {
      {"talvorine rev", kHead + review},
      {"talvorine reviews 1", kHead + review},
      {"talvorine reviews 1a", ""},
      {"talvorine reviews 2", ""},
      {"0123", "0123\n" + review},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    write_file(path, c.before);
    practice::ReviewFolder folder(dir_);
    folder.read([](const practice::ReviewView&) {});
    practice::ReviewLog log(path, folder.found("m-0000000000000001.reviews"));
    // A log that may not write refuses the review, and the file must then hold just the bytes it
    // had before.
    EXPECT_EQ(log.append(kFirst), !c.after.empty()) << log.problem();
    EXPECT_EQ(read_file(path), c.after.empty() ? c.before : c.after);
    if (!c.after.empty()) {
      EXPECT_EQ(read_all(), std::vector<Review>{kFirst});
    }
  }
}

TEST_F(ReviewFiles, AReviewThatCannotBeFlushedIsCutOffAndTheLogTakesNoMore) {
  const std::string path = dir_ + "/m-0000000000000001.reviews";
  practice::ReviewLog log(path, {});
  ASSERT_TRUE(log.append(kFirst));
  {
    // Flushes fail with EIO while this object lives; the braces end it before the checks below.
    const flushlog::FailedFlushes failing(EIO);
    EXPECT_FALSE(log.append(kSecond));
  }
  EXPECT_EQ(log.problem(), "cannot save the reviews " + path + " (" + std::strerror(EIO) +
                               "); this run's practice is not saved");
  // Flushes work again by now, but the log stays closed to reviews after one failure.
  EXPECT_FALSE(log.append(kSecond));
  // The second review is gone from the file, so a review reported as not saved does not turn up in
  // a later reading.
  EXPECT_EQ(read_file(path), kHead + practice::review_line(kFirst));
}

TEST_F(ReviewFiles, AFileOfANewerVersionIsNeverWritten) {
  const std::string path = dir_ + "/m-0000000000000001.reviews";
  // A whole first line this time, where the test of cut first lines has only a piece without its
  // line feed.
  write_file(path, "talvorine reviews 2\n");
  practice::ReviewFolder folder(dir_);
  folder.read([](const practice::ReviewView&) {});
  practice::ReviewLog log(path, folder.found("m-0000000000000001.reviews"));
  EXPECT_FALSE(log.open());
  EXPECT_FALSE(log.append(kFirst));
  EXPECT_EQ(read_file(path), "talvorine reviews 2\n");
}

// A link planted where the file goes, by another user or by this one: never followed.
TEST_F(ReviewFiles, ALinkWhereTheFileGoesIsNotFollowed) {
  const std::string path = dir_ + "/m-0000000000000001.reviews";
  const std::string target = dir_ + "/victim";
  write_file(target, "the victim's file\n");
  std::filesystem::create_symlink(target, path);
  // Found says that no file is there, as when the link appears after the folder was read, so the
  // refusal must come from opening the path itself.
  practice::ReviewLog log(path, {});
  EXPECT_FALSE(log.open());
  // ELOOP is what open() gives with O_NOFOLLOW when the last part of the path is a symbolic link.
  EXPECT_EQ(log.problem(), "cannot save the reviews " + path + " (" + std::strerror(ELOOP) +
                               "); this run's practice is not saved");
  EXPECT_EQ(read_file(target), "the victim's file\n");
}

// ---------------------------------------------------------------------------------------
// The state of old, carried over.

std::string old_line(std::uint64_t key, int box, long last) {
  // The form shared by the old state and its journal: the key, the box, and the run in which the
  // verse was last asked.
  return practice::key_text(key) + " " + std::to_string(box) + " " + std::to_string(last) + "\n";
}

TEST_F(ReviewFiles, AnOldStateAndItsJournalBecomeCarriedReviews) {
  const std::string state = practice::old_state_path(dir_, "/v/TALVO.TXT");
  EXPECT_EQ(state, dir_ + "/" + practice::path_tag("/v/TALVO.TXT") + ".practice");
  // The keys rise from line to line and no verse was last asked after run 9, the run named in the
  // head; a state that breaks either rule is refused in the next test.
  write_file(state, "talvorine practice 1\nverses /v/TALVO.TXT\nrun 9\n" + old_line(0x10, 1, 5) + old_line(0x20, 4, 9) +
                        old_line(0x30, 2, 8));
  // Answers given after the state was written: 0x30 moves from box 2 to box 3, 0x40 is new, and
  // the last line breaks off before its line feed.
  write_file(state + ".journal", old_line(0x30, 3, 10) + old_line(0x40, 1, 10) + "0000000000000050 2");
  const auto at = [](std::int64_t seconds) {
    // The file clock's epoch is not set by the standard, so seconds since 1970 are converted
    // through the system clock.
    return std::filesystem::file_time_type::clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  };
  std::filesystem::last_write_time(state, at(1700000000));
  // A day after the state (86400 seconds), so the time of a carried review shows which of the two
  // files it came from.
  std::filesystem::last_write_time(state + ".journal", at(1700086400));
  const practice::CarriedOver carried = practice::carry_over(state, "/v/TALVO.TXT");
  EXPECT_EQ(carried.problem, "");
  // A review's time is that of the file its answer stood in, not the run's number, which is
  // dropped. Box 1 gives grade 1, and boxes 3 and 4 here give grade 3. Verse 0x30 comes once, in
  // the journal's box, and the list runs in the order of the keys.
  EXPECT_EQ(carried.reviews, (std::vector<Review>{
                                 {0x10, 1700000000, 1, "carried", {{"box", "1"}}},
                                 {0x20, 1700000000, 3, "carried", {{"box", "4"}}},
                                 {0x30, 1700086400, 3, "carried", {{"box", "3"}}},  // the journal's answer
                                 {0x40, 1700086400, 1, "carried", {{"box", "1"}}},
                             }))
      << "the journal's torn last line is no answer";
  // Both files are named, since both gave answers.
  EXPECT_EQ(carried.files, (std::vector<std::string>{state, state + ".journal"}));
}

TEST_F(ReviewFiles, AnOldStateThatCannotBeReadIsNotCarriedOver) {
  const std::string state = practice::old_state_path(dir_, "/v/TALVO.TXT");
  const std::string head = "talvorine practice 1\nverses /v/TALVO.TXT\nrun 9\n";
  // All but the last are faults of the state: no heading, the verses of another file, a verse
  // asked in run 10 when the state ends at run 9, key 2 before key 1, and a line cut inside its
  // key. In the last the state is good, but a whole journal line that is no answer spoils both;
  // the torn line in the test above did not.
  const struct {
    const char* name;
    std::string state;
    std::string journal;
  } cases[] = {
      {"garbage", "\x7f" "ELF garbage\n", ""},
      {"another_verse_file", "talvorine practice 1\nverses /w/TALVO.TXT\nrun 9\n" + old_line(1, 2, 3), ""},
      {"asked_after_the_run", head + old_line(1, 2, 10), ""},
      {"out_of_order", head + old_line(2, 2, 3) + old_line(1, 2, 3), ""},
      {"cut_short", head + old_line(1, 2, 3).substr(0, 10), ""},
      {"a_damaged_journal", head + old_line(1, 2, 3), "not an answer\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(state, c.state);
    // Takes away the journal an earlier round may have left; remove() does not fail when there is
    // none.
    std::filesystem::remove(state + ".journal");
    if (!c.journal.empty()) write_file(state + ".journal", c.journal);
    const practice::CarriedOver carried = practice::carry_over(state, "/v/TALVO.TXT");
    // Nothing is carried over in part: good lines before the damage give no reviews either, and no
    // file is listed.
    EXPECT_TRUE(carried.reviews.empty());
    EXPECT_TRUE(carried.files.empty());
    EXPECT_NE(carried.problem.find(" is damaged; it is not carried over, and left as it is"), std::string::npos)
        << carried.problem;
  }
  std::filesystem::remove(state);
  std::filesystem::remove(state + ".journal");
  // With no old state there is no problem to tell, so an empty result with an empty problem must
  // be read as nothing to do.
  const practice::CarriedOver none = practice::carry_over(state, "/v/TALVO.TXT");
  EXPECT_TRUE(none.reviews.empty() && none.files.empty() && none.problem.empty()) << "no old state, nothing to carry";
}

}  // namespace
