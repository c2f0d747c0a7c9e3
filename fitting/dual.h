// SPDX-License-Identifier: MIT
#pragma once
// A number that carries its derivatives by each of the model's parameters with it: forward
// mode, so that one replay of a history through the model's formulas gives the chance of
// recall it predicts for each review and how that chance moves with every parameter, exact
// to rounding. The model's templates run on it as on double (construction from double, the
// four operations, <, and exp and pow found beside the type).

#include <array>
#include <cmath>
#include <cstddef>

#include "practice/model.h"

namespace fitting {

inline constexpr std::size_t kSlopes = practice::kParameterCount;
using Slopes = std::array<double, kSlopes>;

struct Dual {
  double value = 0;
  Slopes slope{};  // d value / d w_i

  Dual() = default;
  explicit Dual(double v) : value(v) {}
};

// Parameter `i` with the value `v`: its own slope is 1.
inline Dual variable(double v, std::size_t i) {
  Dual x(v);
  x.slope[i] = 1;
  return x;
}

// The parameters `w` as variables, each with respect to itself.
inline practice::Parameters<Dual> variables(const practice::Parameters<double>& w) {
  practice::Parameters<Dual> to;
  for (std::size_t i = 0; i < kSlopes; ++i) to[i] = variable(w[i], i);
  return to;
}

// a.slope * x + b.slope * y, the chain rule's step for a function of two numbers.
inline Slopes combined(const Dual& a, double x, const Dual& b, double y) {
  Slopes s;
  for (std::size_t i = 0; i < kSlopes; ++i) s[i] = a.slope[i] * x + b.slope[i] * y;
  return s;
}
// a.slope * x, for a function of one number.
inline Slopes scaled(const Dual& a, double x) {
  Slopes s;
  for (std::size_t i = 0; i < kSlopes; ++i) s[i] = a.slope[i] * x;
  return s;
}
inline Dual with_slopes(double value, const Slopes& slope) {
  Dual r(value);
  r.slope = slope;
  return r;
}

inline Dual operator+(const Dual& a, const Dual& b) { return with_slopes(a.value + b.value, combined(a, 1, b, 1)); }
inline Dual operator-(const Dual& a, const Dual& b) { return with_slopes(a.value - b.value, combined(a, 1, b, -1)); }
inline Dual operator*(const Dual& a, const Dual& b) {
  return with_slopes(a.value * b.value, combined(a, b.value, b, a.value));
}
inline Dual operator/(const Dual& a, const Dual& b) {
  const double q = a.value / b.value;
  return with_slopes(q, combined(a, 1 / b.value, b, -q / b.value));
}
inline bool operator<(const Dual& a, const Dual& b) { return a.value < b.value; }

inline Dual exp(const Dual& a) {
  const double e = std::exp(a.value);
  return with_slopes(e, scaled(a, e));
}
// a^b for a > 0: d(a^b) = a^b * (b / a * da + ln a * db).
inline Dual pow(const Dual& a, const Dual& b) {
  const double p = std::pow(a.value, b.value);
  return with_slopes(p, combined(a, p * b.value / a.value, b, p * std::log(a.value)));
}

}  // namespace fitting
