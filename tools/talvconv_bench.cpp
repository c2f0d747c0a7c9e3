// SPDX-License-Identifier: MIT
// talvconv's conversions on a large deck (a million verses unless an argument says
// otherwise: a 320 MB verse file, its text form, TSV and CSV cards, made in the benchmark's
// own directory and removed after), each against its floors in the same run, round by
// round: cat of the same input into a file beside the output, and the plain Python script
// doing the same job with the csv
// module (tools/bench/cards_peer.py, where python3 is installed). Counters: each one's
// minimum and median, talvconv's ratios to them, and talvconv's peak resident memory.

#include <benchmark/benchmark.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/harness/floor_timing.h"
#include "tools/bench_record.h"
#include "verses/verses.h"

namespace {

// The deck in every form talvconv reads, in a directory of its own that goes at the end.
class Deck {
 public:
  explicit Deck(long n) {
    std::string pattern = "/tmp/talv-bench-conv-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    struct statvfs fs {};
    if (::statvfs(dir_.c_str(), &fs) != 0 ||
        static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize < 8ULL * static_cast<unsigned long long>(n) * 320)
      throw std::runtime_error("not enough free disk for the deck");
    std::FILE* f = std::fopen(path("verses.bin").c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write the verse file");
    std::vector<verses::TALVO> chunk;
    for (long k = 0; k < n; ++k) {
      chunk.push_back(bench::numbered_record(k));
      if (chunk.size() == 4096 || k == n - 1) {
        std::fwrite(chunk.data(), sizeof(verses::TALVO), chunk.size(), f);
        chunk.clear();
      }
    }
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write the verse file");
    for (const auto& [option, name] : {std::pair{"--to-text", "verses.txt"}, std::pair{"--to-tsv", "cards.tsv"},
                                       std::pair{"--to-csv", "cards.csv"}}) {
      if (floortest::run({TALVCONV_PATH, option, path("verses.bin"), path(name)}).status != 0)
        throw std::runtime_error(std::string("cannot make ") + name);
    }
  }
  ~Deck() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  Deck(const Deck&) = delete;
  Deck& operator=(const Deck&) = delete;

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

struct Conversion {
  const char* option;  // talvconv's, and the script's without the dashes
  const char* input;
  const char* output;
};

// One conversion against cat of its input and the Python script, round by round.
void convert(benchmark::State& state, const Conversion& c) {
  const Deck deck(state.range(0));
  const std::string in = deck.path(c.input);
  const std::string out = deck.path(c.output);
  const bool python = floortest::installed("python3");
  if (!python) state.SetLabel("python3 is not installed: no script to compare with");
  floortest::Rounds ours;
  floortest::Rounds cat;
  floortest::Rounds script;
  long peak_kb = 0;
  for (auto _ : state) {
    std::filesystem::remove(out);
    const floortest::Ran ran = floortest::run({TALVCONV_PATH, c.option, in, out}, "/dev/null", "/dev/null");
    if (ran.status != 0) return state.SkipWithError("talvconv failed");
    state.SetIterationTime(ran.seconds);
    ours.add(ran.seconds);
    peak_kb = std::max(peak_kb, ran.peak_kb);
    std::filesystem::remove(out + ".cat");
    cat.add(floortest::run({"cat", in}, "/dev/null", out + ".cat").seconds);
    if (python) {
      std::filesystem::remove(out + ".py");
      const floortest::Ran peer = floortest::run({"python3", CARDS_PEER_PATH, c.option + 2, in, out + ".py"});
      if (peer.status != 0) return state.SkipWithError("the Python script failed");
      script.add(peer.seconds);
    }
  }
  floortest::report(state, ours);
  floortest::report_against(state, ours, "cat", cat);
  floortest::report_against(state, ours, "python", script);
  state.counters["peak_MB"] = static_cast<double>(peak_kb) / 1024;
}

constexpr long kMillion = 1000000;

void rounds(benchmark::internal::Benchmark* b) {
  b->Arg(kMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
}

void BM_ToVerses(benchmark::State& state) { convert(state, {"--to-verses", "verses.txt", "out.bin"}); }
BENCHMARK(BM_ToVerses)->Apply(rounds);
void BM_FromTsv(benchmark::State& state) { convert(state, {"--from-tsv", "cards.tsv", "out.bin"}); }
BENCHMARK(BM_FromTsv)->Apply(rounds);
void BM_FromCsv(benchmark::State& state) { convert(state, {"--from-csv", "cards.csv", "out.bin"}); }
BENCHMARK(BM_FromCsv)->Apply(rounds);
void BM_ToText(benchmark::State& state) { convert(state, {"--to-text", "verses.bin", "out.txt"}); }
BENCHMARK(BM_ToText)->Apply(rounds);
void BM_ToTsv(benchmark::State& state) { convert(state, {"--to-tsv", "verses.bin", "out.tsv"}); }
BENCHMARK(BM_ToTsv)->Apply(rounds);
void BM_ToCsv(benchmark::State& state) { convert(state, {"--to-csv", "verses.bin", "out.csv"}); }
BENCHMARK(BM_ToCsv)->Apply(rounds);

}  // namespace
