// SPDX-License-Identifier: MIT
// How much memory the programs hold when their first screen is up, against a small program
// of the same kind: `dialog --msgbox` (Debian's dialog package, a curses program). Each
// runs on a fresh 80 x 25 pseudo-terminal (TERM=xterm-256color, a UTF-8 locale) until its
// screen has come and the output has been quiet for a moment; then its resident set
// (VmRSS), peak (VmHWM) and the part of it that is its own, not shared with other programs
// (RssAnon), are read from /proc. All three run in every iteration, one after the other.
// Without dialog installed, the benchmark says so and measures only the programs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/tmux_session.h"
#include "tests/harness/verse_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDialogPath = "/usr/bin/dialog";

struct Program {
  std::string name;
  std::vector<std::string> argv;
  std::string first_screen;  // text its first screen shows
};

// The memory figures of /proc/PID/status, in kilobytes.
std::map<std::string, long> memory_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::map<std::string, long> figures;
  std::string line;
  while (std::getline(status, line)) {
    std::istringstream fields(line);
    std::string name;
    long kb = 0;
    if (fields >> name >> kb && (name == "VmRSS:" || name == "VmHWM:" || name == "RssAnon:")) {
      figures[name.substr(0, name.size() - 1)] = kb;
    }
  }
  return figures;
}

// A program on a pseudo-terminal of its own, in `dir`.
class OnTerminal {
 public:
  OnTerminal(const Program& program, const std::string& dir) {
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
    if (pid_ == 0) run(program, dir, slave);
  }
  ~OnTerminal() {
    ::kill(pid_, SIGTERM);
    while (read_some(200)) {}
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(master_);
  }
  OnTerminal(const OnTerminal&) = delete;
  OnTerminal& operator=(const OnTerminal&) = delete;

  // Waits until `text` has been shown and the output has been quiet for 300 ms.
  void wait_for_screen(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline || !read_some(1000)) throw std::runtime_error("no first screen showing " + text);
    }
    while (read_some(300)) {}
  }

  pid_t pid() const { return pid_; }

 private:
  [[noreturn]] static void run(const Program& program, const std::string& dir, const std::string& slave) {
    ::setsid();
    const int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::ioctl(tty, TIOCSCTTY, 0);
    for (int fd = 0; fd < 3; ++fd) ::dup2(tty, fd);
    ::setenv("TERM", "xterm-256color", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<char*> argv;
    for (const std::string& a : program.argv) argv.push_back(const_cast<char*>(a.c_str()));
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

  int master_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

std::vector<Program> programs() {
  std::vector<Program> list = {
      {"talvquiz", {TALVQUIZ_PATH}, "Try to guess by yourself"},
      {"talvedit", {TALVEDIT_PATH}, "Choice:"},
  };
  if (::access(kDialogPath, X_OK) == 0) {
    list.push_back({"dialog", {kDialogPath, "--msgbox", "Measured", "8", "40"}, "Measured"});
  }
  return list;
}

void BM_ResidentMemoryAtTheFirstScreen(benchmark::State& state) {
  const std::string dir = scratchtest::make_dir("memory");
  tmuxtest::write_file(dir + "/TALVO.TXT", tmuxtest::numbered_file(40));
  const std::vector<Program> list = programs();
  if (list.size() < 3) state.SetLabel("dialog is not installed (apt-get install dialog): programs only");
  std::map<std::string, long> figures;
  for (auto _ : state) {
    for (const Program& program : list) {
      OnTerminal run(program, dir);
      run.wait_for_screen(program.first_screen);
      for (const auto& [name, kb] : memory_of(run.pid())) figures[program.name + "_" + name + "_kB"] = kb;
    }
  }
  for (const auto& [name, kb] : figures) state.counters[name] = static_cast<double>(kb);
}
BENCHMARK(BM_ResidentMemoryAtTheFirstScreen)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
