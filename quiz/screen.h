// SPDX-License-Identifier: MIT
#pragma once
// The screen quiz's pictures of the quiz logic's reports, drawn through the console.

#include <span>

#include "quiz/quiz.h"

namespace quiz::screen {

// The progress screen while the test is built: the whole screen red under a blinking
// heading, and in the window under it the counts and a bar with a block per question.
class Progress final : public quiz::Progress {
 public:
  void started() override;
  void building(int records, int count, int q_limit) override;
};

// What a key does on the review of the missed questions. `key` is a key as console::getkey
// gives it: the character, or console::kScanKey + the scan code for a key without one.
enum class ReviewMove { none, next, back, end };
ReviewMove review_move(int key);

// The review's keys: each key as console::getkey gives it, what it does, and its name as
// talvquiz's manual writes it ("PgDn", "N"; a letter in either case).
struct ReviewKey {
  int key;
  ReviewMove move;
  const char* name;
};
std::span<const ReviewKey> review_keys();

}  // namespace quiz::screen
