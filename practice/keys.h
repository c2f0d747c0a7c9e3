// SPDX-License-Identifier: MIT
#pragma once
// Verses as practice knows them: by the bytes of their records. A verse's key is a hash of
// all 320 bytes, so a verse moved to another place in the file is the same verse, and the
// same verse in two files, or on two machines, has one history.

#include <cstdint>
#include <cstdio>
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
  // but never picked.
  explicit VerseKeys(std::function<bool(const verses::TALVO&)> askable = {}) : askable_(std::move(askable)) {}
  void add(int record, const verses::TALVO& verse);
  // Every whole record of the open file, from its start; false on a read error.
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
  std::vector<Keyed> keys_;
  std::function<bool(const verses::TALVO&)> askable_;
  std::vector<bool> unaskable_;  // by record number
  std::size_t records_ = 0;
};

// The key as text: 16 lowercase hexadecimal digits; and back (false for any other text).
std::string key_text(VerseKey key);
bool key_from_text(std::string_view text, VerseKey& key);
// The value of a lowercase hexadecimal digit (0 to 15); -1 for any other character.
int hex_digit(char c);

// The name a verse file's files in the state folder take: a hash of its path (FNV-1a) in
// 16 hexadecimal digits.
std::string path_tag(std::string_view verse_path);

// A hash's bits spread over all 64 (a finaliser of the kind hash tables use).
std::uint64_t mix(std::uint64_t h);

}  // namespace practice
