// SPDX-License-Identifier: MIT
#pragma once
// The real talvedit in an 80 x 25 tmux pane, in a directory of its own. Positions count from
// 0: screen column, screen row.

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/screen_cells.h"
#include "tests/harness/tmux_session.h"

namespace recordtest {

inline constexpr const char* kBanner = "Talvorine Add Version 2.0";
inline constexpr const char* kMenuPrompt = "Choice: ";
inline constexpr const char* kBrowserPrompt = "(P)reviouse,(N)ext,(E)dit,(Q)uit: ";
inline constexpr const char* kEntryHeader = "{ESC} to finish";
inline constexpr const char* kAnswerPrompt = "Enter verse : ";
inline constexpr const char* kSavePrompt = "Save data? (Y/N) : ";
inline constexpr const char* kBackPrompt = "Back to the Main Menu.... (Y/N)? ";
inline constexpr const char* kHelpReturn = " [Help] to return";
inline constexpr const char* kCannotOpen = "Can't open file TALVO.TXT";
inline constexpr const char* kCannotWrite = "Can't write TALVO.TXT";

// The record window and the entry window: frame at column 9, row 4; interior 60 x 5.
inline constexpr int kTextColumn = 10;
inline constexpr int kTextRow = 5;
inline constexpr int kHeaderRow = 3;   // "RECORD #: %i", "NEW RECORD "
inline constexpr int kAnswerRow = 12;  // the browser's "Answer: %s"
inline constexpr int kAnswerLength = 19;  // the characters an answer line takes

// Who runs the program.
enum class User { self, other };

// A directory for one test: its tag names the running test.
std::string test_dir();

// Copies the shipped help file into `dir` as talvhelp.hlp.
void install_help_file(const std::string& dir);

class Talvedit {
 public:
  // Starts talvedit in `dir`, or in its subdirectory `subdir` when one is given. User::other
  // runs it as a user who may not write the test's files (nobody, when the tests run as root).
  // A `launcher` (a command such as "prlimit --fsize=N") runs talvedit when one is given;
  // `arguments` (as the shell reads them) follow the program's name. The state folder
  // (XDG_STATE_HOME), where a failed save keeps the verse typed, is `dir`/state.
  explicit Talvedit(const std::string& dir, User user = User::self, const std::string& subdir = "",
                    const std::string& launcher = "", const std::string& arguments = "");

  tmuxtest::Session& session() { return *session_; }

  // Waits for `text` to show; false when it does not come in time.
  bool shows(const std::string& text);
  void keys(const std::vector<std::string>& names);
  void type(const std::string& text);

  // The screen as cells, and as plain rows.
  tmuxtest::Grid grid();
  std::string row(int y);
  // Line k (0 to 4) of the record window or entry window, its 60 interior columns.
  std::string text_line(int k);
  // Each waits until the screen shows what is asked; false when it does not come in time.
  // Row y without its trailing blanks:
  bool row_is(int y, const std::string& text);
  // Line k (0 to 4) of the window, all 60 columns:
  bool text_line_is(int k, const std::string& text);
  bool screen_is(const std::vector<std::string>& rows);
  bool cursor_is(int x, int y);
  // Whether `rows` of the screen stay as they are for a short while.
  bool settled_on(const std::vector<std::string>& rows);

  // Rings of the terminal bell from now on.
  void watch_bells();
  bool bell_rung();

  // The menu's E, up to the browser on record 0.
  bool open_browser();
  // The menu's `key` (A or a), up to the empty entry window.
  bool open_entry(const std::string& key = "a");
  // Waits until the browser's header shows record `k` exactly (no stale digit after it).
  bool shows_record(int k);

  // At the answer line: erases what it shows (an edit's line starts with the record's
  // answer) and types `answer`.
  void type_answer(const std::string& answer);

  // The entry screen from the editor on: leaves the editor with Esc, types `answer` at the
  // answer line (type_answer) and Enter and answers the save prompt with `save_key` (a tmux
  // key name).
  // False when one of the screens did not come.
  bool finish_entry(const std::string& answer, const std::string& save_key);

  int exit_status();

 private:
  std::string dir_;
  std::unique_ptr<tmuxtest::Session> session_;
};

}  // namespace recordtest
