// SPDX-License-Identifier: MIT
// The practice history as talvquiz reads it: the input up to its first NUL byte is this
// machine's review file, what follows up to the next NUL an old state file, the rest its
// journal. A run reads them, picks, answers and lets go: it never crashes, only ever adds to
// the review file (a file of a newer version it leaves as it was), removes the old state
// only once it is carried over, and what it wrote reads back with every answer in it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/files.h"
#include "fuzz/check.h"
#include "fuzz/fuzz_dir.h"
#include "practice/carry_over.h"
#include "practice/history.h"
#include "practice/session.h"

namespace {

constexpr const char* kVersePath = "/v/TALVO.TXT";
constexpr int kVerses = 6;
constexpr std::uint64_t kMachine = 0x1234;
constexpr std::int64_t kNow = 1799143200;

verses::TALVO verse(int i) {
  verses::TALVO r;
  std::memset(&r, ' ', sizeof r);
  std::snprintf(r.text[0], sizeof r.text[0], "Verse %d under the hill", i);
  std::memset(r.verse, 0, sizeof r.verse);
  return r;
}

practice::VerseKeys keys() {
  practice::VerseKeys made;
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

// The reviews the folder holds: read, as a second run reads them.
long reviews_in(const std::string& folder) {
  long read = 0;
  practice::ReviewFolder(folder).read([&](const practice::ReviewView&) { ++read; });
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = fuzz::scratch_path("state");
  static const std::string local = fuzz::scratch_path("local");
  static const std::string own = folder + "/" + practice::review_file_name(practice::host_name(), kMachine);
  static const std::string old = practice::old_state_path(folder, kVersePath);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(local);
  write_file(local + "/machine-id", practice::key_text(kMachine) + "\n");

  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t first = input.find('\0');
  const std::size_t second = first == std::string::npos ? first : input.find('\0', first + 1);
  const std::string reviews = input.substr(0, first);
  write_file(own, reviews);
  if (first != std::string::npos) write_file(old, input.substr(first + 1, second - first - 1));
  if (second != std::string::npos) write_file(old + ".journal", input.substr(second + 1));
  const bool had_old = exists(old);
  const std::string old_text = read_file(old);
  const long before = reviews_in(folder);

  practice::Settings settings;
  settings.ahead = true;
  practice::Session session({folder, local, {folder}}, kVersePath, settings, [] { return kNow; });
  const std::vector<int> asked = session.pick(keys(), 3, size, [](int k) { return std::optional(verse(k)); });
  FUZZ_CHECK(asked.size() <= 3);
  FUZZ_CHECK(session.figures().verses == kVerses);
  FUZZ_CHECK(session.figures().learned >= 0 && session.figures().learned <= kVerses);
  for (const int record : asked) {
    FUZZ_CHECK(record >= 0 && record < kVerses);
    const practice::Standing after = session.answer(verse(record), 1 + record % 4, "choice");
    FUZZ_CHECK(after.due_day > session.today() && after.memory.stability >= practice::kLeastStability);
  }
  const bool saved = session.saving();
  session.finish();

  const std::string now = read_file(own);
  if (!saved) {
    FUZZ_CHECK(!session.problems().empty());
    FUZZ_CHECK(now == reviews);
  } else {
    // Only ever added to: a line feed first when its last line was unfinished.
    FUZZ_CHECK(now.starts_with(reviews));
    FUZZ_CHECK(reviews_in(folder) >= before + static_cast<long>(asked.size()));
  }
  // An old state goes only once carried over, which a run that saves does when it can read it.
  if (had_old && exists(old)) FUZZ_CHECK(read_file(old) == old_text);
  return 0;
}
