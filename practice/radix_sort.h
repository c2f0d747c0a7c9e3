// SPDX-License-Identifier: MIT
#pragma once
// A radix sort for items keyed by hashes, which are spread evenly. A large range is sorted
// in place (an American flag sort) by the key's top byte, then the next, until its parts
// are small; each small part is then scattered by its next bits into a buffer of its size,
// where runs of equal bits are put in order by `less`, and copied back. The scatter has no
// chain of loads waiting on each other, as the swaps of a sort in place have; the buffer is
// never larger than kScatteredMost items, whatever the keys.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <iterator>
#include <thread>
#include <utility>
#include <vector>

namespace practice {

namespace radix {

// Parts of this many items or fewer are scattered through a buffer.
inline constexpr std::ptrdiff_t kScatteredMost = std::ptrdiff_t{1} << 16;
// Runs of this many items or fewer are put in order by insertion.
inline constexpr std::ptrdiff_t kInsertedMost = 16;

template <class It, class Less>
void insertion_sort(It first, It last, const Less& less) {
  for (It i = first + (first == last ? 0 : 1); i < last; ++i) {
    if (!less(*i, *(i - 1))) continue;
    auto item = std::move(*i);
    It j = i;
    for (; j > first && less(item, *(j - 1)); --j) *j = std::move(*(j - 1));
    *j = std::move(item);
  }
}

// The bits of the key from `low` up, `bits` of them.
template <class KeyOf, class T>
std::size_t digit(const KeyOf& key_of, const T& item, int low, int bits) {
  return static_cast<std::size_t>((key_of(item) >> low) & ((std::uint64_t{1} << bits) - 1));
}

// What the scatters reuse: the buffer and the starts of the runs.
template <class T>
struct Scratch {
  std::vector<T> items;
  std::vector<std::ptrdiff_t> start, next;
};

// [first, last), whose keys agree above bit `high`, scattered into a buffer by the bits
// below it (as many as the part has items, at most 16), put in order and copied back.
template <class It, class KeyOf, class Less, class T>
void scatter_sort(It first, It last, const KeyOf& key_of, const Less& less, int high, Scratch<T>& scratch) {
  const std::ptrdiff_t n = last - first;
  int bits = 1;
  while (bits < 16 && bits < high && (std::ptrdiff_t{1} << bits) < n) ++bits;
  bits = std::min(bits, high);
  const int low = high - bits;
  std::vector<std::ptrdiff_t>& start = scratch.start;
  start.assign((std::size_t{1} << bits) + 1, 0);
  for (It k = first; k != last; ++k) ++start[digit(key_of, *k, low, bits) + 1];
  for (std::size_t d = 0; d + 1 < start.size(); ++d) start[d + 1] += start[d];
  std::vector<T>& buffer = scratch.items;
  buffer.resize(static_cast<std::size_t>(n));
  scratch.next.assign(start.begin(), start.end() - 1);
  for (It k = first; k != last; ++k)
    buffer[static_cast<std::size_t>(scratch.next[digit(key_of, *k, low, bits)]++)] = *k;
  const auto from = buffer.begin();
  for (std::size_t d = 0; d + 1 < start.size(); ++d) {
    const std::ptrdiff_t size = start[d + 1] - start[d];
    if (size <= 1) continue;
    if (size <= kInsertedMost) {
      insertion_sort(from + start[d], from + start[d + 1], less);
    } else {
      std::sort(from + start[d], from + start[d + 1], less);
    }
  }
  std::copy(buffer.begin(), buffer.begin() + n, first);
}

// [first, last), whose keys agree above bit `high`, put in place by the byte below it.
// The starts of the 256 parts in `start`.
template <class It, class KeyOf>
void flag_pass(It first, It last, const KeyOf& key_of, int high, std::array<std::ptrdiff_t, 257>& start) {
  const int low = high - 8;
  start.fill(0);
  for (It k = first; k != last; ++k) ++start[digit(key_of, *k, low, 8) + 1];
  for (std::size_t b = 0; b < 256; ++b) start[b + 1] += start[b];
  std::array<std::ptrdiff_t, 256> next{};
  std::copy(start.begin(), start.end() - 1, next.begin());
  for (std::size_t b = 0; b < 256; ++b) {
    for (std::ptrdiff_t i = next[b]; i < start[b + 1]; i = ++next[b]) {
      auto item = std::move(first[i]);
      for (std::size_t to = digit(key_of, item, low, 8); to != b; to = digit(key_of, item, low, 8)) {
        auto& slot = first[next[to]++];
        // The next items of that part are soon written too.
        __builtin_prefetch(&slot + 16, 1);
        std::swap(item, slot);
      }
      first[i] = std::move(item);
    }
  }
}

template <class It, class KeyOf, class Less, class T>
void sort_part(It first, It last, const KeyOf& key_of, const Less& less, int high, Scratch<T>& scratch) {
  const std::ptrdiff_t n = last - first;
  if (n <= kInsertedMost) {
    insertion_sort(first, last, less);
  } else if (high > 0 && n <= kScatteredMost) {
    scatter_sort(first, last, key_of, less, high, scratch);
  } else if (high < 8) {
    // Many items whose keys (nearly) all agree: the same verse reviewed many times.
    std::sort(first, last, less);
  } else {
    std::array<std::ptrdiff_t, 257> start{};
    flag_pass(first, last, key_of, high, start);
    for (std::size_t b = 0; b < 256; ++b)
      sort_part(first + start[b], first + start[b + 1], key_of, less, high - 8, scratch);
  }
}

}  // namespace radix

// Sorts [first, last) by `less`, which must order the items by key_of(item) (a 64-bit
// hash) first. A large range is put in place by its top byte, and its 256 parts are then
// sorted by a few threads side by side, each with a share of the items.
template <class It, class KeyOf, class Less>
void radix_sort(It first, It last, const KeyOf& key_of, const Less& less) {
  using T = typename std::iterator_traits<It>::value_type;
  constexpr std::ptrdiff_t kLeastShared = std::ptrdiff_t{1} << 18;
  const std::size_t threads = std::min<std::size_t>(std::max(std::thread::hardware_concurrency(), 2u), 4);
  if (last - first < kLeastShared) {
    radix::Scratch<T> scratch;
    radix::sort_part(first, last, key_of, less, 64, scratch);
    return;
  }
  std::array<std::ptrdiff_t, 257> start{};
  radix::flag_pass(first, last, key_of, 64, start);
  // The parts sorted by each thread: from `from` to `to`, about as many items as the others.
  const auto sort_parts = [&](std::size_t from, std::size_t to) {
    radix::Scratch<T> scratch;
    for (std::size_t b = from; b < to; ++b)
      radix::sort_part(first + start[b], first + start[b + 1], key_of, less, 56, scratch);
  };
  std::vector<std::future<void>> others;
  std::size_t from = 0;
  for (std::size_t t = 1; t <= threads; ++t) {
    std::size_t to = from;
    while (to < 256 && (t == threads || start[to + 1] * static_cast<std::ptrdiff_t>(threads) <=
                                            (last - first) * static_cast<std::ptrdiff_t>(t)))
      ++to;
    if (t < threads) {
      others.push_back(std::async(std::launch::async, sort_parts, from, to));
    } else {
      sort_parts(from, to);
    }
    from = to;
  }
  for (std::future<void>& other : others) other.get();
}

}  // namespace practice
