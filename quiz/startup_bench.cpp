// SPDX-License-Identifier: MIT
// What the user waits for when talvquiz starts: the time from starting the program to its
// first question screen with 100 verses, against the start-up alone (the banner of a run
// that finds no verse file, and that run's whole length less its 2-second pause), and the
// program's peak memory; the same with --all over a million verses (a 320 MB file made in
// the benchmark's own directory and removed after), and with --practice --all, which reads
// every verse to know it. Practice at 10^4, 10^6 and 10^7 verses with a review of every
// verse in the history: the first question against cat of the verse file and the reviews,
// and the time from an answer to its feedback against an fsync'd 320-byte append on the
// same disk; at 10^6 the same figures as ratios, with the memory practice adds a verse, and
// talvquiz --stats. The program runs on a pseudo-terminal of 80 x 25 whose output is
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
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "pc/scripted.h"
#include "practice/history.h"
#include "practice/session.h"
#include "practice/similar.h"
#include "quiz/quiz.h"
#include "quiz/screen.h"
#include "tests/harness/floor_timing.h"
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

  // Reads the terminal's output until `text` has come, after what earlier waits found; the
  // seconds since the start.
  double seconds_until(const std::string& text) { return seconds_until_any({text}); }
  double seconds_until_any(const std::vector<std::string>& texts) {
    for (;;) {
      const std::string shown = floortest::blanks_written(output_);
      for (const std::string& text : texts) {
        const std::size_t at = shown.find(text, seen_);
        if (at != std::string::npos) {
          seen_ = at + text.size();
          return std::chrono::duration<double>(Clock::now() - start_).count();
        }
      }
      if (!read_some()) throw std::runtime_error("the program ended before showing: " + texts.front() + "\n" + shown.substr(seen_));
    }
  }

  // Types `keys` at the terminal.
  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot type at the terminal");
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
    if (::poll(&p, 1, 60000) <= 0) return false;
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
  std::size_t seen_ = 0;
};

constexpr double kBannerPause = 2.0;

// The largest peak resident set of the runs, in kilobytes, and their mean processor time
// (user and system), in milliseconds: less swayed than the wall time by a busy machine.
class Usage {
 public:
  void add(const rusage& usage) {
    peak_ = std::max(peak_, usage.ru_maxrss);
    cpu_ms_ += milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    ++runs_;
  }
  void report(benchmark::State& state) const {
    state.counters["maxrss_kB"] = static_cast<double>(peak_);
    state.counters["cpu_ms"] = runs_ == 0 ? 0 : cpu_ms_ / runs_;
  }

 private:
  static double milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
  }
  long peak_ = 0;
  double cpu_ms_ = 0;
  int runs_ = 0;
};

// Each iteration's time: from the start in `dir` until `text` shows; the run is then ended.
void time_until_shown(benchmark::State& state, const std::string& dir, const char* text,
                      const std::vector<std::string>& args = {}) {
  Usage memory;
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
  Usage memory;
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

// A directory with a verse file of `n` numbered verses (320 bytes each), and with
// `with_reviews` a history in it that has a review of every verse, at every age of the last
// month, with its likeness as the quiz keeps it; removed with it at the end. Refused when
// the disk has not twice the room free.
class ManyVerses {
 public:
  explicit ManyVerses(long n, bool with_reviews = false) : dir_(make_dir("many")) {
    struct statvfs fs {};
    const unsigned long long needed = 2ULL * static_cast<unsigned long long>(n) * (verses::kRecordSize + 120);
    if (::statvfs(dir_.c_str(), &fs) != 0 || static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < needed)
      throw std::runtime_error("not enough free disk for the verses");
    std::FILE* f = std::fopen((dir_ + "/TALVO.TXT").c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write the verse file");
    std::FILE* reviews = nullptr;
    if (with_reviews) {
      std::filesystem::create_directories(dir_ + "/state/talvorine");
      reviews_ = dir_ + "/state/talvorine/" + practice::review_file_name("bench", 1);
      reviews = std::fopen(reviews_.c_str(), "wb");
      if (reviews == nullptr) throw std::runtime_error("cannot write the reviews");
      std::fprintf(reviews, "%s\n", std::string(practice::kReviewsHeading).c_str());
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<verses::TALVO> chunk(1000);
    for (long done = 0; done < n; done += static_cast<long>(chunk.size())) {
      const std::size_t count = static_cast<std::size_t>(std::min<long>(n - done, static_cast<long>(chunk.size())));
      for (std::size_t i = 0; i < count; ++i) {
        const long k = done + static_cast<long>(i);
        chunk[i] = numbered_record(static_cast<int>(k));
        if (reviews == nullptr) continue;
        const practice::Review review{practice::verse_key(chunk[i]), now - (k % 30) * 86400 - 3600, 1 + static_cast<int>(k % 4),
                                      "choice", practice::likeness_fields(practice::likeness_of(chunk[i]))};
        const std::string line = practice::review_line(review);
        std::fwrite(line.data(), 1, line.size(), reviews);
      }
      if (std::fwrite(chunk.data(), sizeof(verses::TALVO), count, f) != count)
        throw std::runtime_error("cannot write the verse file");
    }
    std::fclose(f);
    if (reviews != nullptr && std::fclose(reviews) != 0) throw std::runtime_error("cannot write the reviews");
    verse_path_ = std::filesystem::canonical(dir_ + "/TALVO.TXT").string();
  }
  ~ManyVerses() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  const std::string& reviews() const { return reviews_; }
  const std::string& verse_path() const { return verse_path_; }

 private:
  std::string dir_;
  std::string verse_path_;
  std::string reviews_;
};

void BM_FirstQuestionWithAllOfAMillionRecords(benchmark::State& state) {
  const ManyVerses verses(kMillion);
  time_until_shown(state, verses.dir(), "Try to guess by yourself", {"--all"});
}
BENCHMARK(BM_FirstQuestionWithAllOfAMillionRecords)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Practice over every verse reads the whole file once to know each verse by its bytes.
void BM_FirstQuestionWithPracticeAllOfAMillionRecords(benchmark::State& state) {
  const ManyVerses verses(kMillion);
  time_until_shown(state, verses.dir(), "Try to guess by yourself", {"--practice", "--all"});
}
BENCHMARK(BM_FirstQuestionWithPracticeAllOfAMillionRecords)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The practice benchmarks side by side: 10^4, 10^6 and 10^7 verses, five runs each.
void at_practice_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(10000)->Arg(kMillion)->Arg(10 * kMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

// The wall time of a program run in `dir` with `args` and its output to /dev/null, to its
// end; its usage added to `memory`.
double seconds_of(const std::string& dir, const std::vector<std::string>& args, Usage& memory) {
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    ::setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(args.front() + " failed");
  memory.add(usage);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// cat of the verse file and the reviews.
double cat_seconds(const ManyVerses& verses, Usage& memory) {
  return seconds_of(verses.dir(), {"cat", verses.dir() + "/TALVO.TXT", verses.reviews()}, memory);
}

// The wall time of cat reading the verse file and the reviews, the yardstick of the
// practice start-up below.
void BM_CatOfVersesAndReviews(benchmark::State& state) {
  const ManyVerses verses(state.range(0), true);
  Usage memory;
  for (auto _ : state) state.SetIterationTime(cat_seconds(verses, memory));
  memory.report(state);
}
BENCHMARK(BM_CatOfVersesAndReviews)->Apply(at_practice_sizes);

// The first question of --practice --all over a verse file whose every verse the history
// knows; the run ends before any answer, so each starts from the same history.
void BM_FirstPracticeQuestion(benchmark::State& state) {
  const ManyVerses verses(state.range(0), true);
  time_until_shown(state, verses.dir(), "Try to guess by yourself", {"--practice", "--all"});
}
BENCHMARK(BM_FirstPracticeQuestion)->Apply(at_practice_sizes);

// From the key of an answer to its feedback on the screen, one answer per iteration in a
// run of 100 questions over every verse of the file: with practice, whose history knows
// them all, what the saving of an answer adds to it, and without, the screen's own time.
// The seconds of each answer.
std::vector<double> answers_to_feedback(const std::string& dir, std::vector<std::string> args, int answers) {
  args.insert(args.end(), {"--all", "--questions=100", "--ahead"});
  if (std::find(args.begin(), args.end(), "--practice") == args.end()) args.pop_back();
  Run run(dir, args);
  // The last word of each praise and consolation: the screen writer moves the cursor over
  // blanks instead of writing them.
  std::vector<std::string> feedback;
  for (const std::string text : {quiz::right_ans[0], quiz::right_ans[1], quiz::right_ans[2], quiz::wrong_ans[0],
                                 quiz::wrong_ans[1], quiz::wrong_ans[2]}) {
    const std::size_t end = text.find_last_not_of(' ') + 1;
    const std::size_t start = text.rfind(' ', end - 1) + 1;
    feedback.push_back(text.substr(start, end - start));
  }
  std::vector<double> seconds;
  for (int k = 0; k < answers; ++k) {
    run.seconds_until("yourself,");
    run.type(" ");
    const double asked = run.seconds_until("choice:");
    run.type("A");
    seconds.push_back(run.seconds_until_any(feedback) - asked);
    run.type(" ");
  }
  return seconds;
}

void answer_to_feedback(benchmark::State& state, const std::vector<std::string>& args) {
  const ManyVerses verses(state.range(0), true);
  const std::vector<double> seconds = answers_to_feedback(verses.dir(), args, static_cast<int>(state.max_iterations));
  std::size_t k = 0;
  for (auto _ : state) state.SetIterationTime(seconds.at(k++));
}

void BM_PracticeAnswerToFeedback(benchmark::State& state) { answer_to_feedback(state, {"--practice"}); }
BENCHMARK(BM_PracticeAnswerToFeedback)
    ->Arg(10000)
    ->Arg(kMillion)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

void BM_AnswerToFeedbackWithoutPractice(benchmark::State& state) { answer_to_feedback(state, {}); }
BENCHMARK(BM_AnswerToFeedbackWithoutPractice)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// The yardstick of the answer's save: a record of 320 bytes appended to a file on the same
// disk and flushed to it; the seconds of each of `appends`.
std::vector<double> fsynced_appends(int appends) {
  const std::string dir = make_dir("append");
  const int fd = ::open((dir + "/appended").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot make the file to append to");
  const std::string record(verses::kRecordSize, 'x');
  std::vector<double> seconds;
  for (int k = 0; k < appends; ++k) {
    const Clock::time_point start = Clock::now();
    if (::write(fd, record.data(), record.size()) != static_cast<ssize_t>(record.size()) || ::fsync(fd) != 0)
      throw std::runtime_error("cannot append");
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  ::close(fd);
  std::filesystem::remove_all(dir);
  return seconds;
}

void BM_FsyncedRecordAppend(benchmark::State& state) {
  const std::vector<double> seconds = fsynced_appends(static_cast<int>(state.max_iterations));
  std::size_t k = 0;
  for (auto _ : state) state.SetIterationTime(seconds.at(k++));
}
BENCHMARK(BM_FsyncedRecordAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(100);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A practice run in-process over the verses `keys` of `verses`, the history's, with
// --ahead, so that a history of any age has questions, and the 100 verses it asks.
struct PracticeRun {
  PracticeRun(const ManyVerses& verses, const practice::VerseKeys& keys)
      : session({verses.dir() + "/state/talvorine", verses.dir() + "/local", {}}, verses.verse_path(), ahead(),
                [] { return std::int64_t{std::time(nullptr)}; }),
        asked(session.pick(keys, 100, 1, [](int) { return std::nullopt; })) {}
  static practice::Settings ahead() {
    practice::Settings settings;
    settings.ahead = true;
    return settings;
  }
  practice::Session session;
  std::vector<int> asked;
};

// The seconds of each of `answers` practice answers in-process, each saved and flushed, in a
// run over every verse of `verses`: what practice adds to an answer before its feedback.
std::vector<double> practice_answers(const ManyVerses& verses, int answers) {
  practice::VerseKeys keys;
  std::FILE* file = std::fopen((verses.dir() + "/TALVO.TXT").c_str(), "rb");
  if (file == nullptr || !keys.add_file(file)) throw std::runtime_error("cannot read the verse file");
  std::fclose(file);
  keys.sort();
  PracticeRun run(verses, keys);
  practice::Session& session = run.session;
  const std::vector<int>& asked = run.asked;
  std::vector<double> seconds;
  for (int k = 0; k < answers; ++k) {
    const verses::TALVO record = numbered_record(asked.at(static_cast<std::size_t>(k) % asked.size()));
    const Clock::time_point start = Clock::now();
    session.answer(record, k % 2 == 0 ? 3 : 1, "choice");
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  session.finish();
  return seconds;
}

double smallest(const std::vector<double>& values) {
  return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// Removes the caches practice keeps in the state folder of `verses`, so that the next run
// reads the verse file and every review.
void remove_caches(const ManyVerses& verses) {
  for (const auto& entry : std::filesystem::directory_iterator(verses.dir() + "/state/talvorine"))
    if (entry.path().extension() == ".cache") std::filesystem::remove(entry.path());
}

// The seconds to the first question of --practice --all --ahead in `verses`; the peak
// resident memory of the run raised into `kb`.
double first_practice_question(const ManyVerses& verses, long& kb) {
  Run run(verses.dir(), {"--practice", "--all", "--ahead"});
  const double first = run.seconds_until("Try to guess by yourself");
  rusage usage{};
  run.end(true, usage);
  kb = std::max(kb, usage.ru_maxrss);
  return first;
}

// The figures practice is held to at a million verses with a review each, as ratios (the
// smallest and the median of the runs): the first question of --practice --all against cat
// of the verse file (and of the verse file with the reviews), for a run that finds the cache
// the last one kept, and for one that finds none (the first run over a history, or one after
// the cache no longer holds), which reads the verse file and every review and writes the
// cache; the resident memory practice adds, in bytes a verse, against the first question of
// --all alone; the time practice adds to an answer (its review saved and flushed, the verse's
// schedule moved) against an fsync'd 320-byte append (medians).
void BM_PracticeRatiosAtAMillionVerses(benchmark::State& state) {
  const ManyVerses verses(kMillion, true);
  Usage cat_memory;
  std::vector<double> cats, cats_of_verses, cached, uncached;
  long practice_kb = 0, plain_kb = 0;
  for (auto _ : state) {
    cats.push_back(cat_seconds(verses, cat_memory));
    cats_of_verses.push_back(seconds_of(verses.dir(), {"cat", verses.dir() + "/TALVO.TXT"}, cat_memory));
    remove_caches(verses);
    uncached.push_back(first_practice_question(verses, practice_kb));
    cached.push_back(first_practice_question(verses, practice_kb));
    Run run(verses.dir(), {"--all"});
    run.seconds_until("Try to guess by yourself");
    rusage usage{};
    run.end(true, usage);
    plain_kb = std::max(plain_kb, usage.ru_maxrss);
    state.SetIterationTime(cached.back());
  }
  const double cat = median(cats_of_verses);
  state.counters["cat_ms"] = 1000 * cat;
  state.counters["first_question_ms"] = 1000 * median(cached);
  state.counters["first_run_ms"] = 1000 * median(uncached);
  state.counters["first_question_over_cat"] = median(cached) / cat;
  state.counters["first_question_over_cat_min"] = smallest(cached) / cat;
  state.counters["first_question_over_cat_with_reviews"] = median(cached) / median(cats);
  state.counters["first_run_over_cat"] = median(uncached) / cat;
  state.counters["first_run_over_cat_min"] = smallest(uncached) / cat;
  state.counters["first_run_over_cat_with_reviews"] = median(uncached) / median(cats);
  state.counters["practice_bytes_a_verse"] = static_cast<double>(practice_kb - plain_kb) * 1024 / kMillion;
  state.counters["answer_over_fsynced_append"] = median(practice_answers(verses, 50)) / median(fsynced_appends(100));
}
BENCHMARK(BM_PracticeRatiosAtAMillionVerses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// talvquiz --stats over a million verses with a review each, to its end.
void BM_StatsOfAMillionVerses(benchmark::State& state) {
  const ManyVerses verses(kMillion, true);
  Usage memory;
  for (auto _ : state) state.SetIterationTime(seconds_of(verses.dir(), {TALVQUIZ_PATH, "--stats"}, memory));
  memory.report(state);
}
BENCHMARK(BM_StatsOfAMillionVerses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The pick of a practice test of 20 over ten thousand verses, all of them reviewed in the
// history on disk: the keys made and sorted, the history read and replayed, and let go.
void BM_PracticePickOf10000Verses(benchmark::State& state) {
  const ManyVerses verses(10000, true);
  std::vector<verses::TALVO> records;
  for (int i = 0; i < 10000; ++i) records.push_back(numbered_record(i));
  std::uint64_t seed = 0;
  const practice::Place place{verses.dir() + "/state/talvorine", verses.dir() + "/local", {}};
  practice::Settings settings;
  settings.ahead = true;
  for (auto _ : state) {
    practice::VerseKeys keys;
    for (int i = 0; i < 10000; ++i) keys.add(i, records[static_cast<std::size_t>(i)]);
    keys.sort();
    practice::Session session(place, verses.verse_path(), settings, [] { return std::int64_t{std::time(nullptr)}; });
    benchmark::DoNotOptimize(session.pick(keys, 20, ++seed, [](int) { return std::nullopt; }));
    session.finish();
  }
}
BENCHMARK(BM_PracticePickOf10000Verses)->Unit(benchmark::kMicrosecond);

// What each practice answer costs before its feedback shows: its review appended to this
// machine's file and flushed to the disk, in a run over ten thousand verses.
void BM_SavePracticeAnswerOf10000Verses(benchmark::State& state) {
  const ManyVerses verses(10000, true);
  practice::VerseKeys keys;
  std::vector<verses::TALVO> records;
  for (int i = 0; i < 10000; ++i) records.push_back(numbered_record(i));
  for (int i = 0; i < 10000; ++i) keys.add(i, records[static_cast<std::size_t>(i)]);
  keys.sort();
  PracticeRun run(verses, keys);
  practice::Session& session = run.session;
  const std::vector<int>& asked = run.asked;
  std::size_t answers = 0;
  for (auto _ : state) {
    const int record = asked[answers % asked.size()];
    session.answer(records[static_cast<std::size_t>(record)], ++answers % 2 == 0 ? 3 : 1, "choice");
  }
  session.finish();
  if (!session.problems().empty()) state.SkipWithError(session.problems().front().c_str());
}
BENCHMARK(BM_SavePracticeAnswerOf10000Verses)->Unit(benchmark::kMillisecond);

void BM_GenerateTestOf100Records(benchmark::State& state) {
  console::scripted::install();
  std::vector<verses::TALVO> records;
  for (int i = 0; i < 100; ++i) records.push_back(numbered_record(i));
  quiz::Test test{};
  quiz::screen::Progress progress;
  unsigned seed = 0;
  for (auto _ : state) {
    console::window(1, 1, 80, 25);
    quiz::Random random(++seed);
    quiz::generate_test(records.data(), 100, random, test, quiz::kMaxQuestions, &progress);
    benchmark::DoNotOptimize(test);
  }
}
BENCHMARK(BM_GenerateTestOf100Records)->Unit(benchmark::kMicrosecond);

}  // namespace
