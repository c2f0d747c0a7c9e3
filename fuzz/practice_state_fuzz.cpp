// SPDX-License-Identifier: MIT
// The practice state file as talvquiz reads it. Whatever parses must be written back as a
// text that parses to the same state, and that text must be written the same again; what
// does not parse leaves a fresh state.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/check.h"
#include "quiz/practice.h"

namespace {

constexpr const char* kVersePath = "/v/TALVO.TXT";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  quiz::PracticeState state;
  if (!quiz::parse_state(input, kVersePath, state)) {
    FUZZ_CHECK(state.run() == 1);
    FUZZ_CHECK(state.verses().empty());
    return 0;
  }
  for (const auto& [key, standing] : state.verses()) {
    FUZZ_CHECK(standing.box >= 1 && standing.box <= quiz::kBoxes);
    FUZZ_CHECK(standing.last >= 1 && standing.last < state.run());
  }
  // The next run's answers move the boxes within their bounds.
  quiz::PracticeState answered = state;
  for (const auto& [key, standing] : state.verses()) {
    const auto [before, after] = answered.answer(key, (key & 1) != 0);
    FUZZ_CHECK(before == standing.box);
    FUZZ_CHECK(after == ((key & 1) != 0 ? std::min(standing.box + 1, quiz::kBoxes) : 1));
  }
  const std::string text = quiz::format_state(answered, kVersePath);
  quiz::PracticeState again;
  FUZZ_CHECK(quiz::parse_state(text, kVersePath, again));
  FUZZ_CHECK(again.verses() == answered.verses());
  FUZZ_CHECK(again.run() == std::min(answered.run() + 1, quiz::kMostRuns));
  again.set_last_run(answered.run() - 1);
  FUZZ_CHECK(quiz::format_state(again, kVersePath) == text);
  return 0;
}
