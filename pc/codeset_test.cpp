// SPDX-License-Identifier: MIT
// The locale's codeset and conversions through it.

#include "pc/codeset.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets LC_ALL for one test and puts the environment back afterwards.
class LocaleEnvironment {
 public:
  explicit LocaleEnvironment(const char* value) {
    // A variable that was not set leaves saved_ empty, which the destructor tells apart from one
    // set to an empty string.
    if (const char* was = std::getenv("LC_ALL")) saved_ = was;
    ::setenv("LC_ALL", value, 1);
  }
  ~LocaleEnvironment() {
    if (saved_) {
      ::setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
  }
  // A copy would restore the variable a second time, perhaps after another test had changed it.
  LocaleEnvironment(const LocaleEnvironment&) = delete;
  LocaleEnvironment& operator=(const LocaleEnvironment&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(LocaleCodeset, FollowsTheEnvironmentAndLeavesTheProgramsLocale) {
  struct Case {
    const char* lc_all;
    bool utf8;
    const char* codeset;  // null: only whether it is UTF-8 is checked
  } cases[] = {
      {"C", false, "ANSI_X3.4-1968"},
      {"POSIX", false, "ANSI_X3.4-1968"},
      {"C.UTF-8", true, nullptr},
      {"xx_YY.UTF-8", true, nullptr},  // not installed: the name's codeset
      {"xx_YY.ISO-8859-15@euro", false, "ISO-8859-15"},
      {"xx_YY", false, "ANSI_X3.4-1968"},  // not installed and no codeset in the name
  };
  // Held as a string of its own, since locale_codeset calls setlocale and may overwrite the
  // library's buffer.
  const std::string before = std::setlocale(LC_CTYPE, nullptr);
  for (const Case& c : cases) {
    // Lives for one turn of the loop, so LC_ALL is back to its old value before the next case sets
    // it.
    LocaleEnvironment locale(c.lc_all);
    const std::string codeset = pc::locale_codeset();
    EXPECT_EQ(pc::is_utf8(codeset), c.utf8) << c.lc_all << ": " << codeset;
    if (c.codeset != nullptr) {
      EXPECT_EQ(codeset, c.codeset) << c.lc_all;
    }
    EXPECT_EQ(std::setlocale(LC_CTYPE, nullptr), before) << c.lc_all;
  }
}

TEST(LocaleCodeset, UnicodeNames) {
  for (const char* name : {"UTF-8", "utf8", "utf-8", "UTF8"}) EXPECT_TRUE(pc::is_utf8(name)) << name;
  for (const char* name : {"ISO-8859-1", "ANSI_X3.4-1968", "UTF-16", "KOI8-R", ""}) {
    EXPECT_FALSE(pc::is_utf8(name)) << name;
  }
}

TEST(Codeset, ConvertsBothWays) {
  pc::Codeset latin1("ISO-8859-1");
  EXPECT_TRUE(latin1.single_byte());
  EXPECT_EQ(latin1.encode(U'\u00E9'), "\xE9");
  // The double-line corner does not exist in ISO-8859-1, and that gives an empty string, not a
  // substitute.
  EXPECT_EQ(latin1.encode(U'\u2554'), "");
  std::optional<char32_t> c;
  // The 'z' is there to show that only the first character is consumed although more input
  // follows.
  EXPECT_EQ(latin1.decode("\xE9z", false, c), 1u);
  EXPECT_EQ(c, U'\u00E9');

  pc::Codeset japanese("EUC-JP");
  EXPECT_FALSE(japanese.single_byte());
  // 0xA4 begins a two-byte character in EUC-JP. The same byte is tried three ways: waiting for
  // more, settled as a lost byte, and completed by 0xA2.
  EXPECT_EQ(japanese.decode("\xA4", false, c), 0u) << "half a character waits for the rest";
  EXPECT_EQ(japanese.decode("\xA4", true, c), 1u);
  EXPECT_FALSE(c.has_value());
  EXPECT_EQ(japanese.decode("\xA4\xA2", false, c), 2u);
  EXPECT_EQ(c, U'\u3042');

  pc::Codeset unknown("NO-SUCH-CODESET");
  // With no usable descriptor a byte is still taken, so a caller that loops over its input moves
  // forward.
  EXPECT_EQ(unknown.decode("\xE9", false, c), 1u);
  EXPECT_FALSE(c.has_value());
  EXPECT_EQ(unknown.encode(U'\u00E9'), "");
}

}  // namespace
