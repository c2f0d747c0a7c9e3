// SPDX-License-Identifier: MIT
#include "quiz/typed.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "pc/cp437.h"

namespace quiz {
namespace {

bool is_letter_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What one character folds to: a letter or digit, a blank (' '), or nothing (0).
char folded(unsigned char code) {
  if (code == ' ' || code == '\t' || code == 0 || code == 255) return ' ';
  // ASCII punctuation folds to nothing and so joins its neighbours: "don't" and "dont" compare
  // equal.
  if (code < 128) return is_letter_or_digit(static_cast<char>(code)) ? lower(static_cast<char>(code)) : 0;
  const char stand_in = pc::cp437::ascii_stand_in(static_cast<std::uint8_t>(code));
  if (is_letter_or_digit(stand_in)) return lower(stand_in);
  if (stand_in == ' ') return ' ';
  return stand_in == '?' ? static_cast<char>(code) : 0;
}

// The digits of a text in their order: "Sonnet 81" is no slip for "Sonnet 18".
std::string digits_of(const std::string& text) {
  std::string digits;
  for (const char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

}  // namespace

std::string fold(std::string_view cp437) {
  std::string out;
  bool blank = false;
  for (const char c : cp437) {
    const char f = folded(static_cast<unsigned char>(c));
    if (f == 0) continue;
    if (f == ' ') {
      // A blank is only noted here and written before the next kept character, so runs shrink to
      // one and blanks at either end vanish: "  To  be! " gives "to be".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += f;
  }
  return out;
}

// The optimal string alignment distance, over three rows of the table.
int edit_distance(std::string_view a, std::string_view b) {
  const std::size_t columns = b.size() + 1;
  std::vector<int> before(columns), last(columns), row(columns);
  // From an empty prefix of a, the first j characters of b take j insertions.
  for (std::size_t j = 0; j < columns; ++j) last[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j < columns; ++j) {
      const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
      // Two swapped neighbours cost one slip, not two: "form" for "from" is 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) row[j] = std::min(row[j], before[j - 2] + 1);
    }
    // The order matters: afterwards before holds row i-1, last holds row i, and row is the oldest
    // buffer, free to overwrite.
    std::swap(before, last);
    std::swap(last, row);
  }
  return last[b.size()];
}

// The length is that of the folded right answer, blanks included.
int slips_allowed(std::size_t answer_length) {
  if (answer_length <= 3) return 0;
  return answer_length <= 7 ? 1 : 2;
}

Typed check_typed(std::string_view typed, std::string_view answer) {
  const std::string given = fold(typed);
  const std::string right = fold(answer);
  if (given == right) return Typed::right;
  // By distance alone "sonnet 81" would pass for "sonnet 18": one swap, with two slips allowed at
  // 9 characters.
  if (digits_of(given) == digits_of(right) && edit_distance(given, right) <= slips_allowed(right.size()))
    return Typed::near_miss;
  return Typed::wrong;
}

}  // namespace quiz
