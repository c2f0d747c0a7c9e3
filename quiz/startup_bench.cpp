// SPDX-License-Identifier: MIT
// What the user waits for when talvquiz starts: the time from starting the program to its
// first question screen with 100 verses, against the start-up alone (the banner of a run
// that finds no verse file, and that run's whole length less its 2-second pause), and the
// program's peak memory; the same with --all over a million verses (a 320 MB file made in
// the benchmark's own directory and removed after), and with --practice --all, which reads
// every verse to know it. The program runs on a pseudo-terminal of 80 x 25 whose output is
// searched for the screen's text. The building of the test alone, and the practice pick
// over ten thousand verses, are measured in-process on the scripted PC.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "pc/scripted.h"
#include "quiz/practice.h"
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
  explicit Run(const std::string& dir, std::vector<std::string> args = {}) : start_(Clock::now()) {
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
    if (pid_ == 0) run_child(dir, slave, args);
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
    while (read_some()) {}
    ::wait4(pid_, nullptr, 0, &usage);
    ended_ = true;
    return std::chrono::duration<double>(Clock::now() - start_).count();
  }

 private:
  [[noreturn]] static void run_child(const std::string& dir, const std::string& slave, std::vector<std::string> args) {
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
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    std::vector<char*> argv = {const_cast<char*>("talvquiz")};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(TALVQUIZ_PATH, argv.data());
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
void time_until_shown(benchmark::State& state, const std::string& dir, const char* text,
                      const std::vector<std::string>& args = {}) {
  PeakMemory memory;
  for (auto _ : state) {
    Run run(dir, args);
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

constexpr long kMillion = 1000000;

// A directory with a verse file of a million numbered verses (320 MB), removed with it at
// the end; refused when the disk has not twice that free.
class MillionVerses {
 public:
  MillionVerses() : dir_(make_dir("million")) {
    struct statvfs fs {};
    const unsigned long long needed = 2ULL * kMillion * verses::kRecordSize;
    if (::statvfs(dir_.c_str(), &fs) != 0 || static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < needed)
      throw std::runtime_error("not enough free disk for a million verses");
    std::FILE* f = std::fopen((dir_ + "/TALVO.TXT").c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write the verse file");
    std::vector<verses::TALVO> chunk(1000);
    for (long done = 0; done < kMillion; done += static_cast<long>(chunk.size())) {
      for (std::size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = numbered_record(static_cast<int>(done + static_cast<long>(i)));
      if (std::fwrite(chunk.data(), sizeof(verses::TALVO), chunk.size(), f) != chunk.size())
        throw std::runtime_error("cannot write the verse file");
    }
    std::fclose(f);
  }
  ~MillionVerses() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

void BM_FirstQuestionWithAllOfAMillionRecords(benchmark::State& state) {
  const MillionVerses verses;
  time_until_shown(state, verses.dir(), "Try to guess by yourself", {"--all"});
}
BENCHMARK(BM_FirstQuestionWithAllOfAMillionRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Practice over every verse reads the whole file once to know each verse by its bytes.
void BM_FirstQuestionWithPracticeAllOfAMillionRecords(benchmark::State& state) {
  const MillionVerses verses;
  time_until_shown(state, verses.dir(), "Try to guess by yourself", {"--practice", "--all"});
}
BENCHMARK(BM_FirstQuestionWithPracticeAllOfAMillionRecords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The pick of a practice test of 20 over ten thousand verses, a thousand of them known in
// every box and at every age, the rest new.
void BM_PracticePickOf10000Verses(benchmark::State& state) {
  std::vector<verses::TALVO> records;
  quiz::PracticeState practice;
  practice.set_last_run(40);
  for (int i = 0; i < 10000; ++i) {
    records.push_back(numbered_record(i));
    if (i % 10 == 0) practice.set(quiz::verse_key(records.back()), {1 + i % quiz::kBoxes, 1 + i % 40});
  }
  std::uint64_t seed = 0;
  for (auto _ : state) {
    quiz::Picker picker(practice, 20, ++seed);
    for (int i = 0; i < 10000; ++i) picker.add(i, records[static_cast<std::size_t>(i)]);
    benchmark::DoNotOptimize(picker.questions());
  }
}
BENCHMARK(BM_PracticePickOf10000Verses)->Unit(benchmark::kMicrosecond);

// What each practice answer costs before its feedback shows: the state of ten thousand
// verses written whole, flushed to the disk and renamed over the old one.
void BM_SavePracticeStateOf10000Verses(benchmark::State& state) {
  const std::string dir = make_dir("state");
  quiz::PracticeState practice;
  for (int i = 0; i < 10000; ++i) practice.set(quiz::verse_key(numbered_record(i)), {1 + i % quiz::kBoxes, 1});
  const std::string path = quiz::state_path("/bench/TALVO.TXT", dir.c_str(), nullptr);
  std::string problem;
  for (auto _ : state)
    if (!quiz::write_state(path, "/bench/TALVO.TXT", practice, problem)) state.SkipWithError(problem.c_str());
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SavePracticeStateOf10000Verses)->Unit(benchmark::kMillisecond);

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
