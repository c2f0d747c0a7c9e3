// SPDX-License-Identifier: MIT
// What the record browser costs on a long verse file of a million records (a 320 MB file
// made in the benchmark's own directory and removed after): End (the count of records from
// the file's length, then the last record read), one record shown (one positioned read
// under the shared lock), F through the whole file for a text that only the last record
// holds, the same F against its floors in the same run (cat of the verse file, and
// `grep -c -i` of the same text over the records' text form, as talvconv --to-text writes
// it), and a delete of the first record, which writes the file anew.

#include <benchmark/benchmark.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/harness/floor_timing.h"
#include "verses/verses.h"

namespace {

constexpr long kMillion = 1000000;

verses::TALVO numbered_record(long i) {
  verses::TALVO r;
  std::memset(&r, ' ', sizeof r);
  std::snprintf(r.text[0], sizeof r.text[0], "Verse %07ld of the benchmark", i);
  r.text[0][std::strlen(r.text[0])] = ' ';
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %07ld", i);
  return r;
}

// The records' text form: an "@ answer" line, then the verse lines up to the last one that
// is not blank, a blank line between records.
std::string text_form(const verses::TALVO& r) {
  std::string text = "@ " + verses::answer_of(r) + "\n";
  std::string lines;
  for (const auto& line : r.text) {
    const std::string_view shown(line, sizeof line);
    const std::size_t end = shown.find_last_not_of(' ');
    lines += std::string(shown.substr(0, end == std::string_view::npos ? 0 : end + 1)) + "\n";
    if (end != std::string_view::npos) {
      text += lines;
      lines.clear();
    }
  }
  return text + "\n";
}

// A directory holding a verse file of a million records, the last of which holds "needle",
// and with `with_text` their text form beside it; removed with all it holds when the
// benchmark ends.
class MillionFile {
 public:
  explicit MillionFile(bool with_text = false) {
    std::string pattern = "/tmp/talv-bench-browser-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    path_ = dir_ + "/TALVO.TXT";
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write the verse file");
    std::vector<verses::TALVO> chunk(1000);
    for (long k = 0; k < kMillion; k += static_cast<long>(chunk.size())) {
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = numbered_record(k + static_cast<long>(i));
      if (k + static_cast<long>(chunk.size()) == kMillion) std::memcpy(chunk.back().text[2], "a needle", 8);
      std::fwrite(chunk.data(), sizeof(verses::TALVO), chunk.size(), f);
      if (with_text) write_text(chunk);
    }
    if (std::fclose(f) != 0 || (text_ != nullptr && std::fclose(text_) != 0))
      throw std::runtime_error("cannot write the verse file");
    verses::use_file(path_);
  }
  const std::string& path() const { return path_; }
  std::string text_path() const { return dir_ + "/verses.txt"; }
  ~MillionFile() {
    verses::use_file("");
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
  }
  MillionFile(const MillionFile&) = delete;
  MillionFile& operator=(const MillionFile&) = delete;

 private:
  void write_text(const std::vector<verses::TALVO>& chunk) {
    if (text_ == nullptr) text_ = std::fopen(text_path().c_str(), "wb");
    if (text_ == nullptr) throw std::runtime_error("cannot write the text form");
    std::string text;
    for (const verses::TALVO& r : chunk) text += text_form(r);
    std::fwrite(text.data(), 1, text.size(), text_);
  }

  std::string dir_;
  std::string path_;
  std::FILE* text_ = nullptr;
};

bool room_for_two_files() {
  struct statvfs fs {};
  return ::statvfs("/tmp", &fs) == 0 &&
         static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize > 2ULL * kMillion * verses::kRecordSize;
}

void BM_EndOfAMillionRecords(benchmark::State& state) {
  if (!room_for_two_files()) return state.SkipWithError("no room in /tmp for the file");
  const MillionFile file;
  std::FILE* f = verses::open_file("r+b");
  verses::TALVO record{};
  for (auto _ : state) {
    const long last = verses::record_count(f) - 1;
    if (!verses::read_record(f, last, record)) state.SkipWithError("no last record");
    benchmark::DoNotOptimize(record);
  }
  std::fclose(f);
}
BENCHMARK(BM_EndOfAMillionRecords);

void BM_OneRecordShown(benchmark::State& state) {
  if (!room_for_two_files()) return state.SkipWithError("no room in /tmp for the file");
  const MillionFile file;
  std::FILE* f = verses::open_file("r+b");
  verses::TALVO record{};
  long k = 0;
  for (auto _ : state) {
    if (!verses::read_record(f, k, record)) state.SkipWithError("no record");
    benchmark::DoNotOptimize(record);
    k = (k + 1) % kMillion;
  }
  std::fclose(f);
}
BENCHMARK(BM_OneRecordShown);

void BM_FindThroughAMillionRecords(benchmark::State& state) {
  if (!room_for_two_files()) return state.SkipWithError("no room in /tmp for the file");
  const MillionFile file;
  std::FILE* f = verses::open_file("r+b");
  for (auto _ : state) {
    const verses::Found found = verses::find_record(f, 0, "NEEDLE");
    if (found.k != kMillion - 1) state.SkipWithError("not found");
  }
  std::fclose(f);
  state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_FindThroughAMillionRecords)->Unit(benchmark::kMillisecond);

// F against its floors, round by round: the search in the browser's process, then cat of
// the verse file and grep -c -i of the same text over the text form, each a program of its
// own run to its end. The counters give each one's minimum and median and F's ratios to them.
void BM_FindAgainstCatAndGrep(benchmark::State& state) {
  if (!room_for_two_files()) return state.SkipWithError("no room in /tmp for the file");
  const MillionFile file(true);
  std::FILE* f = verses::open_file("rb");
  floortest::Rounds find;
  floortest::Rounds cat;
  floortest::Rounds grep;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const verses::Found found = verses::find_record(f, 0, "NEEDLE");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (found.k != kMillion - 1) state.SkipWithError("not found");
    state.SetIterationTime(seconds);
    find.add(seconds);
    cat.add(floortest::run({"cat", file.path()}).seconds);
    const floortest::Ran grepped = floortest::run({"grep", "-c", "-i", "NEEDLE", file.text_path()});
    if (grepped.status != 0) state.SkipWithError("grep found no needle");
    grep.add(grepped.seconds);
  }
  std::fclose(f);
  floortest::report(state, find);
  floortest::report_against(state, find, "cat", cat);
  floortest::report_against(state, find, "grep", grep);
}
BENCHMARK(BM_FindAgainstCatAndGrep)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(21);

void BM_DeleteFromAMillionRecords(benchmark::State& state) {
  if (!room_for_two_files()) return state.SkipWithError("no room in /tmp for the file");
  const MillionFile file;
  for (auto _ : state) {
    std::FILE* f = verses::open_file("r+b");
    verses::TALVO first{};
    verses::read_record(f, 0, first);
    if (verses::delete_record(f, 0, first) != verses::Deleted::deleted) state.SkipWithError("not deleted");
    std::fclose(f);
  }
}
BENCHMARK(BM_DeleteFromAMillionRecords)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
