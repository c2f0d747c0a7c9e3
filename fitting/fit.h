// SPDX-License-Identifier: MIT
#pragma once
// The memory model's parameters fitted to one learner's own history of reviews, and the
// check that the fit predicts that learner better than the published defaults.
//
// Each review after a verse's first is predicted from the reviews of that verse before it:
// the model gives the chance of recall, and the review found the verse recalled (grades 2 to
// 4) or forgotten (grade 1). The fit minimises the log loss of those predictions over the
// earlier four fifths of the reviews, in time; the last fifth is held out, and the fit is
// worth keeping only when its log loss there is below the defaults' by more than chance
// would give (see kClearGain). Reviews less than a day after the one before are not
// predicted (the model's curve is one of days; what a learner recalls minutes after seeing
// the answer tells little of it), but they move the memory as they always do, so the
// parameters of same-day reviews are fitted through the reviews that follow them.

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "practice/model.h"

namespace fitting {

using practice::Parameters;

// The range each parameter is kept within.
inline constexpr Parameters<double> kLowestParameters = {0.001, 0.001, 0.001, 0.001, 1,   0.001, 0.001,
                                                         0.001, 0,     0,     0.001, 0.001, 0.001, 0.001,
                                                         0,     0,     1,     0,     0,     0,     0.1};
inline constexpr Parameters<double> kHighestParameters = {100, 100, 100, 100, 10,  4, 4, 0.75, 4.5, 0.8, 3.5,
                                                          5,   0.25, 0.9, 4,  1,   6, 2, 2,    0.8, 0.8};
// Whether every parameter of `w` is a number within its range.
bool within_bounds(const Parameters<double>& w);

// One verse's reviews, in the order of their days; the days of all verses of a history are
// counted from the same day 0 (days since the epoch, say), so that they can be put in order
// of time across verses.
using VerseHistory = std::vector<practice::Step>;

// The fewest predicted reviews a fit is made from: a fifth of them (80) held out is about the
// least on which one log loss can be told from another by more than chance at all.
inline constexpr std::size_t kLeastReviews = 400;

// How the reviews of a history were used.
struct ReviewCounts {
  std::size_t predicted = 0;  // in the log loss: fitted on and held out
  std::size_t fitted_on = 0;
  std::size_t held_out = 0;
  std::size_t same_day = 0;  // less than a day after the review before: not predicted
  std::size_t first = 0;     // a verse's first review, or one carried with a stability of its own
};

// Predicted against measured recall over the held-out reviews, in five bins of equal count
// by predicted chance of recall, lowest first.
inline constexpr std::size_t kCalibrationBins = 5;
struct CalibrationBin {
  double predicted = 0;  // mean predicted chance of recall
  double recalled = 0;   // share of the bin's reviews recalled
  std::size_t reviews = 0;
};
struct HeldOutScore {
  double log_loss = 0;  // mean over the held-out reviews, in nats
  std::array<CalibrationBin, kCalibrationBins> calibration{};
};

// The fit's gain over the defaults on the held-out reviews, review by review: the mean of
// each review's log loss with the defaults less its log loss with the fit, in nats, and the
// standard error of that mean (the spread of those differences over the root of their
// count).
struct Gain {
  double mean = 0;
  double standard_error = 0;
};

// How many standard errors the mean gain must exceed for the fit to be kept. A fit to the
// noise of a short history beats the defaults on the held-out fifth by a little about two
// times in five by chance; a gain of two standard errors comes by chance about once in forty
// (the one-sided tail of the normal), while a learner truly unlike the defaults gains by
// more, the more so the longer the history (the standard error falls with the root of the
// reviews).
inline constexpr double kClearGain = 2;

struct Fit {
  ReviewCounts reviews;
  bool enough = false;  // at least kLeastReviews predicted; nothing else is filled in if not
  Parameters<double> fitted = practice::kDefaultParameters;
  int iterations = 0;  // passes that computed the derivatives
  HeldOutScore defaults;
  HeldOutScore fit;
  Gain gain;
  // Whether the fit predicts the held-out reviews clearly better than the defaults do: its
  // mean gain there is above kClearGain standard errors of it (and so above nothing).
  bool better() const { return enough && gain.mean > 0 && gain.mean > kClearGain * gain.standard_error; }
};

// Fits the parameters to `history`. The same history always gives the same fit: it starts
// from the defaults and draws nothing at random.
Fit fit_parameters(std::span<const VerseHistory> history);

// The intervals, in days at the wanted `retention`, after the runs of answers a learner
// meets most, each answer given on the day the one before made it due: a first right
// answer (grade 3), a second, a third; a first wrong answer (grade 1); and right, right,
// wrong, then right again in the same run.
inline constexpr std::size_t kTypicalRuns = 5;
std::array<int, kTypicalRuns> typical_intervals(const Parameters<double>& w, double retention);

// The lines that tell a learner the outcome of `fit` (which has enough reviews): the reviews
// used, then for the defaults and for the fit their held-out log loss and calibration, the
// fit's gain and the gain it needs to be kept, then what changes for the learner at the
// wanted `retention`: the intervals after a few typical runs of answers, with the defaults
// and with the fit (when it is kept). Plain text of at
// most 79 columns, whatever the counts.
std::vector<std::string> report_lines(const Fit& fit, double retention);

}  // namespace fitting
