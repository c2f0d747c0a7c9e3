// SPDX-License-Identifier: MIT
// The rows of card files: fields between separators, quoted fields over lines, and the
// separator a file's first rows show.

#include "tools/card_rows.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <utility>

#include "tools/deck.h"

namespace deck {
namespace {

// A test's result seen as two words.
typedef std::uint64_t Words __attribute__((vector_size(16)));

// The offset of the first byte found in a word of a test, in memory order.
std::size_t first_set_byte(std::uint64_t word) {
  // The first byte in memory is the lowest one on a little-endian machine and the highest on a
  // big-endian one, so zeros are counted from that end: little-endian 0xFF0000 has 16, which gives
  // byte 2.
  const int bit = std::endian::native == std::endian::little ? std::countr_zero(word) : std::countl_zero(word);
  return static_cast<std::size_t>(bit) / 8;
}

// A word of a test without its first `bytes` bytes (fewer than 8), in memory order.
std::uint64_t without_first_bytes(std::uint64_t word, std::size_t bytes) {
  const auto bits = static_cast<int>(8 * bytes);
  return std::endian::native == std::endian::little ? word >> bits << bits : word << bits >> bits;
}

}  // namespace

// Gives the offset of the first hit at or after `from`, which must be below 16, or sizeof(Block)
// when there is none. With `from` at 10 the low word is dropped whole and the high word loses its
// first 2 bytes.
std::size_t first_found_in(Block found, std::size_t from) {
  const Words words = reinterpret_cast<Words>(found);
  const std::uint64_t low = from < 8 ? without_first_bytes(words[0], from) : 0;
  const std::uint64_t high = from < 8 ? words[1] : without_first_bytes(words[1], from - 8);
  if (low != 0) return first_set_byte(low);
  if (high != 0) return 8 + first_set_byte(high);
  return sizeof(Block);
}

std::size_t first_of(std::string_view text, std::size_t pos, char a, char b, char c) {
  const auto x = static_cast<unsigned char>(a);
  const auto y = static_cast<unsigned char>(b);
  const auto z = static_cast<unsigned char>(c);
  return first_found(
      text, pos, [=](Block block) { return static_cast<Block>((block == x) | (block == y) | (block == z)); },
      [=](char d) { return d == a || d == b || d == c; });
}

// The length of the line end at `pos`: 2 for \r\n, 1 for a lone \n or \r, 0 when there is none or
// the text is over.
std::size_t line_end_at(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return 0;
  if (text[pos] == '\n') return 1;
  if (text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool is_blank_row(const Row& row) {
  return std::all_of(row.fields.begin(), row.fields.end(), [](std::string_view f) { return trimmed(f).empty(); });
}

// When more text may follow, a final \r is held back: its \n might come next, and taking the \r
// alone would count one line end as two.
RowReader::RowReader(std::string_view text, std::size_t pos, int line, std::string separator, bool quoted, bool whole)
    : text_(whole || !text.ends_with('\r') ? text : text.substr(0, text.size() - 1)),
      pos_(pos),
      line_(line),
      separator_(std::move(separator)),
      quoted_(quoted),
      whole_(whole) {}

bool RowReader::next(Row& row) {
  if (pos_ >= text_.size()) return false;
  const std::size_t start = pos_;
  const int start_line = line_;
  // A row that reaches the end of a partial text may be incomplete, so position and line go back
  // to its start and it can be read again with more text. In a whole text it is simply the last
  // row.
  if (!read_row(row) && !whole_) {
    pos_ = start;
    line_ = start_line;
    return false;
  }
  return true;
}

// Reads the row at pos_; false when it ran to the end of the text.
bool RowReader::read_row(Row& row) {
  row.line = line_;
  row.fields.clear();
  row.unquoted.clear();
  row.error.clear();
  for (;;) {
    if (quoted_ && pos_ < text_.size() && text_[pos_] == '"') {
      read_quoted_field(row);
    } else {
      read_plain_field(row);
    }
    if (at_separator()) {
      // Going round again after a separator gives "a," its second, empty field.
      pos_ += separator_.size();
      continue;
    }
    if (!row.error.empty()) skip_rest_of_line();
    if (pos_ >= text_.size()) return false;
    end_line();
    return true;
  }
}

bool RowReader::at_separator() const {
  // The first byte is compared before the whole separator, which may be longer than one byte.
  return pos_ < text_.size() && text_[pos_] == separator_[0] && text_.substr(pos_).starts_with(separator_);
}

bool RowReader::at_field_end() const {
  return pos_ >= text_.size() || at_separator() || line_end_at(text_, pos_) != 0;
}

void RowReader::read_plain_field(Row& row) {
  const std::size_t start = pos_;
  for (;;) {
    // This may stop on a byte that merely begins like the separator; the loop then steps over it.
    // With "::" the text "a:b::c" gives "a:b" first.
    pos_ = first_of(text_, pos_, separator_[0], '\r', '\n');
    if (at_field_end()) break;
    ++pos_;
  }
  row.fields.push_back(text_.substr(start, pos_ - start));
}

// A field in quotes: "" stands for a quote, and line ends belong to the field.
void RowReader::read_quoted_field(Row& row) {
  ++pos_;
  std::size_t run = pos_;            // the start of the field's bytes not yet in `unquoted`
  std::string* unquoted = nullptr;  // the field with its "" undone, once one is met
  bool closed = false;
  for (;;) {
    pos_ = first_of(text_, pos_, '"', '\r', '\n');
    if (pos_ >= text_.size()) {
      row.error = "the quoted field that starts here is not closed: the file ends inside it";
      break;
    }
    if (text_[pos_] != '"') {
      // Moves past \r\n in one go, so the line count rises once; row.line keeps the line where the
      // row began.
      pos_ += line_end_at(text_, pos_);
      ++line_;
    } else if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '"') {
      // Fields are views, so the rebuilt text is held by pointer: its address stays put when
      // `unquoted` grows. Such a view lasts until the row is cleared for the next read.
      if (unquoted == nullptr) unquoted = row.unquoted.emplace_back(std::make_unique<std::string>()).get();
      // Takes the run with the first quote of the pair, then skips both: a""b becomes a" plus the
      // rest, b.
      unquoted->append(text_.substr(run, pos_ + 1 - run));
      pos_ += 2;
      run = pos_;
    } else {
      closed = true;
      break;
    }
  }
  const std::string_view rest = text_.substr(run, pos_ - run);
  if (unquoted != nullptr) {
    unquoted->append(rest);
    row.fields.emplace_back(*unquoted);
  } else {
    row.fields.push_back(rest);
  }
  if (!closed) return;
  ++pos_;
  // With the error set, read_row drops the rest of the line, later fields included, and reading
  // resumes on the next line.
  if (!at_field_end()) row.error = "a quoted field goes on after its closing quote";
}

void RowReader::skip_rest_of_line() { pos_ = first_of(text_, pos_, '\r', '\n', '\n'); }

void RowReader::end_line() {
  const std::size_t end = line_end_at(text_, pos_);
  if (end == 0) return;
  pos_ += end;
  ++line_;
}

// Each separator scores the largest number of rows that agree on one field count of at least 2.
// For "a;b,c" and "d;e", the comma scores 1 and the semicolon 2.
std::string detect_separator(std::string_view text, const std::string& fallback, bool quoted) {
  constexpr int kRowsLooked = 20;
  static constexpr std::string_view kCandidates[] = {"\t", ",", ";", "|"};
  std::string best = fallback;
  std::size_t best_rows = 0;
  const auto look = [&](const std::string& separator) {
    RowReader rows(text, 0, 1, separator, quoted);
    std::map<std::size_t, std::size_t> rows_of_count;
    Row row;
    for (int looked = 0; looked < kRowsLooked && rows.next(row);) {
      // Blank rows don't use up the 20 looked at; rows with an error do, but they add nothing to
      // the score.
      if (row.error.empty() && is_blank_row(row)) continue;
      ++looked;
      if (row.error.empty() && row.fields.size() >= 2) ++rows_of_count[row.fields.size()];
    }
    for (const auto& [count, n] : rows_of_count) {
      // Strictly greater, so a tie keeps the earlier separator; the fallback is tried first and
      // also stands when nothing scores.
      if (n > best_rows) {
        best = separator;
        best_rows = n;
      }
    }
  };
  look(fallback);
  for (const std::string_view candidate : kCandidates)
    if (candidate != fallback) look(std::string(candidate));
  return best;
}

}  // namespace deck
