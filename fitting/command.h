// SPDX-License-Identifier: MIT
#pragma once
// The fit as the learner asks for it: the parameters fitted to the reviews of one verse
// file, or of all of them, kept in the state folder when they predict better than the
// defaults, or put back to the defaults. What it tells comes back as lines, for the
// program to print.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fitting/fit.h"
#include "practice/calendar.h"
#include "practice/history.h"
#include "practice/keys.h"
#include "practice/schedule.h"

namespace fitting {

// A review that an edited verse took over from its old form: practice kept it again under
// the edited verse's key, at the same time and grade, with the field from=OLD.
struct TakenOver {
  practice::VerseKey old_verse = 0;
  practice::VerseKey new_verse = 0;
  std::int64_t time = 0;
  int grade = 0;
};
// The review that `review` took over, when it is such a copy.
std::optional<TakenOver> taken_over(const practice::ReviewView& review);

// The histories of the verses of `index` (all of them, or those of `keys` when given), each
// review on its calendar day as the schedule counts days (a review later than the calendar's
// now counts as one made now), a review carried from the boxes of old with its box's
// stability. A review that an edited verse among them took over (one of `taken`) counts
// once, as the edited verse's, whose history goes on from it: its old verse's history leaves
// it out.
std::vector<VerseHistory> histories_of(const practice::ReviewIndex& index, practice::Calendar& calendar,
                                       const practice::VerseKeys* keys, const std::vector<TakenOver>& taken = {});

struct FitCommand {
  std::string dir;         // the state folder
  std::string verse_path;  // the verse file's absolute path; empty with `all`
  std::string verse_name;  // the verse file as the user named it, for what is told
  const practice::VerseKeys* keys = nullptr;  // the verse file's verses; null with `all`
  bool all = false;    // the reviews of every verse file
  bool reset = false;  // back to the defaults instead
  double retention = practice::kDefaultRetention;
  std::int64_t now = 0;  // UTC seconds
};

struct Told {
  std::vector<std::string> out;  // lines for standard output
  std::vector<std::string> err;  // lines for standard error, without the program's name
  int status = 0;                // 1 when too few reviews, or the fit cannot be kept
};

Told run_fit(const FitCommand& command);

}  // namespace fitting
