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
constexpr const char* kEnlarge = "Please make the terminal at least 80 x 25";

// One of the programs in a pane of its own, in a directory of its own with a verse file of
// `records` numbered verses.
class Program {
 public:
  Program(const std::string& tag, const std::string& path, int records, tmuxtest::Options options = {},
          bool as_job = false)
      : dir_(tmuxtest::make_temp_dir(tag)) {
    tmuxtest::write_file(dir_ + "/TALVO.TXT", tmuxtest::numbered_file(records));
    session_ = std::make_unique<tmuxtest::Session>(as_job ? tmuxtest::as_shell_job(path) : "exec " + path, dir_,
                                                   options);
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

  // Rings of the terminal's bell from now on; how many there were.
  void watch_bells() {
    session_->tmux("set-hook -g alert-bell 'run-shell \"echo bell >>" + dir_ + "/bells.txt\"'");
  }
  int bells() const {
    const std::string lines = file("bells.txt");
    return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
  }
  // Sends the keys one by one and waits for a ring after each (tmux takes rings that come
  // close together as one). False when one did not come.
  bool each_rings(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      const int before = bells();
      keys({name});
      if (!tmuxtest::poll_until(3000, [&] { return bells() == before + 1; })) return false;
    }
    return true;
  }

  // Writes over the whole pane, as if something else had, so that what shows next is what
  // the program draws anew.
  void scribble() {
    std::string tty = session_->tmux("display -p -t talv '#{pane_tty}'");
    tty.erase(tty.find_last_not_of('\n') + 1);
    tmuxtest::write_file(tty, "\x1b[H\x1b[2Jscribbled over");
  }

  bool screen_is(const std::vector<std::string>& rows) {
    return tmuxtest::poll_until(5000, [&] { return session_->screen_with_escapes() == rows; });
  }

  // The screen on 24 rows must be rows 1 to 24 of the same screen on 25 rows, colours,
  // cursor and all, with row 25 blank. The pane grows to 25 rows, the program draws anew,
  // and the pane goes back to 24 rows.
  void expect_rows_as_on_25(const std::string& where) {
    SCOPED_TRACE(where);
    tmuxtest::Session& s = *session_;
    const std::vector<std::string> on_24 = s.screen_with_escapes();
    ASSERT_EQ(on_24.size(), 24u);
    ASSERT_FALSE(std::any_of(on_24.begin(), on_24.end(),
                             [](const std::string& row) { return row.find(kEnlarge) != std::string::npos; }))
        << "80 x 24 shows the request to enlarge";
    const std::pair<int, int> cursor = s.cursor();
    const bool visible = s.cursor_visible();
    scribble();
    resize(80, 25);
    EXPECT_TRUE(tmuxtest::poll_until(5000, [&] {
      const std::vector<std::string> on_25 = s.screen_with_escapes();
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
  const std::vector<std::string> before = quiz.session().screen_with_escapes();
  quiz.resize(70, 20);
  ASSERT_TRUE(quiz.shows("Please make the terminal at least 80 x 25 (it is 70 x 20)."));
  quiz.watch_bells();
  EXPECT_TRUE(quiz.each_rings({"q", "Q", "a", "Enter", "F7"}));
  quiz.resize(80, 25);
  EXPECT_TRUE(quiz.screen_is(before)) << "the prompt did not come back as it was";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(quiz.session().screen_with_escapes(), before) << "a key acted";
  EXPECT_EQ(quiz.session().wait_exit(200), -1) << "the quiz ended";
  quiz.type("q");
  EXPECT_EQ(quiz.exit_status(), 0);
}

TEST(TooSmall, TheEditorTakesNoKeyBehindTheRequestToEnlarge) {
  Program edit("edit-small", TALVEDIT_PATH, 1);
  ASSERT_TRUE(edit.shows(kEditMenuPrompt));
  edit.keys({"a"});
  ASSERT_TRUE(edit.shows(kEntryHeader));
  edit.type("kept as typed");
  ASSERT_TRUE(edit.shows("kept as typed"));
  const std::vector<std::string> before = edit.session().screen_with_escapes();
  edit.resize(70, 20);
  ASSERT_TRUE(edit.shows("Please make the terminal at least 80 x 25 (it is 70 x 20)."));
  edit.watch_bells();
  EXPECT_TRUE(edit.each_rings({"x", "BSpace", "Home", "DC", "F4", "F5", "F9", "M-d", "F3", "y", "Enter", "Escape"}));
  edit.resize(80, 25);
  EXPECT_TRUE(edit.screen_is(before)) << "the editor did not come back as it was";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(edit.session().screen_with_escapes(), before) << "a key acted";
  edit.keys({"Escape"});
  ASSERT_TRUE(edit.shows(kAnswerPrompt));
  edit.type("Kept");
  edit.keys({"Enter"});
  ASSERT_TRUE(edit.shows(kSavePrompt));
  edit.keys({"y"});
  ASSERT_TRUE(edit.shows(kBackPrompt));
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
  EXPECT_EQ(program.session().tmux("display -p -t talv '#{alternate_on}'"), "0\n");
  EXPECT_TRUE(program.session().cursor_visible());
  EXPECT_FALSE(program.session().wait_for("\xe2\x99\xa5", 100)) << "Ctrl+C echoed as its glyph";
}

INSTANTIATE_TEST_SUITE_P(Where, CtrlC,
                         testing::Values(Interrupted{"QuizPrompt", TALVQUIZ_PATH, {"Space"}, kQuizPrompt},
                                         Interrupted{"QuizPause", TALVQUIZ_PATH, {}, kQuizPause},
                                         Interrupted{"TalveditMenu", TALVEDIT_PATH, {}, kEditMenuPrompt},
                                         Interrupted{"TalveditBrowser", TALVEDIT_PATH, {"e"}, kBrowserPrompt}),
                         [](const testing::TestParamInfo<Interrupted>& info) { return std::string(info.param.name); });

TEST(CtrlCInTheEditor, ChangesNothing) {
  Program edit("ctrl-c-editor", TALVEDIT_PATH, 1, {}, true);
  ASSERT_TRUE(edit.shows(kEditMenuPrompt));
  edit.keys({"a"});
  ASSERT_TRUE(edit.shows(kEntryHeader));
  edit.type("before");
  ASSERT_TRUE(edit.shows("before"));
  const std::vector<std::string> before = edit.session().screen_with_escapes();
  const std::pair<int, int> cursor = edit.session().cursor();
  edit.keys({"C-c"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(edit.session().screen_with_escapes(), before);
  EXPECT_EQ(edit.session().cursor(), cursor);
  edit.type(" after");
  ASSERT_TRUE(edit.shows("before after"));
  edit.keys({"Escape"});
  ASSERT_TRUE(edit.shows(kAnswerPrompt));
  edit.type("Both");
  edit.keys({"Enter"});
  ASSERT_TRUE(edit.shows(kSavePrompt));
  edit.keys({"y"});
  ASSERT_TRUE(edit.shows(kBackPrompt));
  EXPECT_EQ(edit.file("TALVO.TXT"), tmuxtest::numbered_file(1) + tmuxtest::record({"before after"}, "Both"));
  edit.keys({"n"});
  EXPECT_EQ(edit.exit_status(), 0);
}

TEST(CtrlZ, SuspendsTheEditorToTheShellAndFgBringsTheSameScreenBack) {
  Program edit("ctrl-z", TALVEDIT_PATH, 1, {}, true);
  ASSERT_TRUE(edit.shows(kEditMenuPrompt));
  edit.keys({"a"});
  ASSERT_TRUE(edit.shows(kEntryHeader));
  edit.type("suspended");
  edit.keys({"IC"});  // insert mode: the block cursor
  ASSERT_TRUE(edit.shows("suspended"));
  const std::vector<std::string> before = edit.session().screen_with_escapes();
  const std::pair<int, int> cursor = edit.session().cursor();
  edit.keys({"C-z"});
  ASSERT_TRUE(tmuxtest::poll_until(5000, [&] { return !edit.file("stty-stopped.txt").empty(); }));
  EXPECT_EQ(edit.file("stty-stopped.txt"), edit.file("stty-before.txt"));
  EXPECT_EQ(edit.session().tmux("display -p -t talv '#{alternate_on}'"), "0\n");
  tmuxtest::write_file(edit.dir() + "/go", "");
  EXPECT_TRUE(edit.screen_is(before));
  EXPECT_EQ(edit.session().cursor(), cursor);
  edit.type("!");
  ASSERT_TRUE(edit.shows("suspended!"));
  edit.keys({"Escape"});
  ASSERT_TRUE(edit.shows(kAnswerPrompt));
  edit.keys({"Enter"});
  ASSERT_TRUE(edit.shows(kSavePrompt));
  edit.keys({"y"});
  ASSERT_TRUE(edit.shows(kBackPrompt));
  EXPECT_EQ(edit.file("TALVO.TXT"), tmuxtest::numbered_file(1) + tmuxtest::record({"suspended!"}, ""));
  edit.keys({"n"});
  EXPECT_EQ(edit.exit_status(), 0);
  EXPECT_EQ(edit.file("stty-after.txt"), edit.file("stty-before.txt"));
}

}  // namespace
