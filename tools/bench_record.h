// SPDX-License-Identifier: MIT
// The verse record the talvconv benchmarks convert: three lines, one in ten with letters
// outside ASCII, and its answer, all numbered by `i`.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "verses/verses.h"

namespace bench {

inline verses::TALVO numbered_record(long i) {
  verses::TALVO r;
  std::memset(r.text, ' ', sizeof r.text);
  std::memset(r.verse, 0, sizeof r.verse);
  const std::string lines[] = {
      "Verse " + std::to_string(i) + " of the benchmark, a line of some length,",
      i % 10 == 0 ? "with a caf\x82 cr\x8Ame and a na\x8Bve line" : "with a second line, and words that wrap",
      "and the third of it.",
  };
  for (std::size_t k = 0; k < 3; ++k)
    std::memcpy(r.text[k], lines[k].data(), std::min<std::size_t>(lines[k].size(), 60));
  const std::string answer = "Answer " + std::to_string(i);
  std::memcpy(r.verse, answer.data(), std::min(answer.size(), sizeof r.verse - 1));
  return r;
}

}  // namespace bench
