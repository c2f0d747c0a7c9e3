// SPDX-License-Identifier: MIT
#include "fitting/parameter_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/files.h"
#include "tests/harness/flush_log.h"
#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using fitting::KeptFit;

// Each field differs from what an empty KeptFit holds, so one lost on the way to the file or back
// shows up. The parameters changed here must stay within their ranges, or the parser would refuse
// the fit.
KeptFit a_fit() {
  KeptFit fit;
  fit.parameters[2] = 6.123456789012345;  // a double that needs all its digits
  fit.parameters[8] = 2.3;
  fit.parameters[20] = 0.1 + 0.2;  // 0.30000000000000004
  fit.fitted = 1767571200;
  fit.reviews = 1234;
  fit.log_loss = 0.312345;
  fit.defaults_log_loss = 1.0 / 3;
  return fit;
}

// The doubles are compared exactly, not nearly: the file must give back the same bits' worth of
// value, and a text rounded to fewer digits would fail here.
void expect_same(const KeptFit& a, const KeptFit& b) {
  EXPECT_EQ(a.parameters, b.parameters);
  EXPECT_EQ(a.fitted, b.fitted);
  EXPECT_EQ(a.reviews, b.reviews);
  EXPECT_EQ(a.log_loss, b.log_loss);
  EXPECT_EQ(a.defaults_log_loss, b.defaults_log_loss);
}

// std::to_string writes six decimals, so this line holds rounded values, unlike the one
// parameter_file_text writes. It also builds lines with values out of range, since nothing here
// checks them.
std::string w_line(const fitting::Parameters<double>& w) {
  std::string line = "w";
  for (const double x : w) line += " " + std::to_string(x);
  return line + "\n";
}

// ---------------------------------------------------------------------------------------
// The text.

TEST(ParameterFileText, ReadsBackAsTheSameDoubles) {
  const KeptFit fit = a_fit();
  const std::string text = fitting::parameter_file_text(fit);
  EXPECT_TRUE(text.starts_with("talvorine parameters 1\nfitted 1767571200\nreviews 1234\n")) << text;
  std::string problem;
  const auto read = fitting::parse_parameter_file(text, problem);
  ASSERT_TRUE(read.has_value()) << problem;
  expect_same(*read, fit);
  // A value equal to its highest bound must be taken, so the range includes that end. The four
  // zeros fill the time, the count and the two losses.
  const auto bounds = fitting::parse_parameter_file(
      fitting::parameter_file_text({fitting::kHighestParameters, 0, 0, 0, 0}), problem);
  ASSERT_TRUE(bounds.has_value()) << "the bounds themselves are within: " << problem;
  EXPECT_EQ(bounds->parameters, fitting::kHighestParameters);
}

TEST(ParameterFileText, TakesWhatALaterVersionMayAddAndOnlyNeedsTheParameters) {
  const std::string w = w_line(practice::kDefaultParameters);
  // Dropping the last character of `w` takes off its line feed, and w.substr(2) starts at the
  // first number, so that a second blank can go before it. The line of two blanks gives no words
  // and is passed over like an empty one.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"only_the_parameters", "talvorine parameters 1\n" + w},
      {"unknown_lines_and_blanks", "talvorine parameters 1\nmethod lm 6\n\n  \n" + w + "note a b c\n"},
      {"no_last_line_feed", "talvorine parameters 1\n" + w.substr(0, w.size() - 1)},
      {"blanks_between_numbers", "talvorine parameters 1\nw  " + w.substr(2)},
  };
  for (const auto& c : cases) {
    std::string problem;
    const auto read = fitting::parse_parameter_file(c.text, problem);
    ASSERT_TRUE(read.has_value()) << c.name << ": " << problem;
    // Six decimals are off by at most 0.0000005, within the tolerance of 0.000001, so this
    // compares nearly where the round trip above compares exactly.
    for (std::size_t i = 0; i < practice::kParameterCount; ++i)
      EXPECT_NEAR(read->parameters[i], practice::kDefaultParameters[i], 1e-6) << c.name;
    // No case has a `reviews` line, so the count keeps its default of 0.
    EXPECT_EQ(read->reviews, 0u) << c.name;
  }
}

TEST(ParameterFileText, RefusesWhatCannotBeUsedAndSaysWhy) {
  const std::string heading = "talvorine parameters 1\n";
  const std::string w = w_line(practice::kDefaultParameters);
  // Each set has a single value out of range, one above and one below, so the message can name
  // only that one.
  fitting::Parameters<double> high = practice::kDefaultParameters;
  high[7] = 0.9;
  fitting::Parameters<double> low = practice::kDefaultParameters;
  low[20] = 0.05;
  // The `w` lines are cut from a good one. Cutting at the last blank leaves 20 numbers, and taking
  // off the line feed makes room for a 22nd. w.find(' ', 2) is the blank after the first number,
  // so "w nan" followed by the rest replaces w0 alone; from_chars reads nan as a number, and it is
  // the range check that refuses it.
  const struct {
    const char* name;
    std::string text;
    const char* problem;
  } cases[] = {
      {"empty", "", "is not a parameter file"},
      {"another_heading", "talvorine reviews 1\n" + w, "is not a parameter file"},
      {"a_newer_version", "talvorine parameters 2\n" + w, "is of another version"},
      {"no_parameters", heading + "fitted 1767571200\n", "holds no parameters"},
      {"twenty_parameters", heading + w.substr(0, w.rfind(' ')) + "\n", "has a damaged line \"w ...\""},
      {"twenty_two_parameters", heading + w.substr(0, w.size() - 1) + " 1\n", "has a damaged line \"w ...\""},
      {"not_a_number", heading + "w 0.2 x" + w.substr(w.find(' ', 2)), "has a damaged line \"w ...\""},
      {"a_damaged_count", heading + "reviews many\n" + w, "has a damaged line \"reviews ...\""},
      {"above_its_range", heading + w_line(high), "w7 is 0.9, out of its range 0.001 to 0.75"},
      {"below_its_range", heading + w_line(low), "w20 is 0.05, out of its range 0.1 to 0.8"},
      {"not_finite", heading + "w nan" + w.substr(w.find(' ', 2)), "w0 is nan, out of its range 0.001 to 100"},
  };
  for (const auto& c : cases) {
    std::string problem;
    EXPECT_FALSE(fitting::parse_parameter_file(c.text, problem).has_value()) << c.name;
    // The whole message is compared, so a case refused for another reason than the one meant fails
    // too.
    EXPECT_EQ(problem, c.problem) << c.name;
  }
}

// ---------------------------------------------------------------------------------------
// The file.

class ParameterFile : public testing::Test {
 protected:
  // Only the folder is made: each test starts with no file at path_.
  void SetUp() override {
    dir_ = scratchtest::make_dir("parameters");
    path_ = dir_ + "/tag.parameters";
  }
  std::string dir_;
  std::string path_;
};

TEST_F(ParameterFile, NoFileOrNoFolderIsNoFitAndNoProblem) {
  // A plain file where a folder should be makes the read fail with ENOTDIR, while the other two
  // paths give ENOENT; both must count as no fit. The temporary stream is closed at the end of the
  // statement, so the file is complete before it is used.
  std::ofstream(dir_ + "/a_file") << "not a folder\n";
  for (const std::string& path : {path_, dir_ + "/missing/tag.parameters", dir_ + "/a_file/tag.parameters"}) {
    const fitting::ReadFit read = fitting::read_parameter_file(path);
    EXPECT_FALSE(read.fit.has_value()) << path;
    EXPECT_EQ(read.problem, "") << path;
  }
}

TEST_F(ParameterFile, IsWrittenNewPrivateFlushedAndRenamedAndReadBack) {
  std::string problem;
  // The log is emptied so that it holds the events of this one write.
  flushlog::clear();
  ASSERT_TRUE(fitting::write_parameter_file(path_, a_fit(), problem)) << problem;
  // The order is what matters: the contents are flushed before the rename, so that the name never
  // leads to a half-written file after a crash, and the folder after it, so that the rename itself
  // lasts.
  const std::vector<flushlog::Event> expected = {flushlog::flush_of(path_), flushlog::renamed(),
                                                 flushlog::flush_of(dir_)};
  EXPECT_EQ(flushlog::events(), expected);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask leaves out the file type, which st_mode holds beside the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const fitting::ReadFit read = fitting::read_parameter_file(path_);
  ASSERT_TRUE(read.fit.has_value()) << read.problem;
  expect_same(*read.fit, a_fit());

  KeptFit again = a_fit();
  again.reviews = 5000;
  ASSERT_TRUE(fitting::write_parameter_file(path_, again, problem)) << problem;
  EXPECT_EQ(fitting::read_parameter_file(path_).fit->reviews, 5000u) << "a new fit replaces the old";
  // The second write went over an existing file, so a count of one shows both that it took the old
  // one's place and that nothing else stayed in the folder.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary left beside it";
}

// A file that cannot be used is told, with its path, and left as it is: reading never
// writes it.
TEST_F(ParameterFile, OneThatCannotBeUsedIsToldAndLeftAsItIs) {
  // The line is well formed and only w16 is too high, so the refusal comes from the range check,
  // after the whole text has been read.
  fitting::Parameters<double> high = practice::kDefaultParameters;
  high[16] = 7;
  const std::string text = "talvorine parameters 1\n" + w_line(high);
  std::ofstream(path_) << text;
  struct stat before {};
  ASSERT_EQ(::stat(path_.c_str(), &before), 0);
  const fitting::ReadFit read = fitting::read_parameter_file(path_);
  EXPECT_FALSE(read.fit.has_value());
  EXPECT_EQ(read.problem, "cannot use the fitted parameters " + path_ + " (w16 is 7, out of its range 1 to 6)");
  EXPECT_EQ(files::read_file(path_).value_or(""), text);
  struct stat after {};
  ASSERT_EQ(::stat(path_.c_str(), &after), 0);
  // The text alone would not show a rewrite with the same contents; the modification time,
  // compared to the nanosecond, does.
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A folder at the path fails with EISDIR, which is neither of the two errors taken as no file,
  // so it is told as "cannot read" rather than "cannot use". The file has to go first, as a folder
  // cannot be made over it.
  fs::remove(path_);
  fs::create_directory(path_);
  const fitting::ReadFit folder = fitting::read_parameter_file(path_);
  EXPECT_FALSE(folder.fit.has_value());
  EXPECT_EQ(folder.problem, "cannot read the fitted parameters " + path_ + " (Is a directory)");
}

// Another user's link where the file goes is never written through, and the file it
// points to is left as it is.
TEST_F(ParameterFile, IsNeverWrittenThroughAnotherUsersLink) {
  const std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "the victim's own\n";
  fs::create_symlink(victim, path_);
  // lchown changes the owner of the link itself, where chown would follow it and change the victim
  // file.
  if (::lchown(path_.c_str(), 4242, 4343) != 0) GTEST_SKIP() << "needs root to make another's link";
  std::string problem;
  EXPECT_FALSE(fitting::write_parameter_file(path_, a_fit(), problem));
  EXPECT_NE(problem.find("neither you nor root"), std::string::npos) << problem;
  EXPECT_EQ(files::read_file(victim).value_or(""), "the victim's own\n");
}

TEST_F(ParameterFile, IsRemovedAndALinkThereIsRemovedNotItsTarget) {
  std::string problem;
  // `path_` does not exist yet, so this takes the ENOENT branch, which reports success.
  EXPECT_TRUE(fitting::remove_parameter_file(path_, problem)) << "nothing there: nothing to remove";
  ASSERT_TRUE(fitting::write_parameter_file(path_, a_fit(), problem)) << problem;
  EXPECT_TRUE(fitting::remove_parameter_file(path_, problem)) << problem;
  EXPECT_FALSE(fs::exists(path_));
  const std::string target = dir_ + "/target";
  std::ofstream(target) << "kept\n";
  fs::create_symlink(target, path_);
  EXPECT_TRUE(fitting::remove_parameter_file(path_, problem)) << problem;
  // is_symlink looks at the link itself. fs::exists would follow it, and so could not tell a
  // removed link from one whose target is gone.
  EXPECT_FALSE(fs::is_symlink(path_));
  EXPECT_EQ(files::read_file(target).value_or(""), "kept\n");
}

// Another user's link on the way to the file's folder is never followed for its removal
// (root told to reset in a folder that a student's link leads to), while the user's own
// link is.
TEST_F(ParameterFile, IsNeverRemovedThroughAnotherUsersLink) {
  // Both links lead to the same folder and differ only in their owner, so the owner alone decides
  // between the refusal and the removal below.
  fs::create_directory(dir_ + "/state");
  const std::string kept = dir_ + "/state/tag.parameters";
  std::string problem;
  ASSERT_TRUE(fitting::write_parameter_file(kept, a_fit(), problem)) << problem;
  fs::create_symlink(dir_ + "/state", dir_ + "/planted");
  fs::create_symlink(dir_ + "/state", dir_ + "/mine");
  if (::lchown((dir_ + "/planted").c_str(), 4242, 4343) != 0) GTEST_SKIP() << "needs root to make another's link";
  // The refused removal has to come first: the one through `mine` deletes the file, after which
  // its survival could no longer be checked.
  EXPECT_FALSE(fitting::remove_parameter_file(dir_ + "/planted/tag.parameters", problem));
  EXPECT_NE(problem.find("the symbolic link " + dir_ + "/planted belongs to user"), std::string::npos) << problem;
  EXPECT_TRUE(fs::exists(kept)) << "the file the planted link leads to stays";
  EXPECT_TRUE(fitting::remove_parameter_file(dir_ + "/mine/tag.parameters", problem)) << problem;
  // The check goes by the real path, not through the link, so it shows that the file itself is
  // gone.
  EXPECT_FALSE(fs::exists(kept)) << "the user's own link is followed";
}

}  // namespace
