// SPDX-License-Identifier: MIT
#pragma once
// Typed answers: how an answer typed by the user compares with the record's answer. Both are
// code page 437 text; they are compared after folding away what a typist should not be held
// to (case, accents, punctuation, runs of blanks), and a slip of a key or two in a longer
// answer is a near miss.

#include <cstddef>
#include <string>
#include <string_view>

namespace quiz {

// The text as it is compared: letters in lower case and without their accents (é as e,
// through the code page's ASCII stand-ins), digits as they are, punctuation and other signs
// dropped, each run of blanks one blank, no blank at either end. A character of the code
// page that has no letter or sign to stand in for it (most Greek letters) is kept as it is.
std::string fold(std::string_view cp437);

// The number of single-character edits (insert, delete, replace, or swap two neighbours)
// that turn `a` into `b`.
int edit_distance(std::string_view a, std::string_view b);

// The slips a typed answer may have and still be a near miss, by the length of the folded
// right answer: none up to 3 characters, 1 up to 7, 2 from 8.
int slips_allowed(std::size_t answer_length);

enum class Typed { right, near_miss, wrong };

// `typed` against the right `answer`: right when the two fold alike; a near miss when the
// folded texts are at most slips_allowed edits apart and hold the same digits in the same
// order (a number is never nearly another); else wrong.
Typed check_typed(std::string_view typed, std::string_view answer);

}  // namespace quiz
