// SPDX-License-Identifier: MIT
#include "fitting/objective.h"

#include <algorithm>
#include <limits>

namespace fitting::objective {

namespace {

double value_of(double x) { return x; }
double value_of(const Dual& x) { return x.value; }

// Whether a review `days` after the one before is predicted.
bool predicted(double days) { return days >= 1.0; }

bool recalled(const practice::Step& step) { return step.grade != practice::kForgot; }

// Keeps the logarithms in review_loss finite when a chance reaches 0 or 1.
double within_chances(double r) { return std::clamp(r, kLeastChance, 1 - kLeastChance); }

// Calls visit(step, chance) for each predicted review of `part`, replaying each verse with
// `w` only as far as that part needs.
template <class T, class Visit>
void each_review(std::span<const VerseHistory> history, const Split& split, Part part, const Parameters<T>& w,
                 Visit&& visit) {
  for (std::size_t v = 0; v < history.size(); ++v) {
    std::span<const practice::Step> steps = history[v];
    // The prefix ends at the verse's last fitted review. Held-out reviews need the whole verse,
    // because their chances depend on the steps before them.
    if (part == Part::kFittedOn) steps = steps.first(split.replayed_to_fit[v]);
    const practice::Step* first = steps.data();
    practice::replay<T>(steps, w, [&](const practice::Step& step, const T& days, const T& chance) {
      // A same-day review is still replayed; it is only kept out of the score.
      if (!predicted(value_of(days))) return;
      // The index comes from the step's address, so replay must pass references into this span,
      // not copies.
      if (split.part_of({step.day, v, static_cast<std::size_t>(&step - first)}) != part) return;
      visit(step, chance);
    });
  }
}

}  // namespace

// A chance of 0.9 costs 0.105 if recalled and 2.303 if forgotten.
double review_loss(double chance, bool recalled) {
  const double r = within_chances(chance);
  return recalled ? -std::log(r) : -std::log(1 - r);
}

Split split_by_time(std::span<const VerseHistory> history) {
  Split split;
  std::vector<When> all;
  for (std::size_t v = 0; v < history.size(); ++v) {
    const VerseHistory& steps = history[v];
    if (!steps.empty()) ++split.counts.first;
    // Only the days between reviews matter here; the chance is ignored.
    practice::replay<double>(steps, practice::kDefaultParameters,
                             [&](const practice::Step& step, double days, double) {
                               if (predicted(days))
                                 all.push_back({step.day, v, static_cast<std::size_t>(&step - steps.data())});
                               else
                                 ++split.counts.same_day;
                             });
    // A later step that brings its own stability counts as a first review too. The opening step is
    // skipped, being counted above.
    const std::size_t carried = static_cast<std::size_t>(std::count_if(
        steps.begin() + (steps.empty() ? 0 : 1), steps.end(), [](const practice::Step& s) { return s.stability > 0; }));
    split.counts.first += carried;
  }
  split.counts.predicted = all.size();
  // Integer division rounds the held-out part down: 20 reviews split 16 and 4, while 4 reviews
  // leave none held out.
  split.counts.fitted_on = all.size() - all.size() / 5;
  split.counts.held_out = all.size() / 5;
  split.replayed_to_fit.assign(history.size(), 0);
  if (split.counts.held_out == 0) {
    split.first_held_out = {std::numeric_limits<double>::infinity(), 0, 0};
  } else {
    const auto cut = all.begin() + static_cast<std::ptrdiff_t>(split.counts.fitted_on);
    // Only the review at the cut has to be in its sorted place, so a full sort is spared. This
    // leaves `all` out of order, hence the maximum taken below.
    std::nth_element(all.begin(), cut, all.end());
    split.first_held_out = *cut;
  }
  // A fitted review at index 5 means replaying 6 steps; a verse with no fitted review stays at 0.
  for (const When& when : all)
    if (split.part_of(when) == Part::kFittedOn)
      split.replayed_to_fit[when.verse] = std::max(split.replayed_to_fit[when.verse], when.index + 1);
  return split;
}

// A sum over the reviews, not a mean.
double log_loss(std::span<const VerseHistory> history, const Split& split, Part part, const Parameters<double>& w) {
  double sum = 0;
  each_review<double>(history, split, part, w,
                      [&](const practice::Step& step, double chance) { sum += review_loss(chance, recalled(step)); });
  return sum;
}

Derivatives derivatives(std::span<const VerseHistory> history, const Split& split, const Parameters<double>& w) {
  Derivatives d;
  each_review<Dual>(history, split, Part::kFittedOn, variables(w), [&](const practice::Step& step, const Dual& chance) {
    const bool y = recalled(step);
    d.loss += review_loss(chance.value, y);
    const double r = chance.value;
    if (r != within_chances(r)) return;  // held at the limit: the loss does not move with w
    const double spread = r * (1 - r);
    // At a chance of 0.9 this is -1.11 for a recalled review (-1 / 0.9) and 10 for a forgotten one
    // (1 / 0.1).
    const double by_chance = (r - (y ? 1.0 : 0.0)) / spread;  // d loss / d R
    for (std::size_t i = 0; i < kSlopes; ++i) {
      const double gi = chance.slope[i];
      d.gradient[i] += by_chance * gi;
      if (gi == 0) continue;
      // The outcome does not enter here, only the chance and its slopes. Just the lower triangle
      // is summed; it is mirrored once after the replay.
      for (std::size_t j = 0; j <= i; ++j) d.information[i][j] += gi * chance.slope[j] / spread;
    }
  });
  for (std::size_t i = 0; i < kSlopes; ++i)
    for (std::size_t j = 0; j < i; ++j) d.information[j][i] = d.information[i][j];
  return d;
}

// The chances are returned unclamped, verse by verse in step order, not in order of time across
// verses.
std::vector<Prediction> predictions(std::span<const VerseHistory> history, const Split& split, Part part,
                                    const Parameters<double>& w) {
  std::vector<Prediction> out;
  each_review<double>(history, split, part, w,
                      [&](const practice::Step& step, double chance) { out.push_back({chance, recalled(step)}); });
  return out;
}

}  // namespace fitting::objective
