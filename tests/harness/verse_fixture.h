// SPDX-License-Identifier: MIT
#pragma once
// Verse files for the whole-program tests: 320-byte records written byte by byte, so the
// tests do not rely on the code they test to make their input.

#include <string>
#include <vector>

namespace tmuxtest {

// One record: up to five lines (each cut or blank-filled to 60 characters) and an answer
// field of 20 bytes, NUL-filled after the answer (an answer of 20 characters fills the field
// and leaves no NUL).
std::string record(const std::vector<std::string>& lines, const std::string& answer);

// The test's own numbered verses: verse i's first line reads "Verse NN ..." and its answer
// is answer(i).
std::string numbered_answer(int i);
std::string numbered_record(int i);
std::string numbered_file(int n);

// The number of the verse whose first line is `line`, or -1.
int verse_number(const std::string& line);

// Verses to recite: two lines each, of ten to fourteen words with punctuation, a line ending
// in ';' and an apostrophe, each with an answer of its own.
struct ReciteVerse {
  std::vector<std::string> lines;
  std::string answer;
};
const std::vector<ReciteVerse>& recite_verses();
std::string recite_file();
// The number of words of a verse (its pieces between blanks).
int word_count(const ReciteVerse& verse);
// The verse's lines with the second word of the first line typed as "Zebra" and the first
// word of the second line left out: one word wrong and one missing.
std::vector<std::string> recited_with_two_slips(const ReciteVerse& verse);

}  // namespace tmuxtest
