// SPDX-License-Identifier: MIT
// A line of a verse or a card's field built with many tabs: each tab's blanks are counted
// from the line's start, whatever the line's length so far, so that a long line of tabs
// takes a time in proportion to its length.

#include <benchmark/benchmark.h>

#include <cstddef>

#include "tools/verse_text.h"

namespace {

void BM_LineOfTabs(benchmark::State& state) {
  const auto tabs = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    verse_text::LineBytes line;
    for (std::size_t k = 0; k < tabs; ++k) {
      line.add_ascii("x");
      line.tab();
    }
    benchmark::DoNotOptimize(line.bytes().data());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LineOfTabs)->RangeMultiplier(4)->Range(1 << 8, 1 << 16)->Complexity();

}  // namespace
