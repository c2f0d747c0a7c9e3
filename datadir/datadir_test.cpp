// SPDX-License-Identifier: MIT
// Where the data files are found: the current directory, the installed data directory,
// the data directory beside the program (for this test, the build's own).

#include "datadir/datadir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/harness/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks the lookup order by running each test from a scratch directory, where a test writes the
// help file itself when it needs a local copy. The current directory belongs to the whole process,
// so the fixture saves it before the change and restores it afterwards.
class DatadirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratchtest::make_dir("datadir");
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Step out first, so that the process does not stand in a directory being removed.
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

  fs::path dir_;
  fs::path previous_;
};

TEST_F(DatadirTest, TheInstalledDirectoryComesFirstThenTheOneBesideTheProgram) {
  EXPECT_EQ(datadir::installed(), TALV_INSTALLED_DATA_DIR);
  // Two entries appear only while the paths differ; directories() leaves out a second one equal to
  // the first.
  EXPECT_EQ(datadir::directories(), (std::vector<std::string>{TALV_INSTALLED_DATA_DIR, TALV_BUILD_DATA_DIR}));
}

TEST_F(DatadirTest, TheCurrentDirectoryWins) {
  std::ofstream(dir_ / "talvhelp.hlp") << "<end>\n";
  EXPECT_EQ(datadir::find("talvhelp.hlp"), "talvhelp.hlp");
}

TEST_F(DatadirTest, ElseTheFirstDataDirectoryHoldingTheFile) {
  const std::string installed = std::string(TALV_INSTALLED_DATA_DIR) + "/talvhelp.hlp";
  // An installed copy on the test machine is found before the build's, so the expected path
  // depends on it.
  const std::string expected = fs::exists(installed) ? installed : std::string(TALV_BUILD_DATA_DIR) + "/talvhelp.hlp";
  EXPECT_EQ(datadir::find("talvhelp.hlp"), expected);
  EXPECT_EQ(datadir::find_in_directories("talvhelp.hlp"), expected);
  std::ofstream(dir_ / "talvhelp.hlp") << "<end>\n";
  EXPECT_EQ(datadir::find_in_directories("talvhelp.hlp"), expected) << "the current directory is not among them";
}

TEST_F(DatadirTest, ANameNoDirectoryHoldsStaysAsItIs) {
  EXPECT_EQ(datadir::find("no-such-file.hlp"), "no-such-file.hlp");
  EXPECT_EQ(datadir::find_in_directories("no-such-file.hlp"), "");
}

}  // namespace
