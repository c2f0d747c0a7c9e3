// SPDX-License-Identifier: MIT
#pragma once
// The log loss a fit minimises, split by time into the reviews fitted on and those held out,
// in doubles and with its derivatives.

#include <cstddef>
#include <span>
#include <vector>

#include "fitting/dual.h"
#include "fitting/fit.h"

namespace fitting::objective {

// A predicted chance of recall is kept within [kLeastChance, 1 - kLeastChance], so that
// one review can add at most -ln(kLeastChance), about 9.2, to the loss.
inline constexpr double kLeastChance = 1e-4;

enum class Part { kFittedOn, kHeldOut };

// The place of a review in time: its day, then its verse and its place among that verse's
// reviews, so that no two reviews share one.
struct When {
  double day;
  std::size_t verse;
  std::size_t index;
  friend auto operator<=>(const When&, const When&) = default;
};

// Which reviews of a history are predicted, and which of those are fitted on: those before
// `first_held_out`, which is the earliest of the last fifth of them.
struct Split {
  ReviewCounts counts;
  When first_held_out{};
  std::vector<std::size_t> replayed_to_fit;  // per verse, the reviews up to its last one fitted on

  Part part_of(const When& when) const { return when < first_held_out ? Part::kFittedOn : Part::kHeldOut; }
};

Split split_by_time(std::span<const VerseHistory> history);

// The summed log loss of the reviews of `part` with the parameters `w`.
double log_loss(std::span<const VerseHistory> history, const Split& split, Part part, const Parameters<double>& w);

// The summed log loss of the reviews fitted on, its gradient by the parameters and their
// Fisher information: the sum over the reviews of g g' / (R (1 - R)), g the gradient of the
// predicted chance R, which is the log loss's expected curvature.
struct Derivatives {
  double loss = 0;
  Slopes gradient{};
  std::array<Slopes, kSlopes> information{};
};
Derivatives derivatives(std::span<const VerseHistory> history, const Split& split, const Parameters<double>& w);

struct Prediction {
  double chance;
  bool recalled;
};
// The chance predicted for each review of `part`, with what the review found.
std::vector<Prediction> predictions(std::span<const VerseHistory> history, const Split& split, Part part,
                                    const Parameters<double>& w);

// The log loss of one review predicted at `chance`.
double review_loss(double chance, bool recalled);

}  // namespace fitting::objective
