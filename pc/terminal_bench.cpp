// SPDX-License-Identifier: MIT
// What the terminal backend costs the user: the bytes sent for typical frames (counted from
// the screen writer, which is what the backend sends) and the CPU time a program uses while
// it waits for a key in a real pseudo-terminal.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "pc/codeset.h"
#include "pc/pc.h"
#include "pc/program.h"
#include "pc/screen_writer.h"

namespace {

using pc::kColumns;
using pc::kRows;

struct Screen {
  std::array<std::uint16_t, pc::kCells> cells;
  int column = 0;
  int row = 0;

  Screen() { cells.fill(0x0720); }
  pc::Frame frame() const { return pc::Frame{cells, column, row, pc::kUnderlineCursor}; }
  std::uint16_t& at(int x, int y) { return cells[static_cast<std::size_t>(y * kColumns + x)]; }
  void text(int x, int y, const std::string& s, std::uint8_t attribute) {
    for (const char c : s) at(x++, y) = pc::make_cell(static_cast<std::uint8_t>(c), attribute);
  }
};

// The record program's entry screen, roughly: a title line, a framed 60 x 5 editor window
// with a verse in it, a prompt line and a status line.
Screen entry_screen() {
  Screen s;
  s.text(0, 0, std::string(80, ' '), 0x70);
  s.text(30, 0, "Verse record entry", 0x70);
  s.at(9, 5) = 0x1FC9;
  s.at(70, 5) = 0x1FBB;
  s.at(9, 11) = 0x1FC8;
  s.at(70, 11) = 0x1FBC;
  for (int x = 10; x < 70; ++x) {
    s.at(x, 5) = 0x1FCD;
    s.at(x, 11) = 0x1FCD;
  }
  for (int y = 6; y < 11; ++y) {
    s.at(9, y) = 0x1FBA;
    s.at(70, y) = 0x1FBA;
    s.text(10, y, std::string(60, ' '), 0x1E);
  }
  s.text(12, 6, "Upon the hill the morning light", 0x1E);
  s.text(12, 7, "lies golden on the sleeping town,", 0x1E);
  s.text(12, 8, "and every roof and window bright", 0x1E);
  s.text(12, 9, "looks up as if to wear a crown.", 0x1E);
  s.text(0, 14, "Answer: ", 0x07);
  s.text(0, 24, " F1 Help  F2 Done  Esc Quit ", 0x30);
  s.column = 43;
  s.row = 9;
  return s;
}

std::size_t bytes_for(pc::ScreenWriter& writer, const Screen& s) { return writer.render(s.frame()).size(); }

void report(benchmark::State& state, std::size_t bytes) { state.counters["bytes"] = static_cast<double>(bytes); }

const pc::TerminalProfile kSixteen{pc::ColourDepth::sixteen, pc::CursorShapes::decscusr};

// A terminal whose locale is ASCII (LANG=C): lines through xterm's line-drawing set, or,
// without one, ASCII stand-ins.
pc::TerminalProfile ascii_profile(bool line_drawing) {
  pc::Codeset ascii("ANSI_X3.4-1968");
  pc::TerminalProfile profile = kSixteen;
  profile.glyphs = line_drawing ? pc::glyphs_for_codeset(ascii, "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~",
                                                         "\x1b(0", "\x1b(B", "")
                                : pc::glyphs_for_codeset(ascii, "", "", "", "");
  return profile;
}

const pc::TerminalProfile kAsciiLineDrawing = ascii_profile(true);
const pc::TerminalProfile kAsciiOnly = ascii_profile(false);

void BM_FirstFullFrame(benchmark::State& state, const pc::TerminalProfile& profile) {
  const Screen s = entry_screen();
  std::size_t bytes = 0;
  for (auto _ : state) {
    pc::ScreenWriter writer(profile);
    bytes = bytes_for(writer, s);
  }
  report(state, bytes);
}
BENCHMARK_CAPTURE(BM_FirstFullFrame, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_FirstFullFrame, ascii_line_drawing, kAsciiLineDrawing);
BENCHMARK_CAPTURE(BM_FirstFullFrame, ascii_only, kAsciiOnly);

// After the entry screen's first frame, each iteration writes the next letter (a to z, over
// and over) in the cell that `cell_to_change` picks (it may move the cursor too) and renders
// the frame; the bytes of the last frame are reported.
template <typename CellToChange>
void letters_written(benchmark::State& state, const pc::TerminalProfile& profile, CellToChange cell_to_change) {
  Screen s = entry_screen();
  pc::ScreenWriter writer(profile);
  bytes_for(writer, s);
  std::size_t bytes = 0;
  char c = 'a';
  for (auto _ : state) {
    const auto [x, y] = cell_to_change(s);
    s.at(x, y) = static_cast<std::uint16_t>(0x1E00 | c);
    c = c == 'z' ? 'a' : static_cast<char>(c + 1);
    bytes = bytes_for(writer, s);
  }
  report(state, bytes);
}

// One cell changes away from the cursor, which stays where it is.
void BM_OneCellChanged(benchmark::State& state, const pc::TerminalProfile& profile) {
  letters_written(state, profile, [](Screen&) { return std::pair{25, 7}; });
}
BENCHMARK_CAPTURE(BM_OneCellChanged, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_OneCellChanged, ascii_line_drawing, kAsciiLineDrawing);

// A key typed in the editor: the character at the cursor, the cursor one to the right.
void BM_CharacterTypedAtTheCursor(benchmark::State& state, const pc::TerminalProfile& profile) {
  letters_written(state, profile, [](Screen& s) {
    const std::pair at{s.column, s.row};
    s.column = s.column == 68 ? 44 : s.column + 1;
    return at;
  });
}
BENCHMARK_CAPTURE(BM_CharacterTypedAtTheCursor, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_CharacterTypedAtTheCursor, ascii_line_drawing, kAsciiLineDrawing);

// The editor window's 60 x 5 interior scrolled up by one line, as the window layer does it.
void BM_ScrollOf60By5(benchmark::State& state, const pc::TerminalProfile& profile) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Screen s = entry_screen();
    pc::ScreenWriter writer(profile);
    bytes_for(writer, s);
    for (int y = 6; y < 10; ++y) {
      for (int x = 10; x < 70; ++x) s.at(x, y) = s.at(x, y + 1);
    }
    s.text(10, 10, std::string(60, ' '), 0x1E);
    state.ResumeTiming();
    bytes = bytes_for(writer, s);
  }
  report(state, bytes);
}
BENCHMARK_CAPTURE(BM_ScrollOf60By5, utf8, kSixteen);
BENCHMARK_CAPTURE(BM_ScrollOf60By5, ascii_line_drawing, kAsciiLineDrawing);

// ---- Programs in a pseudo-terminal.

std::int64_t cpu_microseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec +
         usage.ru_stime.tv_usec;
}

// The child: a program on the software PC that shows the entry screen, waits for one key and
// tells the parent through `report_fd` how much CPU time the wait took.
[[noreturn]] void waiting_program(const char* pty_name, int report_fd) {
  setsid();
  const int tty = ::open(pty_name, O_RDWR);  // becomes the controlling terminal
  if (tty < 0) std::_Exit(1);
  ::setenv("TERM", "xterm-256color", 1);
  pc::start_program("terminal_bench");
  const Screen s = entry_screen();
  for (int i = 0; i < pc::kCells; ++i) pc::set_cell(i % kColumns, i / kColumns, s.cells[static_cast<std::size_t>(i)]);
  pc::present();
  const std::int64_t before = cpu_microseconds();
  pc::read_key();
  const std::int64_t used = cpu_microseconds() - before;
  if (::write(report_fd, &used, sizeof used) != sizeof used) std::_Exit(1);
  pc::end_program(0);
}

// The child: the entry screen on a 9600-baud line, a new page of verse for every key (the
// record browser's N), until q.
[[noreturn]] void paging_program(const char* pty_name, int) {
  setsid();
  const int tty = ::open(pty_name, O_RDWR);
  if (tty < 0) std::_Exit(1);
  termios line{};
  tcgetattr(tty, &line);
  cfsetospeed(&line, B9600);
  cfsetispeed(&line, B9600);
  tcsetattr(tty, TCSANOW, &line);
  ::setenv("TERM", "xterm-256color", 1);
  pc::start_program("terminal_bench");
  Screen s = entry_screen();
  for (int page = 0;; ++page) {
    for (int y = 6; y < 11; ++y) s.text(10, y, std::string(60, static_cast<char>('a' + (page + y) % 26)), 0x1E);
    s.text(8, 14, "Page " + std::to_string(page) + "   ", 0x07);
    for (int i = 0; i < pc::kCells; ++i) pc::set_cell(i % kColumns, i / kColumns, s.cells[static_cast<std::size_t>(i)]);
    if (pc::read_key().character == 'q') pc::end_program(0);
  }
}

// A program started in a fresh 80 x 25 pseudo-terminal: by default the waiting program.
class ProgramInPty {
 public:
  explicit ProgramInPty(void (*child)(const char*, int) = waiting_program) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0 || ::pipe(report_.data()) != 0) return;
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    ioctl(master_, TIOCSWINSZ, &size);
    const std::string pty_name = ptsname(master_);
    child_ = fork();
    if (child_ == 0) {
      child(pty_name.c_str(), report_[1]);
      std::_Exit(1);
    }
    ::close(report_[1]);
  }
  ~ProgramInPty() {
    ::close(report_[0]);
    ::close(master_);
  }
  ProgramInPty(const ProgramInPty&) = delete;
  ProgramInPty& operator=(const ProgramInPty&) = delete;

  bool running() const { return child_ > 0; }

  // Reads what the program writes to its terminal until `text` has come or `ms` have passed;
  // true when the text came.
  bool read_until(const std::string& text, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::array<char, 4096> buffer{};
    while (std::chrono::steady_clock::now() < end) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n <= 0) return false;
      output_.append(buffer.data(), static_cast<std::size_t>(n));
      if (!text.empty() && output_.find(text) != std::string::npos) return true;
    }
    return false;
  }

  void type(char key) {
    if (::write(master_, &key, 1) != 1) std::_Exit(1);
  }

  // Reads as a 9600-baud line delivers: at most 96 bytes every 100 ms, until nothing has
  // come for `quiet_ms`. The bytes read, and when the last of them came.
  std::pair<std::size_t, std::chrono::steady_clock::time_point> read_at_960_bytes_a_second(int quiet_ms) {
    std::size_t total = 0;
    auto last = std::chrono::steady_clock::now();
    std::array<char, 96> buffer{};
    for (;;) {
      pollfd fd{master_, POLLIN, 0};
      if (::poll(&fd, 1, quiet_ms) <= 0) return {total, last};
      const ssize_t n = ::read(master_, buffer.data(), buffer.size());
      if (n <= 0) return {total, last};
      total += static_cast<std::size_t>(n);
      last = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Ends the paging program.
  void quit() {
    type('q');
    read_until("", 500);
    int status = 0;
    waitpid(child_, &status, 0);
  }

  // Types a key, lets the program end and returns the CPU time its wait took (-1: unknown).
  std::int64_t finish() {
    std::int64_t used = -1;
    if (::write(master_, "q", 1) == 1 && ::read(report_[0], &used, sizeof used) != sizeof used) used = -1;
    read_until("", 200);
    int status = 0;
    waitpid(child_, &status, 0);
    return used;
  }

 private:
  int master_ = -1;
  std::array<int, 2> report_{-1, -1};
  pid_t child_ = -1;
  std::string output_;
};

void BM_TimeToFirstScreen(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ProgramInPty program;
    if (!program.running() || !program.read_until("Verse record entry", 5000)) {
      state.SkipWithError("the program did not show its screen");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    program.finish();
  }
}
BENCHMARK(BM_TimeToFirstScreen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_CpuWhileWaitingFiveSecondsForAKey(benchmark::State& state) {
  double cpu_ms = -1;
  for (auto _ : state) {
    ProgramInPty program;
    if (!program.running()) {
      state.SkipWithError("no pseudo-terminal");
      return;
    }
    program.read_until("", 5000);
    const std::int64_t used = program.finish();
    if (used < 0) state.SkipWithError("no report from the program");
    cpu_ms = static_cast<double>(used) / 1000.0;
  }
  state.counters["cpu_ms"] = cpu_ms;
}
BENCHMARK(BM_CpuWhileWaitingFiveSecondsForAKey)->Iterations(1)->Unit(benchmark::kSecond);

// Ten pages at key repeat (30 a second) over a 9600-baud line (a reader that takes 960 bytes
// a second): the bytes that cross the line from the first key on, and how long after the
// last key the last of them arrives (the lag of the screen behind the keys).
void BM_TenPagesAt9600Baud(benchmark::State& state) {
  double bytes = 0;
  double lag_ms = 0;
  for (auto _ : state) {
    ProgramInPty program(paging_program);
    if (!program.running() || !program.read_until("Verse record entry", 5000)) {
      state.SkipWithError("the program did not show its screen");
      return;
    }
    program.read_at_960_bytes_a_second(1000);
    std::chrono::steady_clock::time_point last_key;
    for (int page = 0; page < 10; ++page) {
      program.type('n');
      last_key = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    const auto [total, last_byte] = program.read_at_960_bytes_a_second(1500);
    bytes = static_cast<double>(total);
    lag_ms = std::chrono::duration<double, std::milli>(last_byte - last_key).count();
    state.SetIterationTime(lag_ms / 1000.0);
    program.quit();
  }
  state.counters["bytes"] = bytes;
  state.counters["lag_ms"] = lag_ms;
}
BENCHMARK(BM_TenPagesAt9600Baud)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
