// SPDX-License-Identifier: MIT
// The fit: a damped Gauss-Newton (Levenberg-Marquardt) descent on the log loss, with the
// Fisher information of the predictions as its curvature, inside the parameters' ranges.
// Each step solves (H + lambda diag H) step = -gradient over the parameters that are free to
// move (not held at a bound that the gradient pushes against), takes the step cut back into
// the ranges when it lowers the loss, and otherwise damps more (lambda up) and tries again.
// A pull towards the defaults (a Gaussian prior centred on them) keeps the parameters that a
// history says little about where they were (the easy bonus, when a learner never answers
// easy), keeps a short history from being fitted to its noise, and keeps the curvature
// positive definite; a long history outweighs it.

#include "fitting/fit.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fitting/objective.h"

namespace fitting {

namespace {

using objective::Part;

// The prior's weight: moving a parameter by a tenth of its range costs kPull / 200 nats,
// the log loss of about four reviews. Chosen by fitting made-up learners of known
// parameters: weaker, a fit to the defaults' own reviews strays further from
// them; stronger, a fit to another learner's stays too near the defaults.
constexpr double kPull = 300;
constexpr int kMostIterations = 100;
// The fit ends when a step lowers the loss by less than this share of it.
constexpr double kLeastGain = 1e-7;
constexpr double kFirstDamping = 1e-3;
constexpr double kMostDamping = 1e10;

// How far parameter i of `w` is from its default, as a share of its range; for the first
// stabilities, which span five powers of ten, on the scale of their logarithms. With its
// slope by the parameter.
bool on_log_scale(std::size_t i) { return i < 4; }
double deviation(const Parameters<double>& w, std::size_t i) {
  const double d = practice::kDefaultParameters[i];
  if (on_log_scale(i)) return std::log(w[i] / d) / std::log(kHighestParameters[i] / kLowestParameters[i]);
  return (w[i] - d) / (kHighestParameters[i] - kLowestParameters[i]);
}
double deviation_slope(const Parameters<double>& w, std::size_t i) {
  if (on_log_scale(i)) return 1 / (w[i] * std::log(kHighestParameters[i] / kLowestParameters[i]));
  return 1 / (kHighestParameters[i] - kLowestParameters[i]);
}

double pull(const Parameters<double>& w) {
  double sum = 0;
  for (std::size_t i = 0; i < kSlopes; ++i) sum += deviation(w, i) * deviation(w, i);
  return kPull / 2 * sum;
}

// The loss to minimise, with its gradient and curvature at w.
struct Objective {
  double value;
  Slopes gradient;
  std::array<Slopes, kSlopes> curvature;
};

Objective objective_at(std::span<const VerseHistory> history, const objective::Split& split,
                       const Parameters<double>& w) {
  const objective::Derivatives d = objective::derivatives(history, split, w);
  Objective o{d.loss + pull(w), d.gradient, d.information};
  for (std::size_t i = 0; i < kSlopes; ++i) {
    const double slope = deviation_slope(w, i);
    o.gradient[i] += kPull * deviation(w, i) * slope;
    o.curvature[i][i] += kPull * slope * slope;
  }
  return o;
}

double objective_value(std::span<const VerseHistory> history, const objective::Split& split,
                       const Parameters<double>& w) {
  return objective::log_loss(history, split, Part::kFittedOn, w) + pull(w);
}

// Whether parameter i can move: it is not at a bound that the gradient pushes it past.
bool is_free(const Parameters<double>& w, const Slopes& gradient, std::size_t i) {
  if (w[i] <= kLowestParameters[i] && gradient[i] > 0) return false;
  if (w[i] >= kHighestParameters[i] && gradient[i] < 0) return false;
  return true;
}

// Solves (H + damping diag H) x = -gradient for the free parameters by Cholesky (the matrix
// is positive definite: the Fisher information is semi-definite and the prior adds to its
// diagonal); the others do not move. Nothing moves if rounding breaks the factorisation.
Slopes damped_step(const Objective& o, const Parameters<double>& w, double damping) {
  std::array<std::size_t, kSlopes> free{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kSlopes; ++i)
    if (is_free(w, o.gradient, i)) free[n++] = i;
  std::array<Slopes, kSlopes> a{};
  Slopes b{};
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t c = 0; c < n; ++c) a[r][c] = o.curvature[free[r]][free[c]];
    a[r][r] *= 1 + damping;
    b[r] = -o.gradient[free[r]];
  }
  for (std::size_t c = 0; c < n; ++c) {
    for (std::size_t k = 0; k < c; ++k) a[c][c] -= a[c][k] * a[c][k];
    if (!(a[c][c] > 0)) return Slopes{};
    a[c][c] = std::sqrt(a[c][c]);
    for (std::size_t r = c + 1; r < n; ++r) {
      for (std::size_t k = 0; k < c; ++k) a[r][c] -= a[r][k] * a[c][k];
      a[r][c] /= a[c][c];
    }
  }
  for (std::size_t r = 0; r < n; ++r) {
    for (std::size_t k = 0; k < r; ++k) b[r] -= a[r][k] * b[k];
    b[r] /= a[r][r];
  }
  for (std::size_t r = n; r-- > 0;) {
    for (std::size_t k = r + 1; k < n; ++k) b[r] -= a[k][r] * b[k];
    b[r] /= a[r][r];
  }
  Slopes step{};
  for (std::size_t r = 0; r < n; ++r) step[free[r]] = b[r];
  return step;
}

Parameters<double> moved_within_bounds(const Parameters<double>& w, const Slopes& step) {
  Parameters<double> to;
  for (std::size_t i = 0; i < kSlopes; ++i)
    to[i] = std::clamp(w[i] + step[i], kLowestParameters[i], kHighestParameters[i]);
  return to;
}

struct Descent {
  Parameters<double> w;
  int iterations;
};

Descent descend(std::span<const VerseHistory> history, const objective::Split& split) {
  Descent at{practice::kDefaultParameters, 1};
  Objective o = objective_at(history, split, at.w);
  double damping = kFirstDamping;
  while (at.iterations < kMostIterations) {
    bool moved = false;
    double gain = 0;
    while (damping <= kMostDamping) {
      const Parameters<double> trial = moved_within_bounds(at.w, damped_step(o, at.w, damping));
      if (trial == at.w) break;
      const double value = objective_value(history, split, trial);
      if (value < o.value) {
        gain = o.value - value;
        at.w = trial;
        damping = std::max(damping / 4, 1e-9);
        moved = true;
        break;
      }
      damping *= 8;
    }
    if (!moved) break;
    o = objective_at(history, split, at.w);
    ++at.iterations;
    if (gain < kLeastGain * o.value) break;
  }
  return at;
}

// The log loss and calibration of the predictions `seen` (which it puts in order of chance).
HeldOutScore held_out_score(std::vector<objective::Prediction> seen) {
  HeldOutScore score;
  if (seen.empty()) return score;
  double sum = 0;
  for (const objective::Prediction& p : seen) sum += objective::review_loss(p.chance, p.recalled);
  score.log_loss = sum / static_cast<double>(seen.size());
  std::stable_sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.chance < b.chance; });
  for (std::size_t b = 0; b < kCalibrationBins; ++b) {
    const std::size_t from = b * seen.size() / kCalibrationBins;
    const std::size_t to = (b + 1) * seen.size() / kCalibrationBins;
    CalibrationBin& bin = score.calibration[b];
    bin.reviews = to - from;
    if (bin.reviews == 0) continue;
    for (std::size_t k = from; k < to; ++k) {
      bin.predicted += seen[k].chance;
      bin.recalled += seen[k].recalled ? 1 : 0;
    }
    bin.predicted /= static_cast<double>(bin.reviews);
    bin.recalled /= static_cast<double>(bin.reviews);
  }
  return score;
}

// The gain of the predictions `fitted` over `defaults`, the same reviews in the same order.
Gain gain_of(const std::vector<objective::Prediction>& defaults, const std::vector<objective::Prediction>& fitted) {
  Gain gain;
  const std::size_t n = std::min(defaults.size(), fitted.size());
  if (n == 0) return gain;
  std::vector<double> differences(n);
  for (std::size_t k = 0; k < n; ++k)
    differences[k] = objective::review_loss(defaults[k].chance, defaults[k].recalled) -
                     objective::review_loss(fitted[k].chance, fitted[k].recalled);
  double sum = 0;
  for (const double d : differences) sum += d;
  gain.mean = sum / static_cast<double>(n);
  if (n < 2) return gain;
  double squares = 0;
  for (const double d : differences) squares += (d - gain.mean) * (d - gain.mean);
  gain.standard_error = std::sqrt(squares / static_cast<double>(n - 1) / static_cast<double>(n));
  return gain;
}

}  // namespace

bool within_bounds(const Parameters<double>& w) {
  for (std::size_t i = 0; i < kSlopes; ++i)
    if (!(w[i] >= kLowestParameters[i] && w[i] <= kHighestParameters[i])) return false;
  return true;
}

Fit fit_parameters(std::span<const VerseHistory> history) {
  Fit fit;
  const objective::Split split = objective::split_by_time(history);
  fit.reviews = split.counts;
  fit.enough = split.counts.predicted >= kLeastReviews;
  if (!fit.enough) return fit;
  const Descent descent = descend(history, split);
  fit.fitted = descent.w;
  fit.iterations = descent.iterations;
  std::vector<objective::Prediction> defaults =
      objective::predictions(history, split, Part::kHeldOut, practice::kDefaultParameters);
  std::vector<objective::Prediction> fitted = objective::predictions(history, split, Part::kHeldOut, fit.fitted);
  fit.gain = gain_of(defaults, fitted);
  fit.defaults = held_out_score(std::move(defaults));
  fit.fit = held_out_score(std::move(fitted));
  return fit;
}

}  // namespace fitting
