// SPDX-License-Identifier: MIT
#pragma once
// What the tests of practice share: verses of their own, and files read and written whole.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "files/files.h"
#include "verses/verses.h"

namespace practicetest {

// Verse `i`: "Verse I " and `text` on its first line, "Answer I" its answer.
inline verses::TALVO verse(int i, const char* text = "under the hill where the grey wind goes") {
  verses::TALVO r;
  std::memset(&r, ' ', sizeof r);
  const std::string line = "Verse " + std::to_string(i) + " " + text;
  std::memcpy(r.text[0], line.data(), std::min(line.size(), sizeof r.text[0]));
  std::memset(r.verse, 0, sizeof r.verse);
  std::snprintf(r.verse, sizeof r.verse, "Answer %d", i);
  return r;
}

inline std::string read_file(const std::string& path) { return files::read_file(path).value_or(""); }

inline void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace practicetest
