// SPDX-License-Identifier: MIT
#pragma once
// Verses as practice knows them: by the bytes of their records. A verse's key is a hash of
// all 320 bytes, so a verse moved to another place in the file is the same verse, and the
// same verse in two files, or on two machines, has one history.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "verses/verses.h"

namespace practice {

using VerseKey = std::uint64_t;
// The key of a verse: a hash of all 320 bytes of its record, the same on every machine.
VerseKey verse_key(const verses::TALVO& record);

// The keys of the verses of a file with their record numbers, in the order of the keys:
// 12 bytes a verse, and a bit for whether the question mode can ask it.
class VerseKeys {
 public:
  // `askable`, when given, tells the verses a question mode can ask: the others are counted,
  // but never picked. It may be called by several threads at once.
  explicit VerseKeys(std::function<bool(const verses::TALVO&)> askable = {}) : askable_(std::move(askable)) {}
  void add(int record, const verses::TALVO& verse);
  // Every whole record of the open file, from its start, numbered from 0 (a large file read
  // by several threads at once, and not through the stream); false on a read error.
  bool add_file(std::FILE* file);
  // Puts them in the order of their keys; done once, after the last add.
  void sort();
  std::size_t size() const { return keys_.size(); }
  VerseKey key(std::size_t i) const { return keys_[i].key(); }
  int record(std::size_t i) const { return keys_[i].record; }
  bool askable(int record) const {
    return static_cast<std::size_t>(record) >= unaskable_.size() || !unaskable_[static_cast<std::size_t>(record)];
  }
  // The records seen: one past the highest record number added.
  std::size_t records() const { return records_; }
  // The records the mode cannot ask, a bit each from the lowest bit of the first byte.
  std::vector<unsigned char> unaskable_bitmap() const;
  // Keys kept elsewhere, in the order of the keys, in place of any added so far: `count`
  // of them taken one by one, then the records and their bitmap as unaskable_bitmap gave it.
  void begin_taking(std::size_t count);
  void take(VerseKey key, std::int32_t record) {
    keys_.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), record});
  }
  void end_taking(const std::vector<unsigned char>& bitmap, std::size_t records);

 private:
  struct Keyed {
    std::uint32_t high, low;
    std::int32_t record;
    VerseKey key() const { return static_cast<VerseKey>(high) << 32 | low; }
  };
  // What a stripe of the file gave: how many records (fewer than asked at the file's end),
  // whether a read failed, and the records the mode cannot ask.
  struct Stripe {
    std::size_t read = 0;
    bool failed = false;
    std::vector<std::int32_t> unaskable;
  };
  // The keys of `count` records from record `first` of the file `fd` into `into`.
  Stripe read_stripe(int fd, std::size_t first, std::size_t count, Keyed* into) const;
  void mark_unaskable(std::int32_t record);
  std::vector<Keyed> keys_;
  std::function<bool(const verses::TALVO&)> askable_;
  std::vector<bool> unaskable_;  // by record number
  std::size_t records_ = 0;
};

// The value of 8 lowercase hexadecimal digits; false when any character is none. The eight
// are worked on at once in a word, as a million review keys are read at the start of a run.
inline bool eight_digits(const char* text, std::uint32_t& value) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  std::uint64_t x = 0;
  std::memcpy(&x, text, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  if (x & kHigh) return false;
  // With every byte below 0x80, adding 0x80 - c to each sets its top bit when it is at least
  // c, and carries into no other byte.
  const auto at_least = [x](unsigned c) { return (x + kOnes * (0x80 - c)) & kHigh; };
  const std::uint64_t digits = (at_least('0') & ~at_least('9' + 1)) | (at_least('a') & ~at_least('f' + 1));
  if (digits != kHigh) return false;
  // '0'..'9' are 0x30..0x39 and 'a'..'f' 0x61..0x66: the low four bits, and 9 more for a
  // letter (bit 6). Then the bytes' values are packed, the first the highest.
  std::uint64_t v = (x & (kOnes * 0x0f)) + ((x >> 6) & kOnes) * 9;
  v = ((v << 4) | (v >> 8)) & 0x00ff00ff00ff00ffULL;
  v = ((v << 8) | (v >> 16)) & 0x0000ffff0000ffffULL;
  v = ((v << 16) | (v >> 32)) & 0x00000000ffffffffULL;
  value = static_cast<std::uint32_t>(v);
  return true;
}

// The key as text: 16 lowercase hexadecimal digits; and back (false for any other text).
std::string key_text(VerseKey key);
inline bool key_from_text(std::string_view text, VerseKey& key) {
  std::uint32_t high = 0, low = 0;
  if (text.size() != 16 || !eight_digits(text.data(), high) || !eight_digits(text.data() + 8, low)) return false;
  key = static_cast<VerseKey>(high) << 32 | low;
  return true;
}
// The value of a lowercase hexadecimal digit (0 to 15); -1 for any other character.
int hex_digit(char c);

// The name a verse file's files in the state folder take: a hash of its path (FNV-1a) in
// 16 hexadecimal digits.
std::string path_tag(std::string_view verse_path);

// A hash's bits spread over all 64 (a finaliser of the kind hash tables use).
std::uint64_t mix(std::uint64_t h);

}  // namespace practice
