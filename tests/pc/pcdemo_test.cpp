// SPDX-License-Identifier: MIT
// The software PC in a real terminal: pcdemo run in tmux, its screen read back with colours,
// its keys sent by tmux, and the terminal's settings compared before and after every way out.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"

namespace {

const std::string kDemo = PCDEMO_PATH;

using tmuxtest::Cell;
using tmuxtest::shell_quote;

// pcdemo in a fresh pane, with the terminal's settings written before and after it runs and
// its process id in pid.txt.
class Demo {
 public:
  explicit Demo(const std::string& tag, tmuxtest::Options options = {})
      : dir_(scratchtest::make_dir(tag)),
        session_("stty -g </dev/tty >stty-before.txt; sh -c 'echo $$ >pid.txt; exec " + kDemo +
                     "'; status=$?; stty -g </dev/tty >stty-after.txt; exit $status",
                 dir_, options) {}

  tmuxtest::Session& session() { return session_; }
  bool started() { return session_.wait_for("pcdemo: the software PC"); }
  std::string file(const std::string& name) { return tmuxtest::read_file(dir_ + "/" + name); }
  void signal(int number) { ::kill(std::atoi(file("pid.txt").c_str()), number); }
  std::vector<Cell> row_cells(int y) {
    const tmuxtest::Grid grid = tmuxtest::parse_capture(session_.screen_with_escapes());
    return y >= 0 && y < static_cast<int>(grid.size()) ? grid[static_cast<std::size_t>(y)] : std::vector<Cell>();
  }

  void expect_terminal_given_back() {
    ASSERT_FALSE(file("stty-before.txt").empty());
    EXPECT_EQ(file("stty-before.txt"), file("stty-after.txt"));
    EXPECT_EQ(session_.wait_display("#{alternate_on}", "0\n"), "0\n") << "left on the alternate screen";
    EXPECT_TRUE(session_.cursor_visible());
    EXPECT_EQ(session_.tmux("display -p -t talv '#{keypad_flag}#{keypad_cursor_flag}'"), "00\n")
        << "left in keypad transmit mode";
  }

 private:
  std::string dir_;
  tmuxtest::Session session_;
};

TEST(PcOnTerminal, ShowsTextGlyphsColoursAndTheCursor) {
  Demo demo("pcdemo-screen");
  ASSERT_TRUE(demo.started());
  tmuxtest::Session& s = demo.session();
  // The cursor is placed after every cell is drawn: once it stands, the whole screen does.
  EXPECT_EQ(s.wait_cursor({5, 22}), std::make_pair(5, 22));
  EXPECT_EQ(s.row(0).substr(0, 36), "pcdemo: the software PC       mode 3");
  for (int line = 0; line < 4; ++line) {
    std::string expected;
    for (int code = line * 64; code < line * 64 + 64; ++code)
      expected += tmuxtest::cp437_glyph(static_cast<unsigned char>(code));
    const std::vector<Cell> row = demo.row_cells(3 + line);
    std::string shown;
    for (std::size_t x = 8; x < 72 && x < row.size(); ++x) shown += row[x].glyph;
    EXPECT_EQ(shown, expected) << "characters " << line * 64 << " to " << line * 64 + 63;
  }
  const std::vector<Cell> title = demo.row_cells(0);
  EXPECT_EQ(title.at(0).fg, 15);  // bright white on blue
  EXPECT_EQ(title.at(0).bg, 4);
  EXPECT_EQ(title.at(30).fg, 0);  // black on light grey
  EXPECT_EQ(title.at(30).bg, 7);
  const std::vector<Cell> bars = demo.row_cells(8);
  const std::vector<int> ansi = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int colour = 0; colour < 16; ++colour) {
    const Cell& c = bars.at(static_cast<std::size_t>(colour * 5 + 1));
    EXPECT_EQ(c.fg, ansi[static_cast<std::size_t>(colour % 8)] + (colour >= 8 ? 8 : 0)) << "PC colour " << colour;
    EXPECT_EQ(c.bg, 0);
  }
  EXPECT_TRUE(demo.row_cells(10).at(0).blink);
  EXPECT_TRUE(s.cursor_visible());
  s.send_text("h");
  ASSERT_TRUE(s.wait_for("key 1:"));
  EXPECT_FALSE(s.cursor_visible());
}

TEST(PcOnTerminal, EightColourTerminalsGetBoldForBrightColours) {
  tmuxtest::Options options;
  options.term = "xterm";
  Demo demo("pcdemo-eight", options);
  ASSERT_TRUE(demo.started());
  const std::vector<Cell> title = demo.row_cells(0);
  EXPECT_EQ(title.at(0).fg, 7);
  EXPECT_TRUE(title.at(0).bold);
  EXPECT_EQ(title.at(0).bg, 4);
  EXPECT_FALSE(demo.row_cells(8).at(1).bold);
}

TEST(PcOnTerminal, NoColorShowsAMonochromePc) {
  tmuxtest::Options options;
  options.env = {"NO_COLOR=1"};
  Demo demo("pcdemo-mono", options);
  ASSERT_TRUE(demo.started());
  EXPECT_NE(demo.session().row(0).find("mode 7"), std::string::npos);
  const std::vector<Cell> title = demo.row_cells(0);
  EXPECT_EQ(title.at(0).fg, -1);
  EXPECT_EQ(title.at(0).bg, -1);
  EXPECT_TRUE(title.at(0).bold);
  EXPECT_TRUE(title.at(30).reverse);
  EXPECT_TRUE(demo.row_cells(8).at(6).underline);  // PC colour 1 is the underline
}

TEST(PcOnTerminal, EmptyNoColorKeepsColour) {
  tmuxtest::Options options;
  options.env = {"NO_COLOR="};
  Demo demo("pcdemo-nocolor-empty", options);
  ASSERT_TRUE(demo.started());
  EXPECT_NE(demo.session().row(0).find("mode 3"), std::string::npos);
}

struct SentKey {
  std::vector<std::string> tmux_keys;
  std::string text;  // typed literally when tmux_keys is empty
  int character;
  int scan;
};

TEST(PcOnTerminal, KeysArriveAsPcKeystrokes) {
  Demo demo("pcdemo-keys");
  ASSERT_TRUE(demo.started());
  tmuxtest::Session& s = demo.session();
  const std::vector<SentKey> keys = {
      {{"F7"}, "", 0, 65},      {{"NPage"}, "", 0, 81},  {{"Escape"}, "", 27, 1},   {{"M-d"}, "", 0, 32},
      {{"C-Left"}, "", 0, 115}, {{"S-F1"}, "", 0, 84},   {{"C-F10"}, "", 0, 103},   {{"M-F2"}, "", 0, 105},
      {{"BTab"}, "", 0, 15},    {{"BSpace"}, "", 8, 14}, {{"Enter"}, "", 13, 28},   {{"C-PPage"}, "", 0, 132},
      {{}, "\xc3\xa9", 130, 0}, {{}, "Z", 'Z', 44},      {{"KPEnter"}, "", 13, 28}, {{"KP5"}, "", '5', 76},
      {{"KP/"}, "", '/', 53},   {{"Up"}, "", 0, 72},     {{"C-j"}, "", 10, 36},
  };
  int count = 0;
  for (const SentKey& k : keys) {
    if (k.tmux_keys.empty()) {
      s.send_text(k.text);
    } else {
      s.send_keys(k.tmux_keys);
    }
    char line[80];
    std::snprintf(line, sizeof line, "key %d: character %3d scan %3d", ++count, k.character, k.scan);
    EXPECT_TRUE(s.wait_for(line)) << line << " but the screen has: " << s.row(20);
  }
}

// ESCDELAY says how long an Esc waits for the rest of a sequence: Esc and a letter 300 ms
// apart are one key, Alt+letter, when it is 10 s (far more than a busy machine can put
// between the two), and two keys, Esc then the letter, with the default, where the Esc is
// reported by itself before the letter is typed.
TEST(PcOnTerminal, TheEscapeDelayFollowsEscdelay) {
  struct Case {
    const char* setting;
    const char* esc_alone;  // the report of the Esc before the letter, or null
    const char* last_report;
    int keys;  // q included
  };
  const std::vector<Case> cases = {
      {"ESCDELAY=10000", nullptr, "key 1: character   0 scan  32", 2},
      {"ESCDELAY=", "key 1: character  27 scan   1", "key 2: character 100 scan  32", 3},
  };
  for (const Case& c : cases) {
    tmuxtest::Options options;
    options.env = {c.setting};
    Demo demo("pcdemo-escdelay", options);
    ASSERT_TRUE(demo.started());
    tmuxtest::Session& s = demo.session();
    s.send_keys({"Escape"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (c.esc_alone != nullptr) {
      EXPECT_TRUE(s.wait_for(c.esc_alone)) << c.setting;
    }
    s.send_text("d");
    EXPECT_TRUE(s.wait_for(c.last_report)) << c.setting;
    s.send_text("q");
    EXPECT_EQ(s.wait_exit(), 0);
    EXPECT_EQ(s.standard_output(), "pcdemo: " + std::to_string(c.keys) + " keys\n") << c.setting;
  }
}

TEST(PcOnTerminal, TheBellRingsInTheTerminal) {
  Demo demo("pcdemo-bell");
  ASSERT_TRUE(demo.started());
  tmuxtest::Session& s = demo.session();
  EXPECT_EQ(s.tmux("display -p -t talv '#{window_bell_flag}'"), "0\n");
  s.send_text("b");
  ASSERT_TRUE(s.wait_for("key 1: character  98"));
  EXPECT_EQ(s.tmux("display -p -t talv '#{window_bell_flag}'"), "1\n");
}

TEST(PcOnTerminal, F12TogglesScrollLockAndNeverReachesTheProgram) {
  Demo demo("pcdemo-scroll-lock");
  ASSERT_TRUE(demo.started());
  tmuxtest::Session& s = demo.session();
  s.send_keys({"F12", "a"});
  ASSERT_TRUE(s.wait_for("key 1: character  97"));
  EXPECT_TRUE(s.wait_for("scroll lock on"));
  s.send_keys({"F12", "a"});
  ASSERT_TRUE(s.wait_for("key 2: character  97"));
  EXPECT_TRUE(s.wait_for("scroll lock off"));
}

// The bytes of one key parted by more than the escape delay (40 ms) still make that key once
// ESC and '[' or 'O' have come: Up and F1, not the letter A nor Alt+O and P.
TEST(PcOnTerminal, AKeySequenceInTwoPartsIsStillOneKey) {
  Demo demo("pcdemo-split-sequence");
  ASSERT_TRUE(demo.started());
  tmuxtest::Session& s = demo.session();
  s.send_bytes("\x1b[");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  s.send_bytes("A");
  ASSERT_TRUE(s.wait_for("key 1: character   0 scan  72"));
  s.send_bytes("\x1bO");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  s.send_bytes("P");
  ASSERT_TRUE(s.wait_for("key 2: character   0 scan  59"));
  s.send_text("q");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.standard_output(), "pcdemo: 3 keys\n") << "no key came of the parts alone";
}

class NormalEnd : public testing::TestWithParam<std::string> {};

// On terminals with an alternate screen (tmux, xterm) and without one (the Linux console's type).
TEST_P(NormalEnd, GivesTheTerminalBackAndThenWritesStandardOutput) {
  tmuxtest::Options options;
  options.term = GetParam();
  Demo demo("pcdemo-normal-end", options);
  ASSERT_TRUE(demo.started());
  demo.session().send_text("q");
  EXPECT_EQ(demo.session().wait_exit(), 0);
  EXPECT_EQ(demo.session().standard_output(), "pcdemo: 1 keys\n");
  EXPECT_EQ(demo.session().standard_error(), "");
  demo.expect_terminal_given_back();
  EXPECT_FALSE(demo.session().wait_for("pcdemo: the software PC", 200));  // the PC's screen is gone
}

INSTANTIATE_TEST_SUITE_P(Terminals, NormalEnd, testing::Values("tmux-256color", "xterm", "linux"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           return info.param == "tmux-256color" ? std::string("tmux") : info.param;
                         });

TEST(PcOnTerminal, TheEndStatusIsTheProgramsOwn) {
  Demo demo("pcdemo-status");
  ASSERT_TRUE(demo.started());
  demo.session().send_text("x");
  EXPECT_EQ(demo.session().wait_exit(), 3);
  demo.expect_terminal_given_back();
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, GivesTheTerminalBack) {
  Demo demo("pcdemo-signal-" + std::to_string(GetParam()));
  ASSERT_TRUE(demo.started());
  demo.signal(GetParam());
  EXPECT_EQ(demo.session().wait_exit(), 128 + GetParam());
  demo.expect_terminal_given_back();
}

// The usual ones, and some whose default action ends a program just as surely.
INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGSEGV, SIGABRT, SIGUSR1, SIGALRM, SIGPROF,
                                         SIGRTMIN),
                         [](const testing::TestParamInfo<int>& info) { return "Signal" + std::to_string(info.param); });

// A stop sent from outside, as a job-control shell would see it: the terminal is given back
// while the program is stopped; on `fg` the program takes it again and draws its screen anew
// over whatever was written meanwhile.
TEST(PcOnTerminal, AStoppedProgramGivesTheTerminalBackAndRedrawsOnContinuing) {
  for (const int stop : {SIGTSTP, SIGTTIN, SIGTTOU, SIGSTOP}) {
    const bool caught = stop != SIGSTOP;
    const std::string dir = scratchtest::make_dir("pcdemo-stop");
    // bash hands the terminal to its jobs only when its standard error is the terminal.
    const std::string script =
        "exec 2>/dev/tty; set -m; stty -g </dev/tty >stty-before.txt; sh -c 'echo $$ >pid.txt; exec " + kDemo +
        "'; stty -g </dev/tty >stty-stopped.txt; "
        "while [ ! -e go ]; do sleep 0.05; done; fg >/dev/null; status=$?; "
        "stty -g </dev/tty >stty-after.txt; exit $status";
    tmuxtest::Session s("exec bash -c " + shell_quote(script), dir);
    ASSERT_TRUE(s.wait_for("pcdemo: the software PC"));
    const pid_t pid = std::atoi(tmuxtest::read_file(dir + "/pid.txt").c_str());
    ::kill(pid, stop);
    tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return !tmuxtest::read_file(dir + "/stty-stopped.txt").empty(); });
    if (caught) {
      EXPECT_EQ(tmuxtest::read_file(dir + "/stty-stopped.txt"), tmuxtest::read_file(dir + "/stty-before.txt"))
          << "signal " << stop;
      EXPECT_EQ(s.wait_display("#{alternate_on}", "0\n"), "0\n")
          << "signal " << stop << ": left on the alternate screen";
    }
    s.write_to_pane("\x1b[H\x1b[2Jwritten while stopped");
    tmuxtest::write_file(dir + "/go", "");  // the shell's fg continues the program
    EXPECT_TRUE(s.wait_gone("written while stopped")) << "signal " << stop;
    EXPECT_TRUE(s.wait_for("pcdemo: the software PC"));
    s.send_text("q");
    EXPECT_EQ(s.wait_exit(), 0);
    // After SIGSTOP, which no program can catch, the shell keeps the modes it found the
    // stopped job in and puts them back itself; only the caught stops can be held to this.
    if (caught) {
      EXPECT_EQ(tmuxtest::read_file(dir + "/stty-after.txt"), tmuxtest::read_file(dir + "/stty-before.txt"))
          << "signal " << stop;
    }
  }
}

// While the request to grow hides the screen, keys are dropped with a ring of the bell each:
// not even q ends the program, and none is reported once the screen is back.
TEST(PcOnTerminal, ASmallTerminalIsAskedToGrowAndThePcScreenComesBackWhole) {
  tmuxtest::Options options;
  options.columns = 60;
  options.rows = 20;
  Demo demo("pcdemo-small", options);
  tmuxtest::Session& s = demo.session();
  ASSERT_TRUE(s.wait_for("Please make the terminal at least 80 x 24 (it is 60 x 20)."));
  s.watch_bells();
  EXPECT_TRUE(s.each_rings({"a", "q", "x", "F7", "Enter"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(s.bells(), 5) << "one ring for each key";
  s.tmux("resize-window -t talv -x 80 -y 25");
  ASSERT_TRUE(s.wait_for("pcdemo: the software PC"));
  EXPECT_FALSE(s.wait_for("key 1:", 300)) << "a key typed behind the request reached the program";
  s.send_text("z");
  EXPECT_TRUE(s.wait_for("key 1: character 122"));
  EXPECT_EQ(s.row(23).substr(0, 20), "q quit  x quit 3  b ");
  EXPECT_EQ(s.wait_cursor({5, 22}), std::make_pair(5, 22));
  s.tmux("resize-window -t talv -x 79 -y 25");
  EXPECT_TRUE(s.wait_for("Please make the terminal at least 80 x 24 (it is 79 x 25)."));
  EXPECT_FALSE(s.cursor_visible());
  s.tmux("resize-window -t talv -x 100 -y 30");
  ASSERT_TRUE(s.wait_for("pcdemo: the software PC"));
  EXPECT_FALSE(s.wait_for("Please make", 300));
  EXPECT_EQ(s.row(23).substr(0, 20), "q quit  x quit 3  b ");
}

// Waits until the pane shows `rows` exactly, escapes and all.
bool shows_rows(tmuxtest::Session& s, const std::vector<std::string>& rows) {
  return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return s.screen_as_seen() == rows; });
}

// On 24 rows the PC's screen shows as rows 1 to 24 of the 25-row terminal, while row 25 is
// blank; a blank on row 25 is no reason to hide the screen, anything else on it is.
TEST(PcOnTerminal, TwentyFourRowsShowThePcScreenWhileRow25IsBlank) {
  tmuxtest::Options options;
  options.rows = 24;
  Demo demo("pcdemo-24", options);
  tmuxtest::Session& s = demo.session();
  ASSERT_TRUE(demo.started());
  EXPECT_EQ(s.wait_cursor({5, 22}), std::make_pair(5, 22));
  EXPECT_TRUE(s.cursor_visible());
  const std::vector<std::string> on_24_rows = s.screen_as_seen();
  ASSERT_EQ(on_24_rows.size(), 24u);

  s.tmux("resize-window -t talv -x 80 -y 25");
  EXPECT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
    const std::vector<std::string> on_25_rows = s.screen_as_seen();
    return on_25_rows.size() == 25 && std::equal(on_24_rows.begin(), on_24_rows.end(), on_25_rows.begin());
  })) << "rows 1 to 24 differ between 24 and 25 rows";
  EXPECT_EQ(tmuxtest::trimmed(s.row(24)), "");
  s.tmux("resize-window -t talv -x 80 -y 24");
  EXPECT_TRUE(shows_rows(s, on_24_rows));

  // Something on row 25 for a second: the request, then the screen again by itself.
  s.send_text("t");
  ASSERT_TRUE(s.wait_for("Please make the terminal at least 80 x 25 (it is 80 x 24)."));
  EXPECT_FALSE(s.cursor_visible());
  ASSERT_TRUE(s.wait_for("pcdemo: the software PC"));
  EXPECT_TRUE(s.wait_for("key 1: character 116"));
  EXPECT_FALSE(s.wait_for("Please make", 200));
  EXPECT_EQ(s.wait_cursor({5, 22}), std::make_pair(5, 22));
  EXPECT_TRUE(s.cursor_visible());

  // Row 25 in use until the pane grows; the key that would blank it again is dropped.
  s.send_text("r");
  ASSERT_TRUE(s.wait_for("Please make the terminal at least 80 x 25 (it is 80 x 24)."));
  s.watch_bells();
  EXPECT_TRUE(s.each_rings({"r"}));
  s.tmux("resize-window -t talv -x 80 -y 25");
  ASSERT_TRUE(s.wait_for("pcdemo: the software PC"));
  EXPECT_EQ(tmuxtest::trimmed(s.row(24)), "row 25 in use");
  EXPECT_TRUE(s.wait_for("key 2: character 114"));
  EXPECT_FALSE(s.wait_for("key 3:", 200));
  s.send_text("r");
  ASSERT_TRUE(s.wait_for("key 3: character 114"));
  EXPECT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return tmuxtest::trimmed(s.row(24)).empty(); }));
  s.tmux("resize-window -t talv -x 80 -y 24");
  EXPECT_TRUE(tmuxtest::poll_until(
      tmuxtest::kWaitMs, [&] { return s.screen().size() == 24 && s.row(0).starts_with("pcdemo: the software PC"); }));
  EXPECT_FALSE(s.wait_for("Please make", 200));

  // A cursor on row 26 is hidden on 24 rows as on 25.
  s.send_text("h");
  ASSERT_TRUE(s.wait_for("key 4: character 104"));
  EXPECT_FALSE(s.cursor_visible());
}

// Ctrl+Z stops the program as the terminal's suspend key does, with the terminal given back
// to the shell; fg brings the same screen back. Ctrl+C interrupts it (status 130) with the
// terminal given back. Neither is ever a key the program sees.
TEST(PcOnTerminal, CtrlZSuspendsToTheShellAndFgBringsTheScreenBack) {
  const std::string dir = scratchtest::make_dir("pcdemo-ctrl-z");
  tmuxtest::Session s(tmuxtest::as_shell_job(kDemo), dir);
  ASSERT_TRUE(s.wait_for("pcdemo: the software PC"));
  s.send_text("c");
  ASSERT_TRUE(s.wait_for("key 1: character  99"));
  const std::vector<std::string> before = s.screen_as_seen();
  const std::pair<int, int> cursor = s.cursor();
  s.send_keys({"C-z"});
  ASSERT_TRUE(
      tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return !tmuxtest::read_file(dir + "/stty-stopped.txt").empty(); }));
  EXPECT_EQ(tmuxtest::read_file(dir + "/stty-stopped.txt"), tmuxtest::read_file(dir + "/stty-before.txt"));
  EXPECT_EQ(s.wait_display("#{alternate_on}", "0\n"), "0\n");
  tmuxtest::write_file(dir + "/go", "");
  EXPECT_TRUE(shows_rows(s, before));
  EXPECT_EQ(s.wait_cursor(cursor), cursor);
  s.send_text("q");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.standard_output(), "pcdemo: 2 keys\n") << "Ctrl+Z reached the program as a key";
  EXPECT_EQ(tmuxtest::read_file(dir + "/stty-after.txt"), tmuxtest::read_file(dir + "/stty-before.txt"));
}

// Without job control (the program in the process group of the pane's first shell) nothing
// could continue a stopped program: Ctrl+Z does nothing at all, as the terminal's own
// suspend key would, and the screen is not even drawn anew.
TEST(PcOnTerminal, CtrlZWithoutJobControlDoesNothing) {
  Demo demo("pcdemo-ctrl-z-alone");
  tmuxtest::Session& s = demo.session();
  ASSERT_TRUE(demo.started());
  s.write_to_pane("\x1b[19;1Hwritten from outside");
  ASSERT_TRUE(s.wait_for("written from outside"));
  s.send_keys({"C-z"});
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(s.wait_for("written from outside", 100)) << "the screen was drawn anew";
  EXPECT_EQ(s.tmux("display -p -t talv '#{alternate_on}'"), "1\n");
  s.send_text("q");
  EXPECT_EQ(s.wait_exit(), 0);
  EXPECT_EQ(s.standard_output(), "pcdemo: 1 keys\n") << "Ctrl+Z reached the program as a key";
}

TEST(PcOnTerminal, CtrlCInterruptsWithStatus130AndGivesTheTerminalBack) {
  for (const int rows : {25, 20}) {  // with the screen shown, and behind the request to grow
    const std::string dir = scratchtest::make_dir("pcdemo-ctrl-c");
    tmuxtest::Options options;
    options.rows = rows;
    tmuxtest::Session s(tmuxtest::as_shell_job(kDemo), dir, options);
    ASSERT_TRUE(s.wait_for(rows == 25 ? "pcdemo: the software PC" : "Please make the terminal"));
    s.send_keys({"C-c"});
    EXPECT_EQ(s.wait_exit(), 130) << rows << " rows";
    EXPECT_EQ(s.standard_output(), "");
    EXPECT_EQ(tmuxtest::read_file(dir + "/stty-after.txt"), tmuxtest::read_file(dir + "/stty-before.txt"));
    EXPECT_EQ(s.wait_display("#{alternate_on}", "0\n"), "0\n");
    EXPECT_TRUE(s.cursor_visible());
  }
}

// Runs the demo outside tmux with `arguments`; its exit status and both outputs.
struct RunResult {
  int status;
  std::string out;
  std::string err;
};

RunResult run_demo(const std::string& arguments, const std::string& prefix = "") {
  const std::string dir = scratchtest::make_dir("pcdemo-run");
  const std::string command =
      prefix + shell_quote(kDemo) + " " + arguments + " </dev/null >" + dir + "/out 2>" + dir + "/err";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, tmuxtest::read_file(dir + "/out"),
          tmuxtest::read_file(dir + "/err")};
}

TEST(StartUp, HelpAndVersionGoToStandardOutput) {
  const RunResult help = run_demo("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: pcdemo [OPTION]...\n", 0), 0u) << help.out;
  EXPECT_EQ(help.err, "");
  const RunResult version = run_demo("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "pcdemo 2.1\n");
}

TEST(StartUp, AnyOtherArgumentIsNamedWithAPointerToTheHelp) {
  const struct {
    const char* arguments;
    const char* what;
  } cases[] = {
      {"-x", "unknown option '-x'"},
      {"file", "unexpected argument 'file'"},
      {"--help --version", "give either --help or --version"},
      {"--verbose", "unknown option '--verbose'"},
  };
  for (const auto& c : cases) {
    const RunResult r = run_demo(c.arguments);
    EXPECT_EQ(r.status, 2) << c.arguments;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("pcdemo: ") + c.what + "\nTry 'pcdemo --help' for more information.\n");
  }
}

TEST(StartUp, WithoutAControllingTerminalSaysSoAndExits2) {
  const RunResult r = run_demo("", "setsid -w ");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.rfind("pcdemo: ", 0), 0u);
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
}

TEST(StartUp, AnUnknownTerminalTypeIsToldAndTheTerminalLeftAlone) {
  for (const char* term : {"TERM=nosuchterminal", "TERM=dumb", "TERM="}) {
    tmuxtest::Options options;
    options.env = {term};
    Demo demo("pcdemo-term", options);
    EXPECT_EQ(demo.session().wait_exit(), 2) << term;
    const std::string err = demo.session().standard_error();
    EXPECT_EQ(err.rfind("pcdemo: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    demo.expect_terminal_given_back();
  }
}

}  // namespace
