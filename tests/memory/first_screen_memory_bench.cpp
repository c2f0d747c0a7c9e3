// SPDX-License-Identifier: MIT
// How much memory the programs hold when their first screen is up, and how long that screen
// takes to come, against programs of the same kind: `dialog --msgbox` and `nano` (Debian's
// dialog and nano packages, curses programs). Each runs on a fresh 80 x 25 pseudo-terminal
// (TERM=xterm-256color, a UTF-8 locale) until its screen has come and the output has been
// quiet for a moment; then its resident set (VmRSS), peak (VmHWM), the part of it that is
// its own, not shared with other programs (Private_Clean + Private_Dirty) and its anonymous
// part (RssAnon) are read from /proc. The time is from the fork to the screen's text, less
// the exec floor: /bin/true started the same way, to its end. Beside them, the floor of any
// program on the shared C++ run-time: one that only loads it with the terminal library and
// the locale (runtime_floor). All run in every round, one after the other.
//
// TALV_BENCH_PROGRAMS=DIR measures the talvquiz and talvedit in DIR (an installed package's
// /usr/games, say) instead of the build's. A peer that is not installed is left out, and
// the benchmark's label says so.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/floor_timing.h"
#include "tests/harness/scratch_dir.h"
#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::string first_screen;  // text its first screen shows
};

// The memory figures of /proc/PID/status and /proc/PID/smaps_rollup, in kilobytes.
std::map<std::string, long> memory_of(pid_t pid) {
  std::map<std::string, long> figures;
  for (const char* file : {"status", "smaps_rollup"}) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string name;
      long kb = 0;
      if (fields >> name >> kb) figures[name.substr(0, name.size() - 1)] = kb;
    }
  }
  return {{"VmRSS", figures["VmRSS"]},
          {"VmHWM", figures["VmHWM"]},
          {"RssAnon", figures["RssAnon"]},
          {"Private", figures["Private_Clean"] + figures["Private_Dirty"]}};
}

// A program on a pseudo-terminal of its own, in `dir`.
class OnTerminal {
 public:
  OnTerminal(const std::vector<std::string>& argv, const std::string& dir) : start_(Clock::now()) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    const std::string slave = ::ptsname(master_);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) run(argv, dir, slave);
  }
  ~OnTerminal() {
    if (!ended_) {
      ::kill(pid_, SIGTERM);
      while (read_some(200)) {}
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  // Waits until `text` has been shown, then until the output has been quiet for 300 ms; the
  // seconds from the start until the text came.
  double wait_for_screen(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (floortest::blanks_written(output_).find(text) == std::string::npos) {
      if (Clock::now() > deadline || !read_some(1000)) throw std::runtime_error("no first screen showing " + text);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    while (read_some(300)) {}
    return seconds;
  }

  // Waits for the program's end; the seconds from the start.
  double wait_for_end() {
    ::waitpid(pid_, nullptr, 0);
    ended_ = true;
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

  pid_t pid() const { return pid_; }

 private:
  [[noreturn]] static void run(const std::vector<std::string>& program, const std::string& dir,
                               const std::string& slave) {
    ::setsid();
    const int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::ioctl(tty, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const std::string& a : program) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  bool read_some(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t got = ::read(master_, buffer, sizeof buffer);
    if (got <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(got));
    return true;
  }

  Clock::time_point start_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

std::string program_path(const char* name, const char* built) {
  const char* dir = std::getenv("TALV_BENCH_PROGRAMS");
  return dir != nullptr && *dir != '\0' ? std::string(dir) + "/" + name : std::string(built);
}

std::vector<Program> programs(const std::string& dir, std::string& missing) {
  std::vector<Program> list = {
      {"talvquiz", {program_path("talvquiz", TALVQUIZ_PATH)}, "Try to guess by yourself"},
      {"talvedit", {program_path("talvedit", TALVEDIT_PATH)}, "Choice:"},
      {"runtime_floor", {RUNTIME_FLOOR_PATH}, "ready"},
  };
  const Program peers[] = {
      {"dialog", {"/usr/bin/dialog", "--msgbox", "Measured", "8", "40"}, "Measured"},
      {"nano", {"/usr/bin/nano", dir + "/notes.txt"}, "notes.txt"},
  };
  for (const Program& peer : peers) {
    if (::access(peer.argv[0].c_str(), X_OK) == 0) {
      list.push_back(peer);
    } else {
      missing += (missing.empty() ? "not installed (apt-get install dialog nano): " : ", ") + peer.name;
    }
  }
  return list;
}

// The seconds to the first screen above the exec floor: the least of the rounds over the
// floor's least, or the median over the floor's median.
double above_floor(const floortest::Rounds& program, const floortest::Rounds& floor, bool median) {
  return median ? program.median() - floor.median() : program.min() - floor.min();
}

// Every program's memory at its first screen and its time to it, round by round; the
// counters give each figure by program (the largest of the rounds for memory, in kB), the
// times above the exec floor (minimum and median), and talvquiz's and talvedit's ratios to
// each peer.
void BM_FirstScreen(benchmark::State& state) {
  const std::string dir = scratchtest::make_dir("memory");
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(40));
  std::string missing;
  const std::vector<Program> list = programs(dir, missing);
  if (!missing.empty()) state.SetLabel(missing);
  std::map<std::string, long> memory;
  std::map<std::string, floortest::Rounds> start;
  floortest::Rounds exec_floor;
  for (auto _ : state) {
    exec_floor.add(OnTerminal({"/bin/true"}, dir).wait_for_end());
    for (const Program& program : list) {
      OnTerminal run(program.argv, dir);
      start[program.name].add(run.wait_for_screen(program.first_screen));
      for (const auto& [name, kb] : memory_of(run.pid())) {
        long& largest = memory[program.name + "_" + name + "_kB"];
        largest = std::max(largest, kb);
      }
    }
  }
  for (const auto& [name, kb] : memory) state.counters[name] = static_cast<double>(kb);
  state.counters["exec_floor_ms_min"] = exec_floor.min() * 1000;
  for (const auto& [name, rounds] : start) {
    state.counters[name + "_start_ms_min"] = above_floor(rounds, exec_floor, false) * 1000;
    state.counters[name + "_start_ms_median"] = above_floor(rounds, exec_floor, true) * 1000;
  }
  for (const char* ours : {"talvquiz", "talvedit"}) {
    for (const char* peer : {"dialog", "nano"}) {
      if (start.count(peer) == 0) continue;
      const std::string pair = std::string(ours) + "_x_" + peer;
      for (const bool median : {false, true}) {
        state.counters[pair + (median ? "_start_median" : "_start_min")] =
            above_floor(start[ours], exec_floor, median) / above_floor(start[peer], exec_floor, median);
      }
      for (const char* figure : {"VmHWM", "VmRSS", "Private"}) {
        const auto kb = [&](const char* name) {
          return static_cast<double>(memory[name + std::string("_") + figure + "_kB"]);
        };
        state.counters[pair + "_" + figure] = kb(ours) / kb(peer);
      }
    }
  }
}
BENCHMARK(BM_FirstScreen)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace
