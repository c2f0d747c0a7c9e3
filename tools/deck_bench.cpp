// SPDX-License-Identifier: MIT
// The card reader on its own, without the files: 100,000 cards of three lines (one in ten
// with letters outside ASCII) in CSV and in TSV as --to-csv and --to-tsv write them, read
// in memory a megabyte at a time, as talvconv gives them; and the same CSV with one card in
// ten the same as one before it. Time per card.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tools/bench_record.h"
#include "tools/deck.h"

namespace {

constexpr long kCards = 100000;

// The records, every `again`-th one the same as the one `again` before it (none for 0).
std::vector<verses::TALVO> records(long again) {
  std::vector<verses::TALVO> all;
  for (long i = 0; i < kCards; ++i) all.push_back(again != 0 && i % again == again - 1 ? all[i - again + 1] : bench::numbered_record(i));
  return all;
}

// The records kept in memory made once, so that the reader's own work is timed.
class Kept final : public deck::Records {
 public:
  Kept() { records_.reserve(kCards); }
  void take(const verses::TALVO& record, int) override { records_.push_back(record); }
  std::size_t kept(std::size_t k, std::span<verses::TALVO> out) override {
    const std::size_t count = std::min(out.size(), records_.size() - k);
    std::copy_n(records_.begin() + static_cast<long>(k), count, out.begin());
    return count;
  }
  void leave_out(std::span<const std::size_t>) override {}
  std::size_t count() const { return records_.size(); }
  void clear() { records_.clear(); }

 private:
  std::vector<verses::TALVO> records_;
};

void read_cards(benchmark::State& state, const std::string& text, deck::Form form, std::size_t duplicates) {
  deck::ReadOptions options;
  options.form = form;
  Kept kept;
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  for (auto _ : state) {
    kept.clear();
    deck::Reader reader(options, kept);
    for (std::size_t at = 0; at < text.size(); at += kPiece) reader.add(std::string_view(text).substr(at, kPiece));
    const deck::Read read = reader.finish();
    if (kept.count() != static_cast<std::size_t>(kCards) || read.duplicates != duplicates)
      return state.SkipWithError("the cards did not read back");
  }
  state.SetItemsProcessed(state.iterations() * kCards);
  state.SetBytesProcessed(state.iterations() * static_cast<long>(text.size()));
}

void BM_ReadCsv(benchmark::State& state) { read_cards(state, deck::to_csv(records(0)), deck::Form::csv, 0); }
BENCHMARK(BM_ReadCsv)->Unit(benchmark::kMillisecond);

void BM_ReadTsv(benchmark::State& state) { read_cards(state, deck::to_tsv(records(0)), deck::Form::tsv, 0); }
BENCHMARK(BM_ReadTsv)->Unit(benchmark::kMillisecond);

void BM_ReadCsvWithDuplicates(benchmark::State& state) {
  read_cards(state, deck::to_csv(records(10)), deck::Form::csv, kCards / 10);
}
BENCHMARK(BM_ReadCsvWithDuplicates)->Unit(benchmark::kMillisecond);

}  // namespace
