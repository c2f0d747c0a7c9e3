// SPDX-License-Identifier: MIT
#include "practice/radix_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Checks radix_sort against std::sort on inputs whose sizes and key patterns lead it down its
// different paths. Each case makes its items from a seeded generator, sorts one copy each way and
// compares the two. Items are ordered by key and then by second, as radix_sort asks of its `less`,
// and equality covers both members, so equal items cannot be told apart and an unstable sort still
// has one right answer.
struct Item {
  std::uint64_t key;
  std::uint64_t second;
  bool operator<(const Item& other) const { return std::tie(key, second) < std::tie(other.key, other.second); }
  bool operator==(const Item& other) const = default;
};

// Every way of the keys the sort takes apart: parts sorted in place, scattered, inserted,
// and many items of one key, which no byte of the key tells apart.
TEST(RadixSort, PutsItemsInTheOrderOfTheirKeysAndThenOfTheRest) {
  struct Case {
    std::string what;
    std::size_t count;
    std::function<Item(std::mt19937_64&, std::size_t)> item;
  };
  // The counts sit around the sort's limits: up to 16 items are inserted, up to 65536 scattered,
  // and from 262144 on threads share the work. With one key, 150000 items stay in a single part
  // through all eight byte passes and end in std::sort.
  const std::vector<Case> cases = {
      {"none", 0, [](std::mt19937_64& r, std::size_t) { return Item{r(), r()}; }},
      {"a few", 7, [](std::mt19937_64& r, std::size_t) { return Item{r(), r()}; }},
      {"hashes, sorted in place first", 400000, [](std::mt19937_64& r, std::size_t) { return Item{r(), r() % 5}; }},
      {"hashes, scattered at once", 5000, [](std::mt19937_64& r, std::size_t) { return Item{r(), r() % 3}; }},
      {"one key", 150000, [](std::mt19937_64& r, std::size_t) { return Item{42, r() % 1000}; }},
      {"a few keys, many items each", 200000, [](std::mt19937_64& r, std::size_t) { return Item{r() % 7 << 61, r()}; }},
      {"a few keys, many items each, sorted side by side", 300000,
       [](std::mt19937_64& r, std::size_t) { return Item{r() % 7 << 61, r()}; }},
      {"keys apart in their low bits only", 100000, [](std::mt19937_64& r, std::size_t) { return Item{r() % 512, r() % 4}; }},
      {"keys apart in their top bits only", 100000,
       [](std::mt19937_64& r, std::size_t) { return Item{(r() % 300) << 55, r() % 4}; }},
      {"sorted already, backwards", 100000,
       [](std::mt19937_64&, std::size_t i) { return Item{~std::uint64_t{0} - i * 0x9e3779b97f4a7c1ULL, i % 3}; }},
  };
  for (const Case& c : cases) {
    // Seeding with the count gives a case the same items on every run.
    std::mt19937_64 random(c.count);
    std::vector<Item> items;
    for (std::size_t i = 0; i < c.count; ++i) items.push_back(c.item(random, i));
    std::vector<Item> expected = items;
    std::sort(expected.begin(), expected.end());
    practice::radix_sort(items.begin(), items.end(), [](const Item& i) { return i.key; }, std::less<Item>());
    EXPECT_TRUE(items == expected) << c.what;
  }
}

}  // namespace
