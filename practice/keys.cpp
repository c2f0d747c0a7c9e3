// SPDX-License-Identifier: MIT
#include "practice/keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <tuple>

#include "practice/radix_sort.h"

namespace practice {
namespace {

constexpr int kRecordsPerRead = 1024;
constexpr std::size_t kKeyDigits = 16;

// The value of each character as a hexadecimal digit (0 to 9, a to f), kNotADigit for the
// others: a table, as the digits of the keys, hashes, come in no order a branch could foresee.
constexpr unsigned kNotADigit = 16;
constexpr std::array<unsigned char, 256> kDigitValue = [] {
  std::array<unsigned char, 256> value{};
  value.fill(kNotADigit);
  for (int c = '0'; c <= '9'; ++c) value[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) value[static_cast<std::size_t>(c)] = static_cast<unsigned char>(c - 'a' + 10);
  return value;
}();

// Every whole record of the open file, from its start, to `add`; false on a read error.
template <typename Add>
bool add_records(std::FILE* file, Add add) {
  std::vector<verses::TALVO> chunk(kRecordsPerRead);
  if (std::fseek(file, 0, SEEK_SET) != 0) return false;
  int record = 0;
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), sizeof(verses::TALVO), chunk.size(), file);
    for (std::size_t i = 0; i < got; ++i) add(record++, chunk[i]);
    if (got < chunk.size()) return std::ferror(file) == 0;
  }
}

}  // namespace

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// The record's 40 words go into four lanes in turn, so that the lanes' multiplications do
// not wait for each other; the lanes are then mixed into one key.
VerseKey verse_key(const verses::TALVO& record) {
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;
  unsigned char bytes[sizeof record];
  std::memcpy(bytes, &record, sizeof bytes);
  std::uint64_t lanes[4] = {kOdd, kOdd + 1, kOdd + 2, kOdd + 3};
  for (std::size_t i = 0; i < sizeof bytes; i += 32) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + i + lane * 8, sizeof word);
      // The same key on every machine: the words read as little-endian.
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      std::uint64_t& h = lanes[lane];
      h = (h ^ word) * kOdd;
      h ^= h >> 32;
    }
  }
  std::uint64_t h = 0;
  for (const std::uint64_t lane : lanes) h = mix(h ^ lane);
  return h;
}

std::string key_text(VerseKey key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kKeyDigits, '0');
  for (std::size_t i = kKeyDigits; i-- > 0; key >>= 4) text[i] = kDigits[key & 15];
  return text;
}

bool key_from_text(std::string_view text, VerseKey& key) {
  if (text.size() != kKeyDigits) return false;
  VerseKey read = 0;
  unsigned digits = 0;  // every digit's value, or kNotADigit when any is none
  for (const char c : text) {
    const unsigned digit = kDigitValue[static_cast<unsigned char>(c)];
    digits |= digit;
    read = read << 4 | (digit & 15);
  }
  if (digits & kNotADigit) return false;
  key = read;
  return true;
}

std::string path_tag(std::string_view verse_path) {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const char c : verse_path) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  return key_text(h);
}

int hex_digit(char c) {
  const unsigned value = kDigitValue[static_cast<unsigned char>(c)];
  return value == kNotADigit ? -1 : static_cast<int>(value);
}

void VerseKeys::add(int record, const verses::TALVO& verse) {
  const VerseKey key = verse_key(verse);
  keys_.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), record});
  records_ = std::max(records_, static_cast<std::size_t>(record) + 1);
  if (!askable_ || askable_(verse)) return;
  if (unaskable_.size() <= static_cast<std::size_t>(record)) unaskable_.resize(static_cast<std::size_t>(record) + 1);
  unaskable_[static_cast<std::size_t>(record)] = true;
}

std::vector<unsigned char> VerseKeys::unaskable_bitmap() const {
  std::vector<unsigned char> bitmap((records_ + 7) / 8);
  for (std::size_t r = 0; r < unaskable_.size(); ++r)
    if (unaskable_[r]) bitmap[r / 8] = static_cast<unsigned char>(bitmap[r / 8] | 1u << (r % 8));
  return bitmap;
}

void VerseKeys::begin_taking(std::size_t count) {
  keys_.clear();
  keys_.reserve(count);
}

void VerseKeys::end_taking(const std::vector<unsigned char>& bitmap, std::size_t records) {
  records_ = records;
  unaskable_.assign(records, false);
  for (std::size_t r = 0; r < records && r / 8 < bitmap.size(); ++r) unaskable_[r] = (bitmap[r / 8] >> (r % 8) & 1) != 0;
}

bool VerseKeys::add_file(std::FILE* file) {
  struct stat st {};
  if (::fstat(::fileno(file), &st) == 0 && st.st_size > 0)
    keys_.reserve(keys_.size() + static_cast<std::size_t>(st.st_size) / sizeof(verses::TALVO));
  return add_records(file, [this](int record, const verses::TALVO& verse) { add(record, verse); });
}

void VerseKeys::sort() {
  radix_sort(keys_.begin(), keys_.end(), [](const Keyed& k) { return k.key(); },
             [](const Keyed& a, const Keyed& b) { return std::tie(a.high, a.low, a.record) < std::tie(b.high, b.low, b.record); });
}

}  // namespace practice
