// SPDX-License-Identifier: MIT
#pragma once
// The practice state of old, which counted practice runs instead of days and kept each verse
// in one of five boxes, carried over into reviews. Its state file ("HASH.practice", HASH
// a hash of the verse file's path) holds a heading, the verse file's path, the last run,
// then a line per verse: its key, its box and the run it was last asked in; its journal
// beside it ("HASH.practice.journal") the answers of a run not yet merged, a line each in
// the same form. Each verse becomes one carried review: at the time its file was last
// changed, graded 1 (box 1: last answered wrong) or 3, its stability the interval of its
// box in days (1, 2, 4, 8, 16).

#include <string>
#include <vector>

#include "practice/history.h"

namespace practice {

// The old state file of the verse file at `verse_path` (absolute) in the folder `dir`.
std::string old_state_path(const std::string& dir, const std::string& verse_path);

struct CarriedOver {
  std::vector<Review> reviews;     // in the order of their verses' keys
  std::vector<std::string> files;  // the old files they come from, to go once they are saved
  std::string problem;             // why the old files are not carried over; empty if they are
};

// The reviews that the old state at `state_path`, and its journal, of the verse file at
// `verse_path` become; none when there is no such state. A state or journal that cannot be
// read whole is not carried over (and must be left as it is).
CarriedOver carry_over(const std::string& state_path, const std::string& verse_path);

}  // namespace practice
