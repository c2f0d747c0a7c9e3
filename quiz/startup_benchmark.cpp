// What the user waits for when talvquiz starts: the time from starting the program to its
// first question screen with 100 verses, against the start-up alone (the banner of a run
// that finds no verse file, and that run's whole length less its 2-second pause), and the
// program's peak memory. The program runs on a pseudo-terminal of 80 x 25 whose output is
// searched for the screen's text. The building of the test alone is measured in-process on
// the scripted PC.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/scripted.h"
#include "quiz/quiz.h"
#include "verses/verses.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string make_dir(const char* tag) {
  std::string pattern = std::string("/tmp/talv-bench-") + tag + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

verses::TALVO numbered_record(int i) {
  verses::TALVO r;
  std::memset(&r, ' ', sizeof r);
  std::snprintf(r.text[0], sizeof r.text[0], "Verse %03d of the benchmark", i);
  r.text[0][std::strlen(r.text[0])] = ' ';
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %03d", i);
  return r;
}

std::string dir_with_verses(int n) {
  const std::string dir = make_dir("verses");
  std::FILE* f = std::fopen((dir + "/TALVO.TXT").c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write the verse file");
  for (int i = 0; i < n; ++i) {
    const verses::TALVO r = numbered_record(i);
    std::fwrite(&r, sizeof r, 1, f);
  }
  std::fclose(f);
  return dir;
}

// talvquiz started in `dir` on a fresh pseudo-terminal that is its controlling terminal.
class Run {
 public:
  explicit Run(const std::string& dir) : start_(Clock::now()) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
      throw std::runtime_error("no pseudo-terminal");
    const std::string slave = ::ptsname(master_);
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master_, TIOCSWINSZ, &size);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) run_child(dir, slave);
  }

  ~Run() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
  }

  // Reads the terminal's output until `text` has come; the seconds since the start.
  double seconds_until(const std::string& text) {
    while (output_.find(text) == std::string::npos)
      if (!read_some()) throw std::runtime_error("the program ended before showing: " + text);
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

  // Ends the program (SIGTERM, after which it gives the terminal back) unless it has ended
  // already, and waits for it; the seconds from the start to its end.
  double end(bool terminate, rusage& usage) {
    if (terminate) ::kill(pid_, SIGTERM);
    while (read_some()) {
    }
    ::wait4(pid_, nullptr, 0, &usage);
    ended_ = true;
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  [[noreturn]] static void run_child(const std::string& dir, const std::string& slave) {
    ::setsid();
    const int tty = ::open(slave.c_str(), O_RDWR);
    if (tty < 0) ::_exit(127);
    ::ioctl(tty, TIOCSCTTY, 0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(tty, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::setenv("TERM", "xterm-256color", 1);
    ::execl(TALVQUIZ_PATH, "talvquiz", static_cast<char*>(nullptr));
    ::_exit(127);
  }

  // Appends what the terminal has; false once the program has closed it.
  bool read_some() {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) return false;
    char buf[4096];
    const ssize_t got = ::read(master_, buf, sizeof buf);
    if (got <= 0) return false;
    output_.append(buf, static_cast<std::size_t>(got));
    return true;
  }

  Clock::time_point start_;
  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

constexpr double kBannerPause = 2.0;

// The largest peak resident set of the runs, in kilobytes.
class PeakMemory {
 public:
  void add(const rusage& usage) { peak_ = std::max(peak_, usage.ru_maxrss); }
  void report(benchmark::State& state) const { state.counters["maxrss_kB"] = static_cast<double>(peak_); }

 private:
  long peak_ = 0;
};

// Each iteration's time: from the start in `dir` until `text` shows; the run is then ended.
void time_until_shown(benchmark::State& state, const std::string& dir, const char* text) {
  PeakMemory memory;
  for (auto _ : state) {
    Run run(dir);
    state.SetIterationTime(run.seconds_until(text));
    rusage usage{};
    run.end(true, usage);
    memory.add(usage);
  }
  memory.report(state);
}

void BM_FirstQuestionOf100Records(benchmark::State& state) {
  time_until_shown(state, dir_with_verses(100), "Try to guess by yourself");
}
BENCHMARK(BM_FirstQuestionOf100Records)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BannerWithoutVerseFile(benchmark::State& state) {
  time_until_shown(state, make_dir("empty"), "Talvorine Quiz Version 2.1");
}
BENCHMARK(BM_BannerWithoutVerseFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WholeRunWithoutVerseFileLessPause(benchmark::State& state) {
  const std::string dir = make_dir("empty");
  PeakMemory memory;
  for (auto _ : state) {
    Run run(dir);
    rusage usage{};
    state.SetIterationTime(run.end(false, usage) - kBannerPause);
    memory.add(usage);
  }
  memory.report(state);
}
BENCHMARK(BM_WholeRunWithoutVerseFileLessPause)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GenerateTestOf100Records(benchmark::State& state) {
  pc::scripted::install();
  std::vector<verses::TALVO> records;
  for (int i = 0; i < 100; ++i) records.push_back(numbered_record(i));
  quiz::Test test{};
  unsigned seed = 0;
  for (auto _ : state) {
    console::window(1, 1, 80, 25);
    quiz::generate_test(records.data(), 100, ++seed, test);
    benchmark::DoNotOptimize(test);
  }
}
BENCHMARK(BM_GenerateTestOf100Records)->Unit(benchmark::kMicrosecond);

}  // namespace
