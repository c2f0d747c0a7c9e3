// SPDX-License-Identifier: MIT
#include "tests/records/talvedit_session.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace recordtest {
namespace {

// The command that runs `program` as `user`.
std::string command_as(User user, const std::string& program) {
  // Root may write anything, so the refusals are tested as nobody; any other user is refused
  // what the test's file modes forbid.
  if (user == User::other && ::geteuid() == 0)
    return "setpriv --reuid=nobody --regid=nogroup --clear-groups " + program;
  return program;
}

}  // namespace

// Must be called while a test runs, since GoogleTest has no current test info outside one. A
// parameterised test's name holds a slash, so "EndsWithTheBannerAndStatus0/MenuQ" becomes
// "EndsWithTheBannerAndStatus0-MenuQ" and the tag stays a single path component.
std::string test_dir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string tag = info->name();
  for (char& c : tag)
    if (c == '/') c = '-';
  return scratchtest::make_dir("edit-" + tag);
}

void install_help_file(const std::string& dir) {
  tmuxtest::write_file(dir + "/talvhelp.hlp", tmuxtest::read_file(TALV_HELP_FILE));
}

Talvedit::Talvedit(const std::string& dir, User user, const std::string& subdir, const std::string& launcher,
                   const std::string& arguments)
    : dir_(dir) {
  const std::string cd = subdir.empty() ? "" : "cd " + subdir + " && ";
  std::string program = launcher.empty() ? TALVEDIT_PATH : launcher + " " + TALVEDIT_PATH;
  if (!arguments.empty()) program += " " + arguments;
  // A failed save keeps the verse typed in the state folder: the test's own, in `dir`.
  tmuxtest::Options options;
  options.env.push_back("XDG_STATE_HOME=" + dir + "/state");
  session_ = std::make_unique<tmuxtest::Session>(cd + "exec " + command_as(user, program), dir, options);
}

bool Talvedit::shows(const std::string& text) { return session_->wait_for(text); }

void Talvedit::keys(const std::vector<std::string>& names) { session_->send_keys(names); }

void Talvedit::type(const std::string& text) { session_->send_text(text); }

tmuxtest::Grid Talvedit::grid() { return tmuxtest::parse_capture(session_->screen_with_escapes()); }

std::string Talvedit::row(int y) { return session_->row(y); }

std::string Talvedit::text_line(int k) {
  return tmuxtest::text_at(tmuxtest::parse_capture(session_->screen()), kTextColumn, kTextRow + k, 60);
}

// `text` must come without trailing blanks, because the row is trimmed before the comparison.
bool Talvedit::row_is(int y, const std::string& text) {
  const bool shown = tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return tmuxtest::trimmed(row(y)) == text; });
  if (shown) session_->settle();
  return shown;
}

bool Talvedit::text_line_is(int k, const std::string& text) {
  const bool shown = tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return text_line(k) == text; });
  if (shown) session_->settle();
  return shown;
}

bool Talvedit::screen_is(const std::vector<std::string>& rows) {
  return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return session_->screen() == rows; });
}

bool Talvedit::cursor_is(int x, int y) { return session_->wait_cursor({x, y}) == std::make_pair(x, y); }

// Sleeps first and compares once. Polling would succeed at once on the old screen, before the key
// under test had any effect.
bool Talvedit::settled_on(const std::vector<std::string>& rows) {
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  return session_->screen() == rows;
}

// The hook appends a line to bells.txt in the test's directory, and bell_rung() waits for that
// file to hold something. An earlier ring therefore still counts until the test removes the file.
void Talvedit::watch_bells() {
  session_->tmux("set-hook -g alert-bell 'run-shell \"echo bell >>" + dir_ + "/bells.txt\"'");
}

bool Talvedit::bell_rung() {
  return tmuxtest::poll_until(tmuxtest::kWaitMs, [&] { return !tmuxtest::read_file(dir_ + "/bells.txt").empty(); });
}

bool Talvedit::open_browser() {
  if (!shows(kMenuPrompt)) return false;
  keys({"e"});
  return shows(kBrowserPrompt) && shows_record(0);
}

bool Talvedit::open_entry(const std::string& key) {
  if (!shows(kMenuPrompt)) return false;
  keys({key});
  return shows(kEntryHeader);
}

// Compares the whole row, so a "RECORD #: 10" on the screen does not pass for record 1.
bool Talvedit::shows_record(int k) {
  return row_is(kHeaderRow, std::string(9, ' ') + "RECORD #: " + std::to_string(k));
}

void Talvedit::type_answer(const std::string& answer) {
  keys(std::vector<std::string>(kAnswerLength, "BSpace"));
  if (!answer.empty()) type(answer);
}

bool Talvedit::finish_entry(const std::string& answer, const std::string& save_key) {
  keys({"Escape"});
  if (!shows(kAnswerPrompt)) return false;
  type_answer(answer);
  keys({"Enter"});
  if (!shows(kSavePrompt)) return false;
  keys({save_key});
  return true;
}

int Talvedit::exit_status() { return session_->wait_exit(); }

}  // namespace recordtest
