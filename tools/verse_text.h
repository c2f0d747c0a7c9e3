// SPDX-License-Identifier: MIT
#pragma once
// The readable text form of a verse file, as talvconv reads and writes it: a line "@ answer"
// starts each record and up to five verse lines follow. The full description is
// kFormatDescription, which also heads every text that to_text writes.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "verses/verses.h"

namespace verse_text {

// The description of the text form, one line of prose per entry.
extern const std::vector<std::string_view> kFormatDescription;

struct Error {
  int line;  // 1-based line of the text
  std::string message;
};

struct Parsed {
  std::vector<verses::TALVO> records;
  std::vector<Error> errors;  // in line order; the records are only good when it is empty
};

// Reads the text form: UTF-8, each character turned into its code page 437 byte, so that
// lengths count characters. Every error found is reported, not only the first.
Parsed parse(std::string_view text);

// Writes records in the text form (UTF-8), headed by the description as comment lines. For any
// records, parse(to_text(records)) gives the same text fields and answers, and for a text
// that to_text wrote, to_text(parse(text).records) gives the text back exactly.
std::string to_text(const std::vector<verses::TALVO>& records);

struct Split {
  std::vector<verses::TALVO> records;
  std::size_t trailing_bytes;  // the piece after the last whole record
};

// The whole records of a verse file's bytes.
Split split_records(std::string_view bytes);

}  // namespace verse_text
