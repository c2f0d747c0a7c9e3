// SPDX-License-Identifier: MIT
// talvconv's text form both ways. The input is read as verse text and, separately, as the
// bytes of a verse file. Whatever parses must survive writing and reading again unchanged,
// and every verse file's whole records must survive the text form.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "tools/verse_text.h"

namespace {

bool same_record(const verses::TALVO& a, const verses::TALVO& b) {
  return std::memcmp(a.text, b.text, sizeof a.text) == 0 && verses::answer_of(a) == verses::answer_of(b);
}

bool same_records(const std::vector<verses::TALVO>& a, const std::vector<verses::TALVO>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_record(a[i], b[i])) return false;
  }
  return true;
}

// Records survive the text form, and the text the tool writes reads back to itself.
void check_text_form(const std::vector<verses::TALVO>& records) {
  const std::string text = verse_text::to_text(records);
  const verse_text::Parsed again = verse_text::parse(text);
  FUZZ_CHECK(again.errors.empty());
  FUZZ_CHECK(same_records(again.records, records));
  FUZZ_CHECK(verse_text::to_text(again.records) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const verse_text::Parsed parsed = verse_text::parse(input);
  for (std::size_t i = 1; i < parsed.errors.size(); ++i) {
    FUZZ_CHECK(parsed.errors[i].line >= parsed.errors[i - 1].line);
  }
  if (parsed.errors.empty()) check_text_form(parsed.records);

  const verse_text::Split split = verse_text::split_records(input);
  FUZZ_CHECK(split.records.size() * sizeof(verses::TALVO) + split.trailing_bytes == size);
  check_text_form(split.records);
  return 0;
}
