// SPDX-License-Identifier: MIT
#include "tests/harness/scratch_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace scratchtest {
namespace {

// The directories this test program made, removed as it ends.
class MadeDirs {
 public:
  ~MadeDirs() {
    // A forked child that exits runs this destructor on its own copy of the list; its pid differs
    // from the stored one, so the directories stay for the parent.
    if (::getpid() != owner_) return;
    if (!::testing::UnitTest::GetInstance()->Passed()) return;
    for (const std::string& dir : dirs_) {
      std::error_code ignored;
      // Without owner access on the top directory, remove_all could not list or empty it. The
      // error_code overloads keep a failed removal from throwing out of a destructor.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
      std::filesystem::remove_all(dir, ignored);
    }
  }
  void add(const std::string& dir) { dirs_.push_back(dir); }

 private:
  pid_t owner_ = ::getpid();
  std::vector<std::string> dirs_;
};

MadeDirs& made_dirs() {
  static MadeDirs dirs;
  return dirs;
}

}  // namespace

std::string temporary_base() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

std::string make_dir(const std::string& tag) {
  std::string pattern = temporary_base() + "/talv-" + tag + "-XXXXXX";
  // mkdtemp writes the name it chose over the six X's in place, so from here on the pattern is the
  // real path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  ::chmod(pattern.c_str(), 0755);
  made_dirs().add(pattern);
  return pattern;
}

}  // namespace scratchtest
