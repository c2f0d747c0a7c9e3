// SPDX-License-Identifier: MIT
#pragma once
// A radix sort in place (an American flag sort) for items keyed by hashes, which are spread
// evenly: byte by byte from the key's top, each pass over a part small enough to stay in
// the caches sooner than a comparison sort's; parts of a few items are sorted by `less`.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace practice {

// Sorts [first, last) by `less`, which must order the items by key_of(item) (a 64-bit
// hash) first.
template <class It, class KeyOf, class Less>
void radix_sort(It first, It last, const KeyOf& key_of, const Less& less, int shift = 56) {
  constexpr std::ptrdiff_t kFewItems = 64;
  if (last - first <= kFewItems || shift < 0) {
    std::sort(first, last, less);
    return;
  }
  const auto byte = [&](const auto& item) { return static_cast<std::size_t>((key_of(item) >> shift) & 255); };
  std::array<std::ptrdiff_t, 257> start{};
  for (It k = first; k != last; ++k) ++start[byte(*k) + 1];
  for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
  std::array<std::ptrdiff_t, 256> next{};
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    while (next[b] < start[b + 1]) {
      auto& here = first[next[b]];
      const std::size_t to = byte(here);
      if (to == b) {
        ++next[b];
      } else {
        std::swap(here, first[next[to]++]);
      }
    }
  }
  for (std::size_t b = 0; b < 256; ++b) radix_sort(first + start[b], first + start[b + 1], key_of, less, shift - 8);
}

}  // namespace practice
