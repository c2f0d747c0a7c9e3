// SPDX-License-Identifier: MIT
#include "practice/model.h"

namespace practice {

int interval_days(double stability, double retention, const Parameters<double>& w) {
  return interval_of(stability, interval_per_stability(retention, w));
}

double interval_per_stability(double retention, const Parameters<double>& w) {
  // At retention 0.9 the numerator equals FACTOR, so this gives 1.
  return (std::pow(retention, 1.0 / formulas::decay(w)) - 1.0) / formulas::factor(w);
}

int interval_of(double stability, double per_stability) {
  const double days = stability * per_stability;
  // Negated so that NaN also takes the longest interval, and the cast below only sees values an
  // int can hold.
  if (!(days < kLongestInterval)) return kLongestInterval;
  // Truncating after adding 0.5 rounds positive days: 2.3065 gives 2, while 0.212 gives 0, raised
  // to 1.
  return std::max(1, static_cast<int>(days + 0.5));
}

}  // namespace practice
