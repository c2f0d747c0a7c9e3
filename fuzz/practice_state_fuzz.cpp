// SPDX-License-Identifier: MIT
// The practice state file and its journal as talvquiz reads them: the input up to its first
// NUL byte is the state, the rest (after the NUL) the journal. A run that cannot read them
// leaves both byte for byte as they were (an empty journal may go); a run that can writes back a state that the next
// run reads without a problem, and that a run without answers leaves as it is.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "files/files.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_dir.h"
#include "quiz/practice.h"

namespace {

constexpr const char* kVersePath = "/v/TALVO.TXT";
constexpr int kVerses = 6;

verses::TALVO verse(int i) {
  verses::TALVO r;
  std::memset(&r, ' ', sizeof r);
  std::snprintf(r.text[0], sizeof r.text[0], "Verse %d", i);
  std::memset(r.verse, 0, sizeof r.verse);
  return r;
}

quiz::VerseKeys keys() {
  quiz::VerseKeys made;
  for (int i = 0; i < kVerses; ++i) made.add(i, verse(i));
  made.sort();
  return made;
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string state = fuzz::scratch_path("v.practice");
  static const std::string journal = state + ".journal";
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string state_text = input.substr(0, nul);
  write_file(state, state_text);
  std::remove(journal.c_str());
  if (nul != std::string::npos) write_file(journal, input.substr(nul + 1));
  const std::string journal_text = read_file(journal);
  const bool whole_file = size % 2 == 1;

  quiz::Practice practice(state, kVersePath);
  const std::vector<int> asked = practice.pick(keys(), whole_file, 3, size);
  FUZZ_CHECK(asked.size() == 3);
  long verses = 0;
  for (const long count : practice.counts()) verses += count;
  FUZZ_CHECK(verses == kVerses);
  for (const int record : asked) {
    const bool right = record % 2 == 0;
    const auto [before, after] = practice.answer(quiz::verse_key(verse(record)), right);
    FUZZ_CHECK(before >= 1 && before <= quiz::kBoxes);
    FUZZ_CHECK(after == (right ? std::min(before + 1, quiz::kBoxes) : 1));
  }
  const bool saved = practice.saving();
  practice.finish();
  if (!saved) {
    FUZZ_CHECK(!practice.problems().empty());
    FUZZ_CHECK(read_file(state) == state_text);
    // A journal is left as it was; one with nothing in it may go.
    if (journal_text.empty()) {
      FUZZ_CHECK(!exists(journal) || read_file(journal).empty());
    } else {
      FUZZ_CHECK(read_file(journal) == journal_text);
    }
    return 0;
  }
  FUZZ_CHECK(practice.problems().empty());
  FUZZ_CHECK(!exists(journal));

  // What was written reads again, and a run without answers on part of the file writes
  // nothing.
  const std::string written = read_file(state);
  quiz::Practice next(state, kVersePath);
  next.pick(keys(), false, 3, 1);
  next.finish();
  FUZZ_CHECK(next.problems().empty());
  FUZZ_CHECK(read_file(state) == written);
  return 0;
}
