// SPDX-License-Identifier: MIT
// What a recital's marks cost the user: the bytes the terminal backend sends for the marks
// screen (the frame after the Esc that ends the typing, against the typing screen the
// terminal shows then), and the time from that Esc to the marks drawn and their bytes made,
// in runs of 20 recitals over every verse (--all) of files of a thousand and of a million
// verses (320 MB, made in the benchmark's own directory and removed after). Judging a
// recital reads only its own verse, so the time must not grow with the file. The run is
// the quiz's own flow with the screen's recital window and marks on the scripted PC; the
// keys are typed into the editor through the scripted keyboard. Then practice in recite
// mode over a million verses, each with a recital in the history: the pass that reads the
// picked verses' levels and weak words back, against the pick it follows.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/statvfs.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/scripted.h"
#include "editor/editor.h"
#include "pc/screen_writer.h"
#include "pc/scripted.h"
#include "practice/history.h"
#include "practice/keys.h"
#include "practice/session.h"
#include "quiz/flow.h"
#include "quiz/quiz.h"
#include "quiz/recital_screen.h"
#include "verses/verses.h"
#include "window/twindow.h"

namespace {

using Clock = std::chrono::steady_clock;

const pc::TerminalProfile kSixteen{pc::ColourDepth::sixteen, pc::CursorShapes::decscusr};
const pc::TerminalProfile kEight{pc::ColourDepth::eight, pc::CursorShapes::decscusr};
const pc::TerminalProfile kMonochrome{pc::ColourDepth::none, pc::CursorShapes::decscusr};

// Verse i: three lines of 21 words.
verses::TALVO verse_record(long i) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  const std::string lines[3] = {"Verse " + std::to_string(i) + " under the hill of morning,",
                                "where the grey wind goes and the river runs;", "and so the verse ends there."};
  for (int k = 0; k < 3; ++k) std::memcpy(r.text[k], lines[k].data(), lines[k].size());
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %ld", i);
  return r;
}

// A verse file of `n` verses in a directory of its own, removed with it.
class VerseFile {
 public:
  explicit VerseFile(long n) {
    std::string pattern = "/tmp/talv-bench-recite-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    struct statvfs fs {};
    const unsigned long long needed = 2ULL * static_cast<unsigned long long>(n) * verses::kRecordSize;
    if (::statvfs(dir_.c_str(), &fs) != 0 || static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < needed)
      throw std::runtime_error("not enough free disk for the verses");
    path_ = dir_ + "/TALVO.TXT";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write the verse file");
    std::vector<verses::TALVO> chunk(1000);
    for (long done = 0; done < n; done += static_cast<long>(chunk.size())) {
      const auto count = static_cast<std::size_t>(std::min<long>(n - done, static_cast<long>(chunk.size())));
      for (std::size_t k = 0; k < count; ++k) chunk[k] = verse_record(done + static_cast<long>(k));
      if (std::fwrite(chunk.data(), sizeof(verses::TALVO), count, f) != count)
        throw std::runtime_error("cannot write the verse file");
    }
    std::fclose(f);
  }
  ~VerseFile() { std::filesystem::remove_all(dir_); }
  const std::string& dir() const { return dir_; }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

// The verse's lines as typed: the second word of the first line wrong, the first word of
// the second line left out, a word added to the last.
std::vector<std::string> typed_with_slips(const verses::TALVO& verse) {
  std::vector<std::string> lines = quiz::recite::verse_lines(verse);
  const std::size_t second = lines[0].find(' ') + 1;
  lines[0] = lines[0].substr(0, second) + "Zebra" + lines[0].substr(lines[0].find(' ', second));
  lines[1] = lines[1].substr(lines[1].find(' ') + 1);
  lines.back() += " again";
  return lines;
}

// The screen's face of a recital run, measured: the verse window and the recital window,
// the recital typed key by key into the editor, the marks drawn, each frame's bytes made by
// the screen writer as the terminal backend makes them.
class MeasuredFace final : public quiz::Face {
 public:
  explicit MeasuredFace(const pc::TerminalProfile& profile) : writer_(profile) {}

  void start(const quiz::Test&, const std::string&) override {
    console::window(1, 1, 80, 25);
    console::textbackground(0);
    console::clrscr();
    console::window(3, 3, 78, 24);
    console::textbackground(4);
    console::clrscr();
    verse_ = establish_record_window();
    set_border(verse_, 3);
    set_colors(verse_, ALL, 7, 0, 8);
    set_colors(verse_, ACCENT, 7, 0, 0);
    display_window(verse_);
    recital_ = quiz::screen::establish_recital_window(quiz::kRecitalTitle);
  }
  bool show_question(const quiz::Test& test, int q, bool) override {
    shown_ = quiz::question_text(test.mode, test.unit[q]);
    text_display(verse_, shown_.data(), static_cast<unsigned>(shown_.size()));
    return true;
  }
  char choose(const quiz::Test&, int) override { return 'Q'; }
  std::optional<std::string> type_answer(const quiz::Test&, int) override { return std::nullopt; }
  // The keys of the recital, then Esc: the typing screen goes to the terminal just before
  // the Esc is read, and the clock starts.
  std::vector<std::string> recite(const quiz::Test& test, int q) override {
    std::vector<int> keys;
    for (const std::string& line : typed_with_slips(*test.unit[q].correct)) {
      if (!keys.empty()) keys.push_back(key::ENTER);
      keys.insert(keys.end(), line.begin(), line.end());
    }
    std::size_t next = 0;
    pc::scripted::set_key_source([&, keys]() -> std::optional<pc::Keystroke> {
      if (next < keys.size()) return key::keystroke_of(keys[next++]);
      writer_.render(pc::scripted::frame());
      escaped_ = Clock::now();
      return key::keystroke_of(key::ESC);
    });
    set_title(recital_, quiz::kRecitalTitle);
    std::vector<std::string> typed = quiz::screen::type_recital(recital_);
    pc::scripted::set_key_source(nullptr);
    return typed;
  }
  void feedback(const quiz::Test&, int, const quiz::Feedback& feedback) override {
    quiz::screen::show_judged_recital(verse_, recital_, feedback);
    bytes_ += static_cast<double>(writer_.render(pc::scripted::frame()).size());
    seconds_ += std::chrono::duration<double>(Clock::now() - escaped_).count();
    ++recitals_;
    hide_window(recital_);
  }
  // The windows go as the statistics come, as on the screen.
  void statistics(const quiz::Test&, const quiz::Answers&, const std::vector<std::string>&) override {
    delete_window(recital_);
    delete_window(verse_);
  }
  void review(const quiz::Test&, const quiz::Answers&) override {}

  double mean_bytes() const { return bytes_ / recitals_; }
  double mean_seconds() const { return seconds_ / recitals_; }

 private:
  pc::ScreenWriter writer_;
  WINDOW* verse_ = nullptr;
  WINDOW* recital_ = nullptr;
  std::string shown_;
  Clock::time_point escaped_;
  double bytes_ = 0;
  double seconds_ = 0;
  int recitals_ = 0;
};

// One run of 20 recitals over every verse of the file; the mean time from Esc to the marks
// is the iteration's time, the mean bytes of the marks screen its counter.
void recitals_over(benchmark::State& state, const VerseFile& file, const pc::TerminalProfile& profile) {
  verses::use_file(file.path());
  double bytes = 0;
  unsigned seed = 0;
  for (auto _ : state) {
    console::scripted::install();
    quiz::Settings settings;
    settings.mode = quiz::Mode::recite;
    settings.all = true;
    quiz::Flow flow(settings, nullptr);
    if (flow.build(++seed)) {
      state.SkipWithError("the verse file gives no test");
      return;
    }
    MeasuredFace face(profile);
    flow.run(face);
    state.SetIterationTime(face.mean_seconds());
    bytes = face.mean_bytes();
  }
  state.counters["marks_bytes"] = bytes;
}

void BM_EscToMarks(benchmark::State& state) {
  const VerseFile file(state.range(0));
  recitals_over(state, file, kSixteen);
}
BENCHMARK(BM_EscToMarks)->Arg(1000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// The marks screen's bytes on terminals of 8 colours and of none.
void BM_MarksBytes(benchmark::State& state, const pc::TerminalProfile& profile) {
  const VerseFile file(1000);
  recitals_over(state, file, profile);
}
BENCHMARK_CAPTURE(BM_MarksBytes, sixteen_colours, kSixteen)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MarksBytes, eight_colours, kEight)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_MarksBytes, monochrome, kMonochrome)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

// A history of one recital a verse, a day before `now`, in one machine's review file.
void write_recitals(const std::string& state, long n, std::int64_t now) {
  std::filesystem::create_directories(state);
  std::FILE* f = std::fopen((state + "/bench-0000000000000001.reviews").c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot write the reviews");
  std::fprintf(f, "%s\n", std::string(practice::kReviewsHeading).c_str());
  for (long i = 0; i < n; ++i) {
    practice::Review review{practice::verse_key(verse_record(i)),
                            now - 86400 - i % 600,
                            2,
                            "recite",
                            {{"level", std::to_string(i % 4)}, {"weak", "verse,hill,river"}}};
    const std::string line = practice::review_line(review);
    if (std::fwrite(line.data(), 1, line.size(), f) != line.size())
      throw std::runtime_error("cannot write the reviews");
  }
  std::fclose(f);
}

// The pick of 20 recitals (due, least likely recalled first) and the levels read back for
// them: the pick's time is the iteration's, the pass's its counter.
void BM_RecitalLevelsReadBackAtAMillionReviews(benchmark::State& state) {
  const long n = state.range(0);
  const VerseFile file(n);
  const std::int64_t now = 1799143200;
  const std::string state_dir = file.dir() + "/state";
  write_recitals(state_dir, n, now);
  std::FILE* verses_file = std::fopen(file.path().c_str(), "rb");
  practice::VerseKeys keys;
  keys.add_file(verses_file);
  keys.sort();
  double pass = 0;
  for (auto _ : state) {
    practice::Session session(
        {state_dir, file.dir() + "/local", {}}, file.path(), practice::Settings{}, [now] { return now; }, false);
    const Clock::time_point start = Clock::now();
    const std::vector<int> asked = session.pick(keys, 20, 1, [](int) { return std::optional<verses::TALVO>(); });
    const Clock::time_point picked = Clock::now();
    const auto fields = session.last_fields("recite");
    const Clock::time_point read = Clock::now();
    if (fields.size() != asked.size()) state.SkipWithError("a picked verse's recital was not read back");
    state.SetIterationTime(std::chrono::duration<double>(picked - start).count());
    pass += std::chrono::duration<double>(read - picked).count();
    session.finish();
  }
  std::fclose(verses_file);
  state.counters["read_back_ms"] = pass * 1000 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RecitalLevelsReadBackAtAMillionReviews)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
