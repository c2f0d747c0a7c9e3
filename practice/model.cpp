// SPDX-License-Identifier: MIT
#include "practice/model.h"

namespace practice {

int interval_days(double stability, double retention, const Parameters<double>& w) {
  const double days =
      stability / formulas::factor(w) * (std::pow(retention, 1.0 / formulas::decay(w)) - 1.0);
  if (!(days < kLongestInterval)) return kLongestInterval;
  return std::max(1, static_cast<int>(std::lround(days)));
}

}  // namespace practice
