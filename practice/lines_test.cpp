// SPDX-License-Identifier: MIT
#include "practice/lines.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "practice/test_verses.h"
#include "tests/harness/scratch_dir.h"

namespace {

// What a reading gave: each line, or "<too long>" for one passed over; and whether a last
// piece was left unfinished. A line longer than `longest` is passed over or given whole as
// the buffer happens to hold it, so both are written alike.
struct Read {
  std::vector<std::string> lines;
  bool unfinished = false;
  bool operator==(const Read&) const = default;
};

void add_all(practice::Lines& lines, std::size_t longest, Read& read) {
  std::string_view line;
  for (practice::Lines::Got got; (got = lines.next(line)) != practice::Lines::Got::end;)
    read.lines.push_back(got == practice::Lines::Got::too_long || line.size() > longest ? "<too long>" : std::string(line));
  read.unfinished = read.unfinished || lines.unfinished();
}

Read whole(int fd, std::size_t longest) {
  Read read;
  ::lseek(fd, 0, SEEK_SET);
  practice::Lines lines(fd, longest);
  add_all(lines, longest, read);
  return read;
}

// The stretches [0, cuts[0]), [cuts[0], cuts[1]), ... and the last to the end, one after
// the other.
Read in_stretches(int fd, std::size_t longest, const std::vector<std::uint64_t>& cuts) {
  Read read;
  std::uint64_t from = 0;
  for (std::size_t s = 0; s <= cuts.size(); ++s) {
    const std::uint64_t to = s < cuts.size() ? cuts[s] : UINT64_MAX;
    practice::Lines lines(fd, longest, from, to);
    add_all(lines, longest, read);
    from = to;
  }
  return read;
}

class LinesInStretches : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("lines");
    ASSERT_FALSE(dir_.empty());
  }
  // The file holding `text`, opened for reading.
  int file_of(const std::string& text) {
    const std::string path = dir_ + "/file";
    practicetest::write_file(path, text);
    return ::open(path.c_str(), O_RDONLY);
  }
  std::string dir_;
};

// Read in stretches cut anywhere, a file's lines are those it has read whole: each line
// once, by the stretch it begins in, however far it runs past its end.
TEST_F(LinesInStretches, EveryCutGivesEachLineOnce) {
  constexpr std::size_t kLongest = 4;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"lines", "a\nbb\nccc\n"},
      {"an unfinished last piece", "a\nbb\ncc"},
      {"empty lines", "\n\n\nx\n\n"},
      {"lines too long among others", "abcdefgh\nab\nabcdefghijk\n\nabc\n"},
      {"a last line too long and unfinished", "ab\nabcdefghij"},
      {"one line feed", "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = file_of(c.text);
    ASSERT_GE(fd, 0);
    const Read expected = whole(fd, kLongest);
    EXPECT_EQ(in_stretches(fd, kLongest, {}), expected) << "one stretch";
    const std::uint64_t size = c.text.size();
    for (std::uint64_t p = 0; p <= size + 1; ++p) {
      for (std::uint64_t q = p; q <= size + 1; ++q) {
        SCOPED_TRACE("cut at " + std::to_string(p) + " and " + std::to_string(q));
        EXPECT_EQ(in_stretches(fd, kLongest, {p, q}), expected);
      }
    }
    ::close(fd);
  }
}

// A file larger than the buffer: lines that cross the reads' chunks, and one too long that
// spans whole stretches.
TEST_F(LinesInStretches, LinesAcrossTheReadsAndStretchesInsideOneLine) {
  constexpr std::size_t kLongest = 100;
  std::string text;
  for (int i = 0; text.size() < (3u << 20); ++i) text += std::string(static_cast<std::size_t>(i % 90), 'a' + i % 26) + "\n";
  const std::uint64_t long_line = text.size();
  text += std::string(std::size_t{5} << 20, 'z') + "\n";
  for (int i = 0; i < 1000; ++i) text += "line " + std::to_string(i) + "\n";
  text += "unfinished";
  const int fd = file_of(text);
  ASSERT_GE(fd, 0);
  const Read expected = whole(fd, kLongest);
  ASSERT_TRUE(expected.unfinished);
  const std::uint64_t chunk = std::uint64_t{1} << 18;  // what a read asks for
  const std::vector<std::vector<std::uint64_t>> cuts = {
      {chunk - 1, chunk, chunk + 1},
      {chunk, 2 * chunk, 3 * chunk, 4 * chunk, 5 * chunk},
      {text.size() / 4, text.size() / 2, text.size() * 3 / 4},
      {long_line, long_line + 1, long_line + chunk, long_line + 3 * chunk},
      {long_line - 1, text.size() - 5},
      {text.size()},
  };
  for (const std::vector<std::uint64_t>& at : cuts) {
    SCOPED_TRACE("first cut at " + std::to_string(at.front()));
    EXPECT_EQ(in_stretches(fd, kLongest, at), expected);
  }
  ::close(fd);
}

}  // namespace
