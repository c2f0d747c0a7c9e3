#pragma once
// The quiz's own logic: loading the verse records, building the test from them, and
// grading the result.

#include <cstdio>
#include <string>

#include "verses/verses.h"

namespace quiz {

inline constexpr int kMaxRecords = 100;   // the records kept; any further ones are not used
inline constexpr int kMinRecords = 4;     // the asked record and three wrong answers
inline constexpr int kMaxQuestions = 20;

// Reads whole records from the file's current position into `talvorine` in file order, at
// most kMaxRecords. Stops at the end of the file, at a trailing piece shorter than a
// record and at a read error. Returns the number of records read.
int load_records(std::FILE* fptr, verses::TALVO* talvorine);

// 1 when `gen_num2` is none of the first `count2` entries of `choice2`, else 0.
int unique(int count2, int gen_num2, const int* choice2);

// One question. Answers are told apart by record: exactly one of A to D is `correct`.
struct UNIT {
  char* line_1;                   // the asked record's text: 5 lines of 60 characters
  const verses::TALVO* correct;   // the asked record, whose answer is the right one
  const verses::TALVO* A;         // the records whose answers stand at the letters A to D
  const verses::TALVO* B;
  const verses::TALVO* C;
  const verses::TALVO* D;
};

struct Test {
  int q_limit;                  // the number of questions: the smaller of n and 20
  int choice[kMaxQuestions];    // the record asked by each question
  UNIT unit[kMaxQuestions];     // the questions in the order they are asked
};

// Builds the test from the first `n` records of `talvorine` (kMinRecords to kMaxRecords),
// showing the progress screen meanwhile. The random generator is seeded once with `seed`.
// The questions point into `talvorine`, which must outlive them.
void generate_test(verses::TALVO* talvorine, int n, unsigned seed, Test& test);

// The percentage of right answers, in single precision.
float percentage(int score, int q_limit);
// The percentage as the statistics screen shows it: one decimal, at least two wide.
std::string percentage_text(float final_score);
// The grade message for a percentage. Exactly 90.0 is not above 90 and gets the moderate
// message, so every percentage gets exactly one.
const char* grade_message(float final_score);

}  // namespace quiz
