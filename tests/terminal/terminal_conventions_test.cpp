// SPDX-License-Identifier: MIT
// talvquiz and talvedit in tmux panes of the sizes people have (80 x 24, and smaller than the
// PC's screen), and with the terminal's keys for interrupting (Ctrl+C) and suspending
// (Ctrl+Z) a program. Positions count from 0: screen column, screen row.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

using tmuxtest::trimmed;

constexpr const char* kQuizPause = "Try to guess by yourself, and then strike a key...";
constexpr const char* kQuizPrompt = "Make your choice:  ";
constexpr const char* kEditMenuPrompt = "Choice: ";
constexpr const char* kBrowserPrompt = "(P)reviouse,(N)ext,(E)dit,(Q)uit: ";
constexpr const char* kEntryHeader = "{ESC} to finish";
constexpr const char* kAnswerPrompt = "Enter verse : ";
constexpr const char* kSavePrompt = "Save data? (Y/N) : ";
constexpr const char* kBackPrompt = "Back to the Main Menu.... (Y/N)? ";
constexpr const char* kEnlarge = "Please make the terminal at least 80 x 24";

// One of the programs in a pane of its own, in a directory of its own with a verse file of
// `records` numbered verses.
class Program {
 public:
  Program(const std::string& tag, const std::string& path, int records, tmuxtest::Options options = {},
          bool as_job = false)
      : dir_(scratchtest::make_dir(tag)) {
    tmuxtest::write_file(dir_ + "/TALVO.TXT", tmuxtest::numbered_file(records));
    session_ =
        std::make_unique<tmuxtest::Session>(as_job ? tmuxtest::as_shell_job(path) : "exec " + path, dir_, options);
  }

  tmuxtest::Session& session() { return *session_; }
  const std::string& dir() const { return dir_; }
  std::string file(const std::string& name) const { return tmuxtest::read_file(dir_ + "/" + name); }
  bool shows(const std::string& text) { return session_->wait_for(text); }
  void keys(const std::vector<std::string>& names) { session_->send_keys(names); }
  void type(const std::string& text) { session_->send_text(text); }
  void resize(int columns, int rows) {
    session_->tmux("resize-window -t talv -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }

  // Writes over the whole pane, as if something else had, so that what shows next is what
  // the program draws anew.
  void scribble() { session_->write_to_pane("\x1b[H\x1b[2Jscribbled over"); }

  // talvedit's menu, A, up to the empty editor. False when one of the screens did not come.
  bool open_entry() {
    if (!shows(kEditMenuPrompt)) return false;
    keys({"a"});
    return shows(kEntryHeader);
  }

  // talvedit from its editor on: Esc, `answer` at the answer line, Y at the save prompt.
  // False when one of the screens did not come.
  bool save_entry(const std::string& answer) {
    keys({"Escape"});
    if (!shows(kAnswerPrompt)) return false;
    if (!answer.empty()) type(answer);
    keys({"Enter"});
    if (!shows(kSavePrompt)) return false;
    keys({"y"});
    return shows(kBackPrompt);
  }

  bool screen_is(const std::vector<std::string>& rows) {
    return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return session_->screen_as_seen() == rows; });
  }

  // The screen on 24 rows must be rows 1 to 24 of the same screen on 25 rows, colours,
  // cursor and all, with row 25 blank. The pane grows to 25 rows, the program draws anew,
  // and the pane goes back to 24 rows.
  void expect_rows_as_on_25(const std::string& where) {
    SCOPED_TRACE(where);
    tmuxtest::Session& s = *session_;
    const std::vector<std::string> on_24 = s.screen_as_seen();
    ASSERT_EQ(on_24.size(), 24u);
    ASSERT_FALSE(std::any_of(on_24.begin(), on_24.end(), [](const std::string& row) {
      return row.find(kEnlarge) != std::string::npos;
    })) << "80 x 24 shows the request to enlarge";
    const std::pair<int, int> cursor = s.cursor();
    const bool visible = s.cursor_visible();
    scribble();
    resize(80, 25);
    EXPECT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] {
      const std::vector<std::string> on_25 = s.screen_as_seen();
      return on_25.size() == 25 && std::equal(on_24.begin(), on_24.end(), on_25.begin()) && trimmed(s.row(24)).empty();
    })) << "rows 1 to 24 differ from the screen on 25 rows, or row 25 is not blank";
    if (s.cursor_visible() && s.cursor().second < 24) {
      EXPECT_TRUE(visible);
      EXPECT_EQ(cursor, s.cursor());
    } else {
      EXPECT_FALSE(visible) << "the cursor is on row 25 or hidden";
    }
    scribble();
    resize(80, 24);
    EXPECT_TRUE(screen_is(on_24));
  }

  // The pane shrinks to 70 x 20; `names` are sent behind the request to enlarge, each of
  // them must ring the bell; the pane grows back, and the screen must be exactly as it was.
  void expect_keys_dropped_while_too_small(const std::vector<std::string>& names) {
    tmuxtest::Session& s = *session_;
    const std::vector<std::string> before = s.screen_as_seen();
    resize(70, 20);
    ASSERT_TRUE(shows("Please make the terminal at least 80 x 24 (it is 70 x 20)."));
    s.watch_bells();
    EXPECT_TRUE(s.each_rings(names));
    resize(80, 25);
    EXPECT_TRUE(screen_is(before)) << "the screen did not come back as it was";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(s.screen_as_seen(), before) << "a key acted";
  }

  int exit_status() { return session_->wait_exit(); }

 private:
  std::string dir_;
  std::unique_ptr<tmuxtest::Session> session_;
};

tmuxtest::Options pane(int columns, int rows) {
  tmuxtest::Options options;
  options.columns = columns;
  options.rows = rows;
  return options;
}

// ---------------------------------------------------------------------------------------
// 80 x 24: the programs show rows 1 to 24 of their screen, which is all they use.

TEST(TwentyFourRows, AWholeQuizRunsToItsStatisticsAsOn25Rows) {
  Program quiz("quiz-24", TALVQUIZ_PATH, 4, pane(80, 24));
  for (int q = 1; q <= 4; ++q) {
    const std::string count = std::to_string(q) + " out of 4";
    ASSERT_TRUE(quiz.shows(count)) << count;
    ASSERT_TRUE(quiz.shows(kQuizPause));
    quiz.expect_rows_as_on_25("the pause of question " + std::to_string(q));
    quiz.keys({"Space"});
    ASSERT_TRUE(quiz.shows(kQuizPrompt));
    quiz.expect_rows_as_on_25("the prompt of question " + std::to_string(q));
    quiz.type("a");
    ASSERT_TRUE(quiz.shows("right out of " + std::to_string(q)));
    quiz.expect_rows_as_on_25("the answer to question " + std::to_string(q));
    quiz.keys({"Space"});
  }
  ASSERT_TRUE(quiz.shows("STATISTICS"));
  ASSERT_TRUE(quiz.shows("question(s) out of 4."));
  quiz.expect_rows_as_on_25("the statistics");
  quiz.keys({"Space"});
  EXPECT_TRUE(quiz.shows("Talvorine Quiz Version 2.1"));
  EXPECT_EQ(quiz.exit_status(), 0);
}

TEST(TwentyFourRows, TalveditAddsAndSavesARecordAsOn25Rows) {
  Program edit("edit-24", TALVEDIT_PATH, 2, pane(80, 24));
  ASSERT_TRUE(edit.shows(kEditMenuPrompt));
  edit.expect_rows_as_on_25("the menu");
  edit.keys({"a"});
  ASSERT_TRUE(edit.shows(kEntryHeader));
  edit.type("Twenty four rows are enough");
  ASSERT_TRUE(edit.shows("Twenty four rows are enough"));
  edit.expect_rows_as_on_25("the editor");
  edit.keys({"Escape"});
  ASSERT_TRUE(edit.shows(kAnswerPrompt));
  edit.expect_rows_as_on_25("the answer line");
  edit.type("Rows");
  edit.keys({"Enter"});
  ASSERT_TRUE(edit.shows(kSavePrompt));
  edit.expect_rows_as_on_25("the save prompt");
  edit.keys({"y"});
  ASSERT_TRUE(edit.shows(kBackPrompt));
  edit.expect_rows_as_on_25("the back prompt");
  const std::string saved = edit.file("TALVO.TXT");
  EXPECT_EQ(saved, tmuxtest::numbered_file(2) + tmuxtest::record({"Twenty four rows are enough"}, "Rows"));
  edit.keys({"n"});
  EXPECT_EQ(edit.exit_status(), 0);
}

// ---------------------------------------------------------------------------------------
// A terminal too small for the screen: keys change nothing, each one rings the bell, and the
// screen comes back as it was.

TEST(TooSmall, TheQuizTakesNoKeyBehindTheRequestToEnlarge) {
  Program quiz("quiz-small", TALVQUIZ_PATH, 4);
  ASSERT_TRUE(quiz.shows(kQuizPause));
  quiz.keys({"Space"});
  ASSERT_TRUE(quiz.shows(kQuizPrompt));
  quiz.expect_keys_dropped_while_too_small({"q", "Q", "a", "Enter", "F7"});
  EXPECT_EQ(quiz.session().wait_exit(200), -1) << "the quiz ended";
  quiz.type("q");
  EXPECT_EQ(quiz.exit_status(), 0);
}

TEST(TooSmall, TheEditorTakesNoKeyBehindTheRequestToEnlarge) {
  Program edit("edit-small", TALVEDIT_PATH, 1);
  ASSERT_TRUE(edit.open_entry());
  edit.type("kept as typed");
  ASSERT_TRUE(edit.shows("kept as typed"));
  edit.expect_keys_dropped_while_too_small(
      {"x", "BSpace", "Home", "DC", "F4", "F5", "F9", "M-d", "F3", "y", "Enter", "Escape"});
  ASSERT_TRUE(edit.save_entry("Kept"));
  EXPECT_EQ(edit.file("TALVO.TXT"), tmuxtest::numbered_file(1) + tmuxtest::record({"kept as typed"}, "Kept"));
}

// ---------------------------------------------------------------------------------------
// Ctrl+C interrupts (status 130, the terminal as it was) everywhere but in the editor, whose
// key table ignores it. Ctrl+Z suspends to the shell, and fg brings the screen back.

struct Interrupted {
  const char* name;
  const char* path;
  std::vector<std::string> keys_before;  // from the start to where Ctrl+C is pressed
  const char* shown;                     // what shows there
};

void PrintTo(const Interrupted& c, std::ostream* os) { *os << c.name; }

class CtrlC : public testing::TestWithParam<Interrupted> {};

TEST_P(CtrlC, InterruptsWithStatus130AndGivesTheTerminalBack) {
  Program program("ctrl-c", GetParam().path, 4, {}, true);
  for (const std::string& key : GetParam().keys_before) {
    ASSERT_TRUE(program.shows(key == "e" ? kEditMenuPrompt : kQuizPause));
    program.keys({key});
  }
  ASSERT_TRUE(program.shows(GetParam().shown));
  program.keys({"C-c"});
  EXPECT_EQ(program.exit_status(), 130);
  EXPECT_EQ(program.session().standard_output(), "");
  ASSERT_FALSE(program.file("stty-before.txt").empty());
  EXPECT_EQ(program.file("stty-after.txt"), program.file("stty-before.txt"));
  EXPECT_EQ(program.session().wait_display("#{alternate_on}", "0\n"), "0\n");
  EXPECT_EQ(program.session().tmux("display -p -t talv '#{keypad_flag}#{keypad_cursor_flag}'"), "00\n");
  EXPECT_TRUE(program.session().cursor_visible());
  EXPECT_FALSE(program.session().wait_for("\xe2\x99\xa5", 100)) << "Ctrl+C echoed as its glyph";
}

INSTANTIATE_TEST_SUITE_P(Where, CtrlC,
                         testing::Values(Interrupted{"QuizPrompt", TALVQUIZ_PATH, {"Space"}, kQuizPrompt},
                                         Interrupted{"QuizPause", TALVQUIZ_PATH, {}, kQuizPause},
                                         Interrupted{"TalveditMenu", TALVEDIT_PATH, {}, kEditMenuPrompt},
                                         Interrupted{"TalveditBrowser", TALVEDIT_PATH, {"e"}, kBrowserPrompt}),
                         [](const testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.name); });

// A verse file of 10^9 records (sparse: 320 GB of NULs) takes minutes to read for --all and
// --practice, and no key is read meanwhile; Ctrl+C during that load ends the quiz at once.
TEST(CtrlCDuringALongLoad, EndsTheQuizAtOnce) {
  Program quiz("ctrl-c-load",
               "truncate -s 320000000000 TALVO.TXT; XDG_STATE_HOME=$PWD/state " + std::string(TALVQUIZ_PATH) +
                   " --all --practice",
               4, {}, true);
  ASSERT_EQ(quiz.session().wait_display("#{alternate_on}", "1\n"), "1\n") << "the quiz never took the terminal";
  quiz.keys({"C-c"});
  EXPECT_EQ(quiz.exit_status(), 130);
  ASSERT_FALSE(quiz.file("stty-before.txt").empty());
  EXPECT_EQ(quiz.file("stty-after.txt"), quiz.file("stty-before.txt"));
  EXPECT_EQ(quiz.session().wait_display("#{alternate_on}", "0\n"), "0\n");
  EXPECT_TRUE(quiz.session().cursor_visible());
}

TEST(CtrlCInTheEditor, ChangesNothing) {
  Program edit("ctrl-c-editor", TALVEDIT_PATH, 1, {}, true);
  ASSERT_TRUE(edit.open_entry());
  edit.type("before");
  ASSERT_TRUE(edit.shows("before"));
  const std::vector<std::string> before = edit.session().screen_as_seen();
  const std::pair<int, int> cursor = edit.session().cursor();
  edit.keys({"C-c"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(edit.session().screen_as_seen(), before);
  EXPECT_EQ(edit.session().cursor(), cursor);
  edit.type(" after");
  ASSERT_TRUE(edit.shows("before after"));
  ASSERT_TRUE(edit.save_entry("Both"));
  EXPECT_EQ(edit.file("TALVO.TXT"), tmuxtest::numbered_file(1) + tmuxtest::record({"before after"}, "Both"));
  edit.keys({"n"});
  EXPECT_EQ(edit.exit_status(), 0);
}

TEST(CtrlZ, SuspendsTheEditorToTheShellAndFgBringsTheSameScreenBack) {
  Program edit("ctrl-z", TALVEDIT_PATH, 1, {}, true);
  ASSERT_TRUE(edit.open_entry());
  edit.type("suspended");
  edit.keys({"IC"});  // insert mode: the block cursor
  ASSERT_TRUE(edit.shows("suspended"));
  const std::vector<std::string> before = edit.session().screen_as_seen();
  const std::pair<int, int> cursor = edit.session().cursor();
  edit.keys({"C-z"});
  ASSERT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return !edit.file("stty-stopped.txt").empty(); }));
  EXPECT_EQ(edit.file("stty-stopped.txt"), edit.file("stty-before.txt"));
  EXPECT_EQ(edit.session().wait_display("#{alternate_on}", "0\n"), "0\n");
  tmuxtest::write_file(edit.dir() + "/go", "");
  EXPECT_TRUE(edit.screen_is(before));
  EXPECT_EQ(edit.session().wait_cursor(cursor), cursor);
  edit.type("!");
  ASSERT_TRUE(edit.shows("suspended!"));
  ASSERT_TRUE(edit.save_entry(""));
  EXPECT_EQ(edit.file("TALVO.TXT"), tmuxtest::numbered_file(1) + tmuxtest::record({"suspended!"}, ""));
  edit.keys({"n"});
  EXPECT_EQ(edit.exit_status(), 0);
  EXPECT_EQ(edit.file("stty-after.txt"), edit.file("stty-before.txt"));
}

// ---------------------------------------------------------------------------------------
// What is typed while a program runs stays with it: the keys and a paste typed during the exit
// banner end it at once and are dropped, as are those typed ahead of Ctrl+C and Ctrl+Z, so
// the program that reads the terminal next (cat -v here, as a user's shell would) gets none
// of them: no key, paste mark or keypad sequence.

struct Leftover {
  const char* name;
  const char* path;
  std::vector<std::string> keys;  // from the start, each once the screen is ready for it
  const char* ready;              // what shows when the bytes below are typed
  std::string typed;              // sent in one write, as a terminal sends keys typed ahead
  int status;                     // the program's, as its shell sees it
};

void PrintTo(const Leftover& c, std::ostream* os) { *os << c.name; }

class TypedWhileRunning : public testing::TestWithParam<Leftover> {};

// An arrow key in the keypad form the programs turn on, a paste between its marks, and text.
const std::string kTypedAhead = "\x1bOA\x1b[200~pasted\rtext\x1b[201~typed\x1b[B";

// `program` run as a job of a shell that runs cat -v after it (its output in after.txt), and
// its exit status, as the shell sees it, in status.txt.
std::string then_cat(const std::string& program) {
  const std::string job = "trap : INT; " + program;
  return "bash -c " + tmuxtest::shell_quote("exec 2>/dev/tty; set -m; sh -c " + tmuxtest::shell_quote(job) +
                                            "; echo $? >status.txt; cat -v >after.txt");
}

// Sends `typed` in one write, then checks that the program ends with `status` and that cat
// -v, reading the terminal next, gets only the line typed for it.
void expect_typed_left_behind(Program& program, const std::string& typed, int status) {
  EXPECT_EQ(program.session().tmux("display -p -t talv '#{keypad_flag}'"), "1\n") << "the keypad form is on";
  program.session().send_bytes(typed);
  ASSERT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return !program.file("status.txt").empty(); }));
  EXPECT_EQ(program.file("status.txt"), std::to_string(status) + "\n");
  program.type("marker");
  program.keys({"Enter", "C-d"});
  ASSERT_TRUE(tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return program.file("after.txt").ends_with("marker\n"); }))
      << program.file("after.txt");
  EXPECT_EQ(program.file("after.txt"), "marker\n") << "cat -v read what was typed for the program";
}

TEST_P(TypedWhileRunning, ReachesNoProgramAfterIt) {
  const Leftover& c = GetParam();
  Program program("leftover", then_cat(c.path), 4);
  for (const std::string& key : c.keys) {
    ASSERT_TRUE(program.shows(key == "Space" ? kQuizPause : key == "Q" ? kQuizPrompt : kEditMenuPrompt)) << key;
    program.keys({key});
  }
  ASSERT_TRUE(program.shows(c.ready));
  expect_typed_left_behind(program, c.typed, c.status);
}

// During a long load no key is read: what is typed then waits in the terminal, and Ctrl+C
// ends the quiz with it dropped.
TEST(TypedWhileRunning, DuringALongLoadReachesNoProgramAfterCtrlC) {
  Program quiz("leftover-load",
               then_cat("truncate -s 320000000000 TALVO.TXT; XDG_STATE_HOME=$PWD/state " + std::string(TALVQUIZ_PATH) +
                        " --all --practice"),
               4);
  ASSERT_EQ(quiz.session().wait_display("#{alternate_on}", "1\n"), "1\n") << "the quiz never took the terminal";
  expect_typed_left_behind(quiz, "\x03" + kTypedAhead, 130);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TypedWhileRunning,
    testing::Values(
        Leftover{"QuizBannerAfterQ", TALVQUIZ_PATH, {"Space", "Q"}, "Talvorine Quiz Version 2.1", kTypedAhead, 0},
        Leftover{"TalveditBanner", TALVEDIT_PATH, {"q"}, "Talvorine Add Version 2.0", kTypedAhead, 0},
        Leftover{"QuizCtrlC", TALVQUIZ_PATH, {}, kQuizPause, "\x03" + kTypedAhead, 130},
        Leftover{"TalveditCtrlC", TALVEDIT_PATH, {}, kEditMenuPrompt, "\x03" + kTypedAhead, 130},
        Leftover{"TalveditCtrlZ", TALVEDIT_PATH, {}, kEditMenuPrompt, "\x1a" + kTypedAhead, 148}),
    [](const testing::TestParamInfo<Leftover>& info) { return std::string(info.param.name); });

}  // namespace
