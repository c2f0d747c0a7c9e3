// SPDX-License-Identifier: MIT
#pragma once
// Drives a real program in a real terminal: a private tmux server with one 80 x 25 pane,
// status line off, keys sent with send-keys, the screen read with capture-pane.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/scratch_dir.h"

namespace tmuxtest {

// Writes `bytes` to `path` (binary); reads a whole file (empty when it cannot be read).
void write_file(const std::string& path, const std::string& bytes);
std::string read_file(const std::string& path);

// A copy of the program at `path` in a directory of its own, with no data directory beside
// it, so that of the shared data (the help file, the sample verses) it finds only what is
// installed.
std::string copy_without_data(const std::string& path);

// Quotes a string for /bin/sh.
std::string shell_quote(const std::string& s);

// The lines of `text`, without their line feeds.
std::vector<std::string> split_lines(const std::string& text);

// How long a test waits for something that must come: far longer than it takes on a busy
// machine of two cores under the sanitizers, and it costs nothing when the thing comes.
constexpr int kWaitMs = 30000;

// Calls `done` every 20 ms until it returns true (then true) or `timeout_ms` has passed
// (then false); it is called at least once.
bool poll_until(int timeout_ms, const std::function<bool()>& done);

// A command that runs `program` as a job of a shell with job control, as from an interactive
// shell: the program's process group (the program and a small shell that started it) is the
// terminal's foreground one. The terminal's settings (stty -g) are written to stty-before.txt
// before the job and to stty-after.txt after it; when the job stops, to stty-stopped.txt, and
// the job is brought back with fg once a file named "go" appears. The exit status is the
// program's.
std::string as_shell_job(const std::string& program);

struct Options {
  int columns = 80;
  int rows = 25;
  std::string term = "tmux-256color";  // TERM inside the pane
  std::vector<std::string> env;        // extra "NAME=value" for the program
  // The program's LC_ALL: the programs follow the locale's codeset, and the tests read the
  // screen as UTF-8 whatever locale the tests themselves run in.
  std::string locale = "C.UTF-8";
};

class Session {
 public:
  // Starts `command` (run by /bin/sh) in directory `dir`. Its standard output goes to
  // dir/stdout.txt and its standard error to dir/stderr.txt; its exit status is kept.
  Session(const std::string& command, const std::string& dir, const Options& options = {});
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // tmux key names ("F7", "Escape", "C-d", "Enter", "Up", "M-d", "BTab", ...), one per entry.
  void send_keys(const std::vector<std::string>& keys);
  // Literal text, typed as it stands.
  void send_text(const std::string& text);
  // Pastes `text` as the terminal pastes: all of it in one write, each line feed as a CR,
  // between the paste marks where the program has turned bracketed paste on.
  void paste(const std::string& text);
  // Sends `bytes` to the program as they stand, in one write, as a terminal sends keys
  // typed ahead.
  void send_bytes(const std::string& bytes);

  // The pane's rows as text (UTF-8), trailing blanks kept to the pane's width.
  std::vector<std::string> screen();
  std::string row(int y);
  // capture-pane -e: the rows with their SGR escape sequences.
  std::vector<std::string> screen_with_escapes();
  // The rows as the eye sees them, for comparing screens: each row's text, then the look of
  // each cell (a blank by its background, reverse video and underline alone, since its
  // foreground, bold and blink do not show).
  std::vector<std::string> screen_as_seen();

  // Polls the screen until `text` shows somewhere on it, then lets it settle; false after
  // `timeout_ms`.
  bool wait_for(const std::string& text, int timeout_ms = kWaitMs);
  // Polls until `text` is gone from the screen, then lets it settle.
  bool wait_gone(const std::string& text, int timeout_ms = kWaitMs);
  // Reads the pane until two readings in a row agree, colours and cursor included. A screen
  // that a program writes at once reaches the pane in parts (tmux reads a few kilobytes at a
  // time and answers between them), so what a wait found in one part says nothing of the
  // rest; the next reading has it all.
  void settle();

  std::pair<int, int> cursor();  // column, row, from 0
  // Polls until the cursor stands at `expected`, which a program places after the cells it
  // draws; where it stands then (elsewhere only after `timeout_ms`).
  std::pair<int, int> wait_cursor(std::pair<int, int> expected, int timeout_ms = kWaitMs);
  bool cursor_visible();

  // Waits for the program to end; its exit status, or -1 after `timeout_ms`.
  int wait_exit(int timeout_ms = kWaitMs);

  std::string standard_output();  // what the program wrote to standard output so far
  std::string standard_error();

  // Rings of the terminal's bell from now on, each a line of bells.txt in the directory.
  void watch_bells();
  int bells();
  // Sends the keys one by one and waits after each for its ring (tmux takes rings that come
  // close together as one). False when a ring did not come.
  bool each_rings(const std::vector<std::string>& keys);

  // Writes `bytes` to the pane's terminal, as another program would, past the one in it.
  void write_to_pane(const std::string& bytes);

  // Polls until tmux's `format` (e.g. "#{alternate_on}") for the pane reads `expected` (with
  // its line feed): the pane takes in what the program wrote a little after the program
  // wrote it, even when the program has ended. The last reading.
  std::string wait_display(const std::string& format, const std::string& expected, int timeout_ms = kWaitMs);

  // Runs `tmux <args>` against this session's server and returns its output.
  std::string tmux(const std::string& args);

 private:
  std::string dir_;
  std::string socket_;
  std::string target_;
};

}  // namespace tmuxtest
