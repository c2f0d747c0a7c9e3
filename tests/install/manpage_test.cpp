// SPDX-License-Identifier: MIT
// The manual pages as the build makes them: they lint clean, man renders them, they have
// every section a user looks for, and talvedit's page names every key of the editor's key
// table, read from the editor's own code.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/install/command_output.h"

namespace {

const std::string kManDir = TALV_MAN_DIR;

// Runs `command` with its standard error joined to its standard output.
installtest::Output capture_all(const std::string& command) { return installtest::capture(command + " 2>&1"); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// The keys the editor's command switch handles, as their names in the code (CTRL_B, PGUP).
std::vector<std::string> editor_command_keys() {
  const std::string source = read_file(TALV_EDITOR_SOURCE);
  const std::size_t begin = source.find("void run_command(");
  const std::size_t end = source.find("default:", begin);
  std::vector<std::string> keys;
  if (begin == std::string::npos || end == std::string::npos) return keys;
  const std::string body = source.substr(begin, end - begin);
  const std::regex label(R"(case key::(\w+):)");
  for (std::sregex_iterator it(body.begin(), body.end(), label), stop; it != stop; ++it) keys.push_back((*it)[1]);
  return keys;
}

// A key's name in the code as the manual writes it: CTRL_LEFT is Ctrl-Left, PGDN is PgDn.
std::string as_written(const std::string& code_name) {
  static const std::map<std::string, std::string> words = {
      {"CTRL", "Ctrl"},   {"ALT", "Alt"},    {"SHIFT", "Shift"}, {"BS", "Backspace"}, {"ESC", "Esc"},
      {"ENTER", "Enter"}, {"TAB", "Tab"},    {"PGUP", "PgUp"},   {"PGDN", "PgDn"},    {"INS", "Ins"},
      {"DEL", "Del"},     {"HOME", "Home"},  {"END", "End"},     {"UP", "Up"},        {"DOWN", "Down"},
      {"LEFT", "Left"},   {"RIGHT", "Right"}};
  std::string written;
  std::size_t start = 0;
  while (start <= code_name.size()) {
    const std::size_t underscore = code_name.find('_', start);
    const std::string word = code_name.substr(start, underscore - start);
    const auto known = words.find(word);
    const bool function_key = word.size() >= 2 && word[0] == 'F' && std::isdigit(static_cast<unsigned char>(word[1]));
    const bool letter = word.size() == 1;
    if (known == words.end() && !function_key && !letter) return "";
    if (!written.empty()) written += '-';
    written += known != words.end() ? known->second : word;
    if (underscore == std::string::npos) break;
    start = underscore + 1;
  }
  return written;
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
  const std::vector<std::string> keys = editor_command_keys();
  ASSERT_GE(keys.size(), 30u) << "the editor's command switch was not found in " << TALV_EDITOR_SOURCE;
  const std::string page = plain_source(read_file(kManDir + "/talvedit.6"));
  for (const std::string& key : keys) {
    const std::string name = as_written(key);
    ASSERT_FALSE(name.empty()) << "no written name for the key " << key;
    EXPECT_TRUE(names_key(page, name)) << "talvedit.6 does not name " << name << " (" << key << ")";
  }
  for (const char* other : {"F1", "F12", "Scroll Lock"}) EXPECT_TRUE(names_key(page, other)) << other;
}

TEST(ManualPages, KeyNamesAreReadAsWritten) {
  EXPECT_EQ(as_written("CTRL_LEFT"), "Ctrl-Left");
  EXPECT_EQ(as_written("SHIFT_TAB"), "Shift-Tab");
  EXPECT_EQ(as_written("F10"), "F10");
  EXPECT_EQ(as_written("ALT_D"), "Alt-D");
  EXPECT_EQ(as_written("BS"), "Backspace");
  EXPECT_EQ(as_written("SOMETHING_NEW"), "");
  EXPECT_TRUE(names_key("keys F1, F10 and Ctrl-End", "F1"));
  EXPECT_FALSE(names_key("keys F10 and Ctrl-End", "F1"));
  EXPECT_FALSE(names_key("keys F10 and Ctrl-End", "End"));
}

}  // namespace
