// SPDX-License-Identifier: MIT
// The programs under TERM=vt100, vt220, ansi, xterm and linux: every sequence they send is
// one the terminal's description has (checked in the bytes script(1) keeps against what
// infocmp lists), and a terminal that ignores what it does not know shows the screen the
// pane shows.

#include <gtest/gtest.h>
#include <vterm.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"
#include "tests/install/command_output.h"

namespace {

// A terminfo string as infocmp writes it, as bytes: \E, ^X, \n, \r, \b, \s, \, \^, \\ and
// octal escapes; padding ($<...>) left out.
std::string unescaped(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '$' && i + 1 < s.size() && s[i + 1] == '<') {
      i = s.find('>', i);
      continue;
    }
    if (c == '^' && i + 1 < s.size()) {
      out.push_back(static_cast<char>(s[++i] == '?' ? 127 : s[i] & 0x1F));
      continue;
    }
    if (c != '\\' || i + 1 == s.size()) {
      out.push_back(c);
      continue;
    }
    const char e = s[++i];
    if (e >= '0' && e <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++k, ++i) v = v * 8 + (s[i] - '0');
      --i;
      out.push_back(static_cast<char>(v == 0 ? 0x80 : v));
      continue;
    }
    switch (e) {
      case 'E':
      case 'e': out.push_back('\x1b'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 'b': out.push_back('\b'); break;
      case 't': out.push_back('\t'); break;
      case 's': out.push_back(' '); break;
      default: out.push_back(e); break;
    }
  }
  return out;
}

// What the description of `term` allows: its strings without parameters, as they stand; its
// strings with parameters, as patterns (a count may be left out, as ECMA-48 allows); and the
// SGR parameters its attribute and colour strings use.
struct Description {
  std::set<std::string> literal;
  std::vector<std::regex> patterns;
  std::set<int> sgr;

  explicit Description(const std::string& term) {
    const std::string listed = installtest::capture("infocmp -1 -x " + term + " 2>/dev/null").out;
    std::size_t at = 0;
    while ((at = listed.find('\n', at)) != std::string::npos) {
      const std::size_t start = ++at;
      const std::size_t end = listed.find('\n', start);
      std::string line = listed.substr(start, end == std::string::npos ? std::string::npos : end - start);
      while (!line.empty() && (line[0] == ' ' || line[0] == '\t')) line.erase(0, 1);
      if (!line.empty() && line.back() == ',') line.pop_back();
      const std::size_t equals = line.find('=');
      if (equals == std::string::npos) continue;
      add(line.substr(0, equals), unescaped(line.substr(equals + 1)));
    }
  }

  void add(const std::string& name, const std::string& value) {
    static const std::set<std::string> attribute_names = {"sgr0", "sgr",  "bold", "blink", "rev",  "smul",
                                                          "rmul", "smso", "rmso", "dim",   "invis"};
    if (attribute_names.count(name) != 0) {
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] >= '0' && value[i] <= '9' && (i == 0 || value[i - 1] == '[' || value[i - 1] == ';'))
          sgr.insert(std::stoi(value.substr(i)));
      }
      if (value.find("\x1b[m") != std::string::npos) sgr.insert(0);
    }
    if (name == "setaf" && value.find("3%p1%d") != std::string::npos) {
      for (int c = 30; c <= 37; ++c) sgr.insert(c);
      if (value.find("9%p1%{8}%-%d") != std::string::npos)
        for (int c = 90; c <= 97; ++c) sgr.insert(c);
    }
    if (name == "setab" && value.find("4%p1%d") != std::string::npos)
      for (int c = 40; c <= 47; ++c) sgr.insert(c);
    if (value.find('%') == std::string::npos) {
      literal.insert(value);
      return;
    }
    if (value.find("%?") != std::string::npos) return;  // conditional strings: the SGR set above
    std::string pattern;
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (value.compare(i, 2, "%i") == 0) {
        ++i;
      } else if (value.compare(i, 4, "%p1%") == 0 || value.compare(i, 4, "%p2%") == 0) {
        i += 4;  // %pN%d
        pattern += "[0-9]*";
      } else if (std::string("[](){}.*+?^$|\\").find(value[i]) != std::string::npos) {
        pattern += std::string("\\") + value[i];
      } else {
        pattern.push_back(value[i]);
      }
    }
    patterns.emplace_back(pattern);
  }

  // Whether the description has the escape sequence `seq`.
  bool has(const std::string& seq) const {
    if (seq.size() > 2 && seq[1] == '[' && seq.back() == 'm' && seq[2] != '?') {
      std::string params = seq.substr(2, seq.size() - 3);
      if (params.empty()) return sgr.count(0) != 0;
      for (std::size_t at = 0; at <= params.size();) {
        const std::size_t end = std::min(params.find(';', at), params.size());
        const std::string p = params.substr(at, end - at);
        if (sgr.count(p.empty() ? 0 : std::stoi(p)) == 0) return false;
        at = end + 1;
      }
      return true;
    }
    for (const std::string& l : literal)
      if (l.find(seq) != std::string::npos) return true;
    for (const std::regex& r : patterns) {
      std::smatch m;
      if (std::regex_search(seq, m, r) && m.position(0) == 0 && static_cast<std::size_t>(m.length(0)) == seq.size())
        return true;
    }
    return false;
  }
};

// The escape sequence that starts at `bytes[i]` (an ESC): a CSI one whole, else ESC with the
// bytes up to its final.
std::string sequence_at(const std::string& bytes, std::size_t i) {
  std::size_t end = i + 1;
  if (end < bytes.size() && bytes[end] == '[') {
    ++end;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
  } else {
    while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] <= 0x2F) ++end;
  }
  return bytes.substr(i, end + 1 - i);
}

// The escape sequences in `bytes`.
std::vector<std::string> escape_sequences(const std::string& bytes) {
  std::vector<std::string> found;
  for (std::size_t i = bytes.find('\x1b'); i != std::string::npos; i = bytes.find('\x1b', i + 1))
    found.push_back(sequence_at(bytes, i));
  return found;
}

// A terminal of 80 x 25 that knows only what `description` has: the sequences it lacks are
// ignored (taken in whole, doing nothing), the rest acted on. Its rows as text, each glyph
// beyond ASCII as '#', since line-drawing glyphs differ from one emulator to the next.
std::vector<std::string> shown_by_model(const std::string& bytes, const Description& description) {
  std::string known;
  std::size_t from = 0;
  for (std::size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', from)) {
    const std::string seq = sequence_at(bytes, at);
    known += bytes.substr(from, at - from);
    if (description.has(seq)) known += seq;
    from = at + seq.size();
  }
  known += bytes.substr(std::min(from, bytes.size()));
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, known.data(), known.size());
  std::vector<std::string> rows;
  for (int y = 0; y < 25; ++y) {
    std::string row;
    for (int x = 0; x < 80; ++x) {
      VTermScreenCell c{};
      vterm_screen_get_cell(screen, VTermPos{y, x}, &c);
      row.push_back(c.chars[0] == 0 ? ' ' : c.chars[0] < 128 ? static_cast<char>(c.chars[0]) : '#');
    }
    rows.push_back(row);
  }
  vterm_free(vt);
  return rows;
}

// The pane's rows as shown_by_model gives them.
std::vector<std::string> shown_in_pane(tmuxtest::Session& s) {
  const tmuxtest::Grid grid = tmuxtest::parse_capture(s.screen(), 80);
  std::vector<std::string> rows;
  for (int y = 0; y < 25; ++y) {
    std::string row;
    for (int x = 0; x < 80; ++x) {
      const std::string glyph = tmuxtest::cell_at(grid, x, y).glyph;
      row.push_back(glyph.empty() ? ' ' : glyph.size() == 1 ? glyph[0] : '#');
    }
    rows.push_back(row);
  }
  return rows;
}

// Whether the model fed what script(1) has recorded so far shows what the pane shows; the
// record may lag a little behind the pane, so it is read again until they agree or a wait
// has passed. The rows that differ at the end go to the failure's message.
testing::AssertionResult model_shows_the_pane(tmuxtest::Session& s, const std::string& log,
                                              const Description& description) {
  s.settle();
  const std::vector<std::string> pane = shown_in_pane(s);
  std::vector<std::string> model;
  for (int waited = 0; waited < tmuxtest::kWaitMs; waited += 50) {
    model = shown_by_model(tmuxtest::read_file(log), description);
    if (model == pane) return testing::AssertionSuccess();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  testing::AssertionResult result = testing::AssertionFailure();
  for (std::size_t y = 0; y < pane.size(); ++y)
    if (model[y] != pane[y]) result << "\nrow " << y << " model |" << model[y] << "|\n       pane  |" << pane[y] << "|";
  return result;
}

class OnlyWhatTheDescriptionHas : public testing::TestWithParam<const char*> {};

TEST_P(OnlyWhatTheDescriptionHas, InTheQuizAndTheEditor) {
  const std::string term = GetParam();
  const Description description(term);
  ASSERT_FALSE(description.literal.empty()) << "infocmp knows no " << term;
  const std::string dir = scratchtest::make_dir("terminfo-only-" + term);
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(5));
  tmuxtest::Options options;
  options.term = term;
  const std::string log = dir + "/sent.bin";
  const std::string run = "script -q -f -e -O " + tmuxtest::shell_quote(log) + " -c " +
                          tmuxtest::shell_quote(std::string(TALVQUIZ_PATH) + "; " + EDITDEMO_PATH) + " >/dev/tty";
  tmuxtest::Session s(run, dir, options);

  // The quiz: its title in its place, a question, an answer, Q.
  ASSERT_TRUE(s.wait_for("Try to guess by yourself, and then strike a key..."));
  EXPECT_EQ(tmuxtest::text_at(tmuxtest::parse_capture(s.screen()), 34, 2, 10), "1 out of 5") << "in its place";
  EXPECT_TRUE(model_shows_the_pane(s, log, description)) << "the quiz's first screen";
  s.send_keys({"Space"});
  ASSERT_TRUE(s.wait_for("Make your choice:"));
  s.send_text("a");
  ASSERT_TRUE(s.wait_for("right out of 1"));
  s.send_keys({"Space"});
  ASSERT_TRUE(s.wait_for("2 out of 5"));
  s.send_keys({"Space"});
  ASSERT_TRUE(s.wait_for("Make your choice:"));
  s.send_text("q");

  // The editor: words typed, a line end, an insert before them.
  ASSERT_TRUE(s.wait_for("TALVORINE ADD"));
  s.send_text("Hello world, a verse");
  s.send_keys({"Enter"});
  s.send_text("and a second line");
  s.send_keys({"Up", "Home", "IC"});
  s.send_text("Oh ");
  ASSERT_TRUE(s.wait_for("Oh Hello world, a verse"));
  ASSERT_TRUE(s.wait_for("and a second line"));
  EXPECT_TRUE(model_shows_the_pane(s, log, description)) << "the editor's lines";
  s.send_keys({"Escape"});
  ASSERT_EQ(s.wait_exit(), 0);

  const std::string sent = tmuxtest::read_file(log);
  ASSERT_GT(sent.size(), 1000u);
  std::set<std::string> lacking;
  for (const std::string& seq : escape_sequences(sent))
    if (!description.has(seq)) lacking.insert(seq);
  std::string named;
  for (const std::string& seq : lacking) named += " ESC" + seq.substr(1);
  EXPECT_TRUE(lacking.empty()) << term << " has no" << named;
  // Bracketed paste, where the description has it, is on while each program runs and off
  // after it.
  if (description.has("\x1b[?2004h")) {
    EXPECT_NE(sent.find("\x1b[?2004h"), std::string::npos);
    EXPECT_GT(sent.rfind("\x1b[?2004l"), sent.rfind("\x1b[?2004h")) << "left on";
  } else {
    EXPECT_EQ(sent.find("\x1b[?2004"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, OnlyWhatTheDescriptionHas,
                         testing::Values("vt100", "vt220", "ansi", "xterm", "linux"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
