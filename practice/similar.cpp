// SPDX-License-Identifier: MIT
#include "practice/similar.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace practice {
namespace {

// Reduces a verse to a hash of its answer and one byte per word, so two versions can be compared
// without their texts. likeness_of builds that summary from a record, likeness_fields writes it as
// hex text, and likeness_in reads the text back, giving nothing when it is malformed. is_edit_of
// then judges two summaries by the edit distance that words_changed counts.
constexpr int kWordsPerChange = 5;  // a change allowed for every five words

// FNV-1a.
std::uint32_t hash32(std::string_view text) {
  std::uint32_t h = 2166136261u;
  for (const char c : text) {
    // Without the cast, a signed char past ASCII would be sign-extended and give another hash on
    // platforms where char is signed.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == 0 || c == 255; }

// A character as words are compared: an ASCII letter in lower case, a digit or any character
// past ASCII as it is; 0 for punctuation and the other signs, which are dropped.
char compared(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
  if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c >= 128) return static_cast<char>(c);
  return 0;
}

void hex_byte(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += kDigits[(value >> 4) & 15];
  out += kDigits[value & 15];
}

}  // namespace

Likeness likeness_of(const verses::TALVO& record) {
  Likeness likeness;
  // The array may be full with no terminating zero, so the length is bounded by its size.
  std::string answer(record.verse, strnlen(record.verse, sizeof record.verse));
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  likeness.answer = hash32(answer);
  std::string word;
  const auto end_word = [&] {
    // A token of punctuation alone leaves no word. Only the hash's low byte is kept, so different
    // words can occasionally compare equal.
    if (!word.empty()) likeness.words.push_back(static_cast<std::uint8_t>(hash32(word)));
    word.clear();
  };
  for (const auto& line : record.text) {
    for (const char c : line) {
      // Tested before compared(), which would keep 255 as a letter.
      if (is_blank(static_cast<unsigned char>(c))) {
        end_word();
      } else if (const char kept = compared(static_cast<unsigned char>(c))) {
        word += kept;
      }
    }
    // A line's end closes the word, so none runs on into the next line.
    end_word();
  }
  return likeness;
}

std::vector<Field> likeness_fields(const Likeness& likeness) {
  std::string answer;
  for (int shift = 24; shift >= 0; shift -= 8) hex_byte(answer, likeness.answer >> shift);
  std::string words;
  for (const std::uint8_t w : likeness.words) hex_byte(words, w);
  return {{"answer", answer}, {"words", words}};
}

std::optional<Likeness> likeness_in(const ReviewView& review) {
  const std::optional<std::string> answer = review.field("answer");
  const std::optional<std::string> words = review.field("words");
  // The even length keeps byte_at's second digit in range; an empty word list is accepted.
  if (!answer || !words || answer->size() != 8 || words->size() % 2 != 0) return std::nullopt;
  const auto byte_at = [](const std::string& text, std::size_t i) {
    const int high = hex_digit(text[i]);
    const int low = hex_digit(text[i + 1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
  };
  Likeness likeness;
  for (std::size_t i = 0; i < answer->size(); i += 2) {
    const int b = byte_at(*answer, i);
    if (b < 0) return std::nullopt;
    likeness.answer = likeness.answer << 8 | static_cast<std::uint32_t>(b);
  }
  for (std::size_t i = 0; i < words->size(); i += 2) {
    const int b = byte_at(*words, i);
    if (b < 0) return std::nullopt;
    likeness.words.push_back(static_cast<std::uint8_t>(b));
  }
  return likeness;
}

// Edit distance in a single row: before row[j] is overwritten it holds the value above, and
// diagonal the one above and to the left. For {1,2,3} against {1,3} the row goes 0 1 2, 1 0 1, 2 1
// 1, 3 2 1, giving 1.
int words_changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<int> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    int diagonal = row[0];
    row[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

bool is_edit_of(const Likeness& edited, const Likeness& old) {
  if (edited.answer != old.answer || edited.words.empty() || old.words.empty()) return false;
  const std::size_t longer = std::max(edited.words.size(), old.words.size());
  // The division rounds down: 4 words allow no change, 9 allow one, 10 allow two.
  return words_changed(edited.words, old.words) <= static_cast<int>(longer) / kWordsPerChange;
}

}  // namespace practice
