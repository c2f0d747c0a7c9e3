// SPDX-License-Identifier: MIT
#include "tests/harness/tmux_session.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "files/files.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/screen_cells.h"

namespace tmuxtest {
namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);
constexpr int kSettleMs = 2000;

// Runs a shell command and returns its standard output.
std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
  files::read_all(::fileno(pipe), out);
  ::pclose(pipe);
  return out;
}

bool file_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Every session has a server socket of its own, so a session started in the same directory
// right after another never reaches the earlier server while it shuts down. The path is
// kept short: a socket's path has room for about 100 bytes.
std::string new_socket_path() {
  static int sessions = 0;
  return scratchtest::temporary_base() + "/talv-tmux-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions) +
         ".sock";
}

}  // namespace

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string copy_without_data(const std::string& path) {
  const std::filesystem::path program(path);
  const std::string copy = scratchtest::make_dir("lonely-bin") + "/" + program.filename().string();
  std::filesystem::copy_file(program, copy);
  return copy;
}

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (const char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

std::string as_shell_job(const std::string& program) {
  // bash hands the terminal to its jobs only when its standard error is the terminal; a job
  // that stops gives the status 128 + SIGTSTP. A job that dies of SIGINT would end bash's
  // script too, so the job is a small shell that traps SIGINT (the program starts with the
  // default action) and keeps the program's status.
  const std::string job = "trap : INT; " + program + "; echo $? >.job-status";
  const std::string script = "exec 2>/dev/tty; set -m; stty -g </dev/tty >stty-before.txt; sh -c " + shell_quote(job) +
                             "; if [ $? = 148 ]; then stty -g </dev/tty >stty-stopped.txt; "
                             "while [ ! -e go ]; do sleep 0.05; done; fg >/dev/null; fi; "
                             "stty -g </dev/tty >stty-after.txt; exit $(cat .job-status)";
  return "exec bash -c " + shell_quote(script);
}

bool poll_until(int timeout_ms, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

Session::Session(const std::string& command, const std::string& dir, const Options& options)
    : dir_(dir), socket_(new_socket_path()), target_("talv:0.0") {
  // A status left by an earlier program in this directory is not this program's.
  std::remove((dir + "/.exit-status").c_str());
  std::string env = shell_quote("LC_ALL=" + options.locale) + " ";
  for (const std::string& e : options.env) env += shell_quote(e) + " ";
  // The pane runs the program with its output to files, records its exit status and stays
  // open, untouched, so the last screen can still be read.
  // The pane settles at its final size before the program starts (tmux may resize and
  // clear a new pane just after creating it).
  const std::string size = std::to_string(options.rows) + " " + std::to_string(options.columns);
  const std::string settle = "i=0; while [ \"$(stty size </dev/tty)\" != '" + size +
                             "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; sleep 0.1; clear; ";
  const std::string script =
      settle + "cd " + shell_quote(dir) + " && env " + env + "sh -c " + shell_quote(command) +
      " >stdout.txt 2>stderr.txt; echo $? >.exit-status.tmp && mv .exit-status.tmp .exit-status; exec sleep 86400";
  const std::string config = dir + "/.tmux.conf";
  write_file(config,
             "set-option -g status off\n"
             "set-option -g escape-time 10\n"
             "set-option -g default-terminal " +
                 shell_quote(options.term) + "\n");
  run("TERM=" + shell_quote(options.term) + " tmux -f " + shell_quote(config) + " -S " + shell_quote(socket_) +
      " new-session -d -s talv -x " + std::to_string(options.columns) + " -y " + std::to_string(options.rows) + " " +
      shell_quote(script) + " >/dev/null 2>&1");
}

Session::~Session() {
  run("tmux -S " + shell_quote(socket_) + " kill-server >/dev/null 2>&1");
  std::remove(socket_.c_str());
}

std::string Session::tmux(const std::string& args) {
  return run("tmux -S " + shell_quote(socket_) + " " + args + " 2>/dev/null");
}

void Session::send_keys(const std::vector<std::string>& keys) {
  for (const std::string& k : keys) tmux("send-keys -t " + target_ + " " + shell_quote(k));
}

// "--" ends the options, so that a text such as "-1" is typed, not read by tmux as a flag.
// tmux takes an argument that ends in ';' for the end of its command, and drops the ';',
// unless it is escaped: a text that ends in one has it escaped, so that it is typed.
void Session::send_text(const std::string& text) {
  std::string argument = text;
  if (argument.ends_with(';')) argument.insert(argument.size() - 1, "\\");
  tmux("send-keys -t " + target_ + " -l -- " + shell_quote(argument));
}

void Session::paste(const std::string& text) {
  const std::string file = dir_ + "/paste.bin";
  write_file(file, text);
  tmux("load-buffer -b talvpaste " + shell_quote(file));
  tmux("paste-buffer -d -p -b talvpaste -t " + target_);
}

void Session::send_bytes(const std::string& bytes) {
  const std::string file = dir_ + "/bytes.bin";
  write_file(file, bytes);
  tmux("load-buffer -b talvbytes " + shell_quote(file));
  tmux("paste-buffer -d -r -b talvbytes -t " + target_);
}

std::vector<std::string> Session::screen() { return split_lines(tmux("capture-pane -p -N -t " + target_)); }

std::string Session::row(int y) {
  const std::vector<std::string> rows = screen();
  return y >= 0 && y < static_cast<int>(rows.size()) ? rows[static_cast<std::size_t>(y)] : std::string();
}

std::vector<std::string> Session::screen_as_seen() {
  std::vector<std::string> rows;
  for (const std::vector<Cell>& row : parse_capture(screen_with_escapes())) {
    std::string text;
    std::string looks;
    for (const Cell& c : row) {
      text += c.glyph;
      const bool blank = c.glyph == " " || c.glyph.empty();
      looks += " " + std::to_string(c.bg) + (c.reverse ? "r" : "") + (c.underline ? "u" : "");
      if (!blank) looks += "/" + std::to_string(c.fg) + (c.bold ? "b" : "") + (c.blink ? "k" : "");
    }
    rows.push_back(text + " |" + looks);
  }
  return rows;
}

std::vector<std::string> Session::screen_with_escapes() {
  return split_lines(tmux("capture-pane -p -e -N -t " + target_));
}

bool Session::wait_for(const std::string& text, int timeout_ms) {
  const bool shown = poll_until(timeout_ms, [&] {
    for (const std::string& line : screen())
      if (line.find(text) != std::string::npos) return true;
    return false;
  });
  if (shown) settle();
  return shown;
}

bool Session::wait_gone(const std::string& text, int timeout_ms) {
  const bool gone = poll_until(timeout_ms, [&] {
    for (const std::string& line : screen())
      if (line.find(text) != std::string::npos) return false;
    return true;
  });
  if (gone) settle();
  return gone;
}

void Session::settle() {
  const std::string reading = "capture-pane -p -e -N -t " + target_ + " \\; display -p -t " + target_ +
                              " '#{cursor_x} #{cursor_y} #{cursor_flag}'";
  std::string last = tmux(reading);
  // A screen that goes on changing (a program still at work) is left after a short while.
  poll_until(kSettleMs, [&] {
    std::string now = tmux(reading);
    const bool same = now == last;
    last = std::move(now);
    return same;
  });
}

std::pair<int, int> Session::cursor() {
  std::istringstream in(tmux("display-message -p -t " + target_ + " '#{cursor_x} #{cursor_y}'"));
  int x = -1;
  int y = -1;
  in >> x >> y;
  return {x, y};
}

std::pair<int, int> Session::wait_cursor(std::pair<int, int> expected, int timeout_ms) {
  std::pair<int, int> at;
  poll_until(timeout_ms, [&] {
    at = cursor();
    return at == expected;
  });
  return at;
}

std::string Session::wait_display(const std::string& format, const std::string& expected, int timeout_ms) {
  std::string shown;
  poll_until(timeout_ms, [&] {
    shown = tmux("display -p -t " + target_ + " " + shell_quote(format));
    return shown == expected;
  });
  return shown;
}

bool Session::cursor_visible() {
  return tmux("display-message -p -t " + target_ + " '#{cursor_flag}'").rfind('1', 0) == 0;
}

int Session::wait_exit(int timeout_ms) {
  const std::string status_file = dir_ + "/.exit-status";
  if (!poll_until(timeout_ms, [&] { return file_exists(status_file); })) return -1;
  return std::atoi(read_file(status_file).c_str());
}

void Session::watch_bells() { tmux("set-hook -g alert-bell 'run-shell \"echo bell >>" + dir_ + "/bells.txt\"'"); }

int Session::bells() {
  const std::string lines = read_file(dir_ + "/bells.txt");
  return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
}

bool Session::each_rings(const std::vector<std::string>& keys) {
  for (const std::string& key : keys) {
    const int before = bells();
    send_keys({key});
    if (!poll_until(kWaitMs, [&] { return bells() == before + 1; })) return false;
  }
  return true;
}

void Session::write_to_pane(const std::string& bytes) {
  std::string tty = tmux("display -p -t " + target_ + " '#{pane_tty}'");
  tty.erase(tty.find_last_not_of('\n') + 1);
  if (tty.empty()) throw std::runtime_error("the pane has no terminal");
  write_file(tty, bytes);
}

std::string Session::standard_output() { return read_file(dir_ + "/stdout.txt"); }

std::string Session::standard_error() { return read_file(dir_ + "/stderr.txt"); }

}  // namespace tmuxtest
