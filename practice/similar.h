// SPDX-License-Identifier: MIT
#pragma once
// Edited verses. A verse edited in the file is a new verse to practice (its key is the hash
// of its bytes), but when a verse the history knows is no longer in the file and a verse
// the history does not know has the same answer and nearly the same text, the new verse is
// the old one edited and takes over its reviews.
//
// Nearly the same text: the verses' words (runs of characters between blanks, compared in
// lower case and without the punctuation in them, so that fixing a comma or a capital
// changes no word) are at most a fifth of the longer verse's words apart, counting each
// word put in, taken out or changed; a verse of fewer than five words may only have its
// punctuation and its capitals changed. The history keeps a verse's likeness with its
// first review on each machine: a hash of its answer and one byte for each word.

#include <cstdint>
#include <optional>
#include <vector>

#include "practice/history.h"
#include "verses/verses.h"

namespace practice {

struct Likeness {
  std::uint32_t answer = 0;
  std::vector<std::uint8_t> words;
  friend bool operator==(const Likeness&, const Likeness&) = default;
};

Likeness likeness_of(const verses::TALVO& record);
// The fields "answer=H words=W" that keep it with a review, and the likeness they keep.
std::vector<Field> likeness_fields(const Likeness& likeness);
std::optional<Likeness> likeness_in(const ReviewView& review);

// The words put in, taken out or changed between two verses' words.
int words_changed(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);
// Whether `edited` is `old` edited: the same answer, nearly the same text.
bool is_edit_of(const Likeness& edited, const Likeness& old);

}  // namespace practice
