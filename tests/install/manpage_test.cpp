// SPDX-License-Identifier: MIT
// The manual pages as the build makes them: they lint clean, man renders them, they have
// every section a user looks for, and talvedit's page names every key of the editor's
// command table, by a name that is the key's own, and the keys of the decoder's tables that
// the programs take; talvquiz's page names the keys of the review's table.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "editor/commands.h"
#include "files/files.h"
#include "console/console.h"
#include "pc/keydecode.h"
#include "quiz/screen.h"
#include "records/records.h"
#include "tests/install/command_output.h"
#include "window/twindow.h"

namespace {

const std::string kManDir = TALV_MAN_DIR;

// Runs `command` with its standard error joined to its standard output.
installtest::Output capture_all(const std::string& command) { return installtest::capture(command + " 2>&1"); }

std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

const std::vector<std::string> kPages = {"talvquiz.6", "talvedit.6", "talvconv.1"};

TEST(ManualPages, LintClean) {
  for (const std::string& page : kPages) {
    const std::string path = kManDir + "/" + page;
    const installtest::Output mandoc = capture_all("mandoc -Tlint " + path);
    EXPECT_EQ(mandoc.out, "") << page;
    EXPECT_EQ(mandoc.status, 0) << page;
    const installtest::Output groff = capture_all("groff -man -ww -z " + path);
    EXPECT_EQ(groff.out, "") << page;
    EXPECT_EQ(groff.status, 0) << page;
  }
}

TEST(ManualPages, ManRendersThem) {
  for (const std::string& page : kPages) {
    const installtest::Output man = capture_all("MANWIDTH=80 MAN_KEEP_FORMATTING= man -l " + kManDir + "/" + page);
    EXPECT_EQ(man.status, 0) << page;
    const std::string name = page.substr(0, page.find('.'));
    EXPECT_NE(man.out.find("NAME\n       " + name + " - "), std::string::npos) << page << ":\n" << man.out;
    EXPECT_NE(man.out.find("talvorine " TALV_VERSION), std::string::npos) << page;
    EXPECT_EQ(man.out.find('@'), man.out.find("@ ")) << page << ": a placeholder left unfilled";
  }
}

// The section headings of a page's source.
std::vector<std::string> sections(const std::string& source) {
  std::vector<std::string> found;
  const std::regex heading(R"(^\.SH (.*)$)", std::regex::multiline);
  for (std::sregex_iterator it(source.begin(), source.end(), heading), end; it != end; ++it) {
    std::string title = (*it)[1];
    if (title.size() >= 2 && title.front() == '"') title = title.substr(1, title.size() - 2);
    found.push_back(title);
  }
  return found;
}

TEST(ManualPages, HaveEverySection) {
  const std::vector<std::string> programs = {"NAME",  "SYNOPSIS",    "DESCRIPTION", "OPTIONS",  "KEYS",
                                             "FILES", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES", "SEE ALSO"};
  EXPECT_EQ(sections(read_file(kManDir + "/talvquiz.6")), programs);
  EXPECT_EQ(sections(read_file(kManDir + "/talvedit.6")), programs);
  EXPECT_EQ(sections(read_file(kManDir + "/talvconv.1")),
            (std::vector<std::string>{"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "FILES", "ENVIRONMENT",
                                      "EXIT STATUS", "EXAMPLES", "SEE ALSO"}));
}

// The text of section `title` of a page's source, up to the next section.
std::string section_text(const std::string& source, const std::string& title) {
  const std::size_t begin = source.find("\n.SH " + title + "\n");
  if (begin == std::string::npos) return "";
  return source.substr(begin, source.find("\n.SH ", begin + 1) - begin);
}

// Every status each program can end with has its entry: 0 done, 1 a file or a write that
// failed (--help to a full device among them), 2 a wrong command line (and for the two
// screen programs no usable terminal), 130 Ctrl-C, as the shell sees an interrupted
// program.
TEST(ManualPages, ExitStatusNamesEveryStatus) {
  for (const std::string& page : kPages) {
    const std::string statuses = section_text(read_file(kManDir + "/" + page), "EXIT STATUS");
    ASSERT_FALSE(statuses.empty()) << page;
    for (const char* status : {"0", "1", "2", "130"})
      EXPECT_NE(statuses.find("\n.TP\n.B " + std::string(status) + "\n"), std::string::npos)
          << page << ": status " << status;
    EXPECT_NE(statuses.find("128 plus"), std::string::npos) << page << ": the other signals";
  }
}

// The name the editor's command table gives the key `code`, or "" for a key that is no
// command.
std::string table_name(int code) {
  for (const editor::Command& command : editor::commands())
    if (command.key == code) return command.name;
  return "";
}

// The key code get_char gives for the key that `name`, as the manual writes it, stands for
// ("F7", "Ctrl-Left", "Ctrl-B", "Alt-D", "Shift-Tab"), from the PC keyboard's own scan codes;
// -1 for a name that is no key.
int code_named(const std::string& name) {
  namespace scan = pc::scan;
  static const std::map<std::string, pc::Keystroke> keys = {
      {"Esc", pc::kEscKey},
      {"Backspace", {8, scan::kBackspace}},
      {"Tab", {9, scan::kTab}},
      {"Enter", {13, scan::kEnter}},
      {"Shift-Tab", {0, scan::kTab}},
      {"Home", {0, scan::kHome}},
      {"Up", {0, scan::kUp}},
      {"PgUp", {0, scan::kPgUp}},
      {"Left", {0, scan::kLeft}},
      {"Right", {0, scan::kRight}},
      {"End", {0, scan::kEnd}},
      {"Down", {0, scan::kDown}},
      {"PgDn", {0, scan::kPgDn}},
      {"Ins", {0, scan::kIns}},
      {"Del", {0, scan::kDel}},
      {"Ctrl-Left", {0, scan::kCtrlLeft}},
      {"Ctrl-Right", {0, scan::kCtrlRight}},
      {"Ctrl-End", {0, scan::kCtrlEnd}},
      {"Ctrl-Home", {0, scan::kCtrlHome}},
  };
  if (const auto known = keys.find(name); known != keys.end()) return key::code_of(known->second);
  std::smatch part;
  if (std::regex_match(name, part, std::regex("F([1-9]|10)"))) {
    return key::code_of({0, static_cast<std::uint8_t>(scan::kF1 + std::stoi(part[1]) - 1)});
  }
  if (std::regex_match(name, part, std::regex("(Ctrl|Alt)-([A-Z])"))) {
    const char letter = part[2].str()[0];
    const auto character = static_cast<std::uint8_t>(part[1] == "Ctrl" ? letter - 'A' + 1 : 0);
    return key::code_of({character, scan::of_character(static_cast<char>(letter - 'A' + 'a'))});
  }
  return -1;
}

// Whether `text` holds `name` as a key of its own: not inside a longer name ("End" in
// "Ctrl-End", "F1" in "F10").
bool names_key(const std::string& text, const std::string& name) {
  const auto part_of_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const bool starts = at == 0 || !part_of_name(text[at - 1]);
    const bool ends = at + name.size() == text.size() || !part_of_name(text[at + name.size()]);
    if (starts && ends) return true;
  }
  return false;
}

// The page's text with the roff escapes that can stand inside a key's name taken out.
std::string plain_source(std::string source) {
  source = std::regex_replace(source, std::regex(R"(\\f[BIRP])"), "");
  return std::regex_replace(source, std::regex(R"(\\-)"), "-");
}

TEST(ManualPages, TalveditNamesEveryKeyOfTheEditorsTable) {
  const auto commands = editor::commands();
  ASSERT_GE(commands.size(), 30u) << "the editor's command table is short";
  const std::string page = plain_source(read_file(kManDir + "/talvedit.6"));
  for (const editor::Command& command : commands) {
    const std::string name = command.name;
    ASSERT_FALSE(name.empty()) << "no written name for the key " << command.key;
    EXPECT_EQ(code_named(name), command.key) << "the table names the key " << command.key << " " << name;
    EXPECT_TRUE(names_key(page, name)) << "talvedit.6 does not name " << name << " (" << command.key << ")";
  }
  for (const char* other : {"F1", "F12", "Scroll Lock"}) EXPECT_TRUE(names_key(page, other)) << other;
}

// The keys the terminal sends as ESC [ number ~ (the decoder's tables, pc/keydecode.h):
// talvedit's page names each that a program takes by the table's name for it, and names
// none of those that no program takes: F11, which the PC's keyboard services never gave,
// and Shift with F1 to F10.
TEST(ManualPages, TalveditNamesTheTakenKeysOfTheDecodersTables) {
  const std::string page = plain_source(read_file(kManDir + "/talvedit.6"));
  using Kind = pc::TildeKey::Kind;
  using Table = std::span<const pc::TildeKey>;
  for (const Table table : {Table(pc::kTildeKeys), Table(pc::kLinuxConsoleTildeKeys)}) {
    for (const pc::TildeKey& key : table) {
      const bool taken = key.kind != Kind::shifted_function && !(key.kind == Kind::function && key.key == 11);
      EXPECT_EQ(names_key(page, key.name), taken) << "talvedit.6 and " << key.name << " (ESC [ " << key.number << " ~)";
    }
  }
}

// The keys of talvquiz's page's review of the missed questions, each with what its entry
// says it does: the next missed question, the one before, or the end of the review.
std::map<std::string, quiz::screen::ReviewMove> review_keys_of(const std::string& page) {
  using quiz::screen::ReviewMove;
  std::map<std::string, ReviewMove> keys;
  const std::size_t start = page.find("In the review of the missed questions:");
  if (start == std::string::npos) return keys;
  const std::regex entry(R"(\.TP\n\.BR? ([^\n]*)\n([^\n]*))");
  const std::string review = page.substr(start, page.find("\n.SH ", start) - start);
  for (std::sregex_iterator it(review.begin(), review.end(), entry), end; it != end; ++it) {
    const std::string does = (*it)[2];
    const ReviewMove move = does.starts_with("the next") ? ReviewMove::next
                            : does.starts_with("the one before") ? ReviewMove::back
                            : does.starts_with("end the review") ? ReviewMove::end
                                                                 : ReviewMove::none;
    const std::string names = std::regex_replace((*it)[1].str(), std::regex(R"( *" *, *" *)"), "\n");
    std::size_t at = 0;
    while (at <= names.size()) {
      const std::size_t stop = std::min(names.find('\n', at), names.size());
      keys[names.substr(at, stop - at)] = move;
      at = stop + 1;
    }
  }
  return keys;
}

// The review's key table and talvquiz's page name the same keys, each doing the same: a key
// the table takes and the page leaves out, or one the page tells of and the table does not
// take, or the two at odds on what it does, fails.
TEST(ManualPages, TalvquizNamesEveryKeyOfTheReviewsTable) {
  const std::map<std::string, quiz::screen::ReviewMove> page =
      review_keys_of(plain_source(read_file(kManDir + "/talvquiz.6")));
  ASSERT_FALSE(page.empty()) << "talvquiz.6 has no review keys";
  std::map<std::string, quiz::screen::ReviewMove> table;
  for (const quiz::screen::ReviewKey& key : quiz::screen::review_keys()) {
    const auto [at, first] = table.emplace(key.name, key.move);
    EXPECT_TRUE(first || at->second == key.move) << key.name << " does two things";
    EXPECT_EQ(quiz::screen::review_move(key.key), key.move) << key.name;
  }
  EXPECT_EQ(table, page);
}

// The keys the entries of a section of a page name (".TP", then ".B" or ".BR" with the
// names between '", "'), from the heading `from` to the next heading.
std::set<std::string> entry_keys(const std::string& page, const std::string& from) {
  std::set<std::string> keys;
  const std::size_t start = page.find(from);
  if (start == std::string::npos) return keys;
  const std::size_t stop = std::min(page.find("\n.SS ", start + 1), page.find("\n.SH ", start + 1));
  const std::string section = page.substr(start, stop - start);
  const std::regex entry(R"(\.TP\n\.BR? ([^\n]*))");
  for (std::sregex_iterator it(section.begin(), section.end(), entry), end; it != end; ++it) {
    const std::string names = std::regex_replace((*it)[1].str(), std::regex(R"( *" *, *" *)"), "\n");
    for (std::size_t at = 0; at <= names.size();) {
      const std::size_t next = std::min(names.find('\n', at), names.size());
      keys.insert(names.substr(at, next - at));
      at = next + 1;
    }
  }
  return keys;
}

// The record browser's key table and talvedit's page name the same keys, each key under the
// name that is its own: a key the table takes and the page leaves out, or one the page
// tells of and the table does not take, fails.
TEST(ManualPages, TalveditNamesEveryKeyOfTheBrowsersTable) {
  std::set<std::string> table;
  for (const records::BrowserKey& key : records::browser_keys()) {
    EXPECT_TRUE(table.insert(key.name).second) << key.name << " twice";
    const bool letter = std::strlen(key.name) == 1;
    const int named = letter ? key.name[0] : console::kScanKey + key::keystroke_of(code_named(key.name)).scan;
    EXPECT_EQ(key.key, named) << "the table names the key " << key.key << " " << key.name;
  }
  EXPECT_EQ(table, entry_keys(plain_source(read_file(kManDir + "/talvedit.6")), ".SS The record browser"));
}

TEST(ManualPages, KeyNamesAreReadAsWritten) {
  EXPECT_EQ(table_name(key::CTRL_LEFT), "Ctrl-Left");
  EXPECT_EQ(table_name(key::SHIFT_TAB), "Shift-Tab");
  EXPECT_EQ(table_name(key::F10), "F10");
  EXPECT_EQ(table_name(key::ALT_D), "Alt-D");
  EXPECT_EQ(table_name(key::BS), "Backspace");
  EXPECT_EQ(table_name(key::F1), "") << "F1 is help, no command of the editor";
  EXPECT_TRUE(names_key("keys F1, F10 and Ctrl-End", "F1"));
  EXPECT_FALSE(names_key("keys F10 and Ctrl-End", "F1"));
  EXPECT_FALSE(names_key("keys F10 and Ctrl-End", "End"));
}

}  // namespace
