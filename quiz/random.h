// SPDX-License-Identifier: MIT
#pragma once
// The quiz's random numbers: the linear congruential generator of the C standard's example,
// 15 bits out, as the quiz has always drawn them. Whoever builds a test seeds one and hands
// it on, so that a seed gives the same test and the same feedback wherever it is used, and
// nothing else draws from it.

#include <cstdint>

namespace quiz {

class Random {
 public:
  // Unseeded, it starts as the C library's rand does: as if seeded with 1.
  explicit Random(unsigned seed = 1) : state_(seed) {}
  // The next number, 0 to kRandMax.
  int rand() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ / 65536u) % 32768u);
  }

  static constexpr int kRandMax = 32767;

 private:
  std::uint32_t state_;
};

}  // namespace quiz
