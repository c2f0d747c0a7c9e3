// SPDX-License-Identifier: MIT
#include "practice/keys.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <thread>
#include <tuple>

#include "practice/radix_sort.h"

namespace practice {
namespace {

// Records read at a time: 256 kB, which the caches hold while the records are hashed.
constexpr std::size_t kRecordsPerRead = 800;
constexpr std::size_t kKeyDigits = 16;

constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15ULL;

// The keys of N records side by side (their lanes' multiplications do not wait for each
// other). Each record's 40 words go into four lanes in turn, which are then mixed into one
// key; the words are read as little-endian, for the same key on every machine.
template <std::size_t N>
void keys_of(const unsigned char* records, VerseKey* keys) {
  constexpr std::size_t kSize = sizeof(verses::TALVO);
  std::uint64_t lanes[N][4];
  for (std::size_t r = 0; r < N; ++r)
    for (std::size_t lane = 0; lane < 4; ++lane) lanes[r][lane] = kOdd + lane;
  for (std::size_t i = 0; i < kSize; i += 32) {
    for (std::size_t r = 0; r < N; ++r) {
      for (std::size_t lane = 0; lane < 4; ++lane) {
        std::uint64_t word = 0;
        std::memcpy(&word, records + r * kSize + i + lane * 8, sizeof word);
        if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
        std::uint64_t& h = lanes[r][lane];
        h = (h ^ word) * kOdd;
        h ^= h >> 32;
      }
    }
  }
  for (std::size_t r = 0; r < N; ++r) {
    std::uint64_t h = 0;
    for (const std::uint64_t lane : lanes[r]) h = mix(h ^ lane);
    keys[r] = h;
  }
}

// The stripes a file of `records` is read in: one for a small file, else one for each
// processor but the one the history is read by, up to four.
std::size_t stripes_for(std::size_t records) {
  constexpr std::size_t kLeastStriped = std::size_t{1} << 16;  // 20 MB
  if (records < kLeastStriped) return 1;
  const std::size_t processors = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(processors > 1 ? processors - 1 : 1, 1, 4);
}

// Reads up to `size` bytes at `offset`, as many as there are; the bytes read, or -1.
ssize_t read_at(int fd, unsigned char* into, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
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

VerseKey verse_key(const verses::TALVO& record) {
  VerseKey key = 0;
  keys_of<1>(reinterpret_cast<const unsigned char*>(&record), &key);
  return key;
}

std::string key_text(VerseKey key) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kKeyDigits, '0');
  for (std::size_t i = kKeyDigits; i-- > 0; key >>= 4) text[i] = kDigits[key & 15];
  return text;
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
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void VerseKeys::add(int record, const verses::TALVO& verse) {
  const VerseKey key = verse_key(verse);
  keys_.push_back({static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key), record});
  records_ = std::max(records_, static_cast<std::size_t>(record) + 1);
  if (askable_ && !askable_(verse)) mark_unaskable(record);
}

void VerseKeys::mark_unaskable(std::int32_t record) {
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

VerseKeys::Stripe VerseKeys::read_stripe(int fd, std::size_t first, std::size_t count, Keyed* into) const {
  constexpr std::size_t kSize = sizeof(verses::TALVO);
  const std::unique_ptr<verses::TALVO[]> chunk(new verses::TALVO[kRecordsPerRead]);
  auto* const bytes = reinterpret_cast<unsigned char*>(chunk.get());
  VerseKey keys[kRecordsPerRead];
  Stripe stripe;
  while (stripe.read < count) {
    const std::size_t want = std::min(count - stripe.read, kRecordsPerRead);
    const ssize_t got = read_at(fd, bytes, want * kSize, static_cast<off_t>((first + stripe.read) * kSize));
    if (got < 0) {
      stripe.failed = true;
      return stripe;
    }
    const std::size_t n = static_cast<std::size_t>(got) / kSize;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) keys_of<4>(bytes + i * kSize, keys + i);
    for (; i < n; ++i) keys_of<1>(bytes + i * kSize, keys + i);
    for (i = 0; i < n; ++i) {
      const auto record = static_cast<std::int32_t>(first + stripe.read + i);
      into[stripe.read + i] = {static_cast<std::uint32_t>(keys[i] >> 32), static_cast<std::uint32_t>(keys[i]), record};
      if (askable_ && !askable_(chunk[i])) stripe.unaskable.push_back(record);
    }
    stripe.read += n;
    if (n < want) break;
  }
  return stripe;
}

// The records the file holds when it is looked at are read in stripes side by side, each by
// a thread of its own, with large reads from the descriptor (past the stream's buffer); then
// any it has gained since. A stripe that ends short (the file was cut meanwhile) ends the
// records there.
bool VerseKeys::add_file(std::FILE* file) {
  const int fd = ::fileno(file);
  struct stat st {};
  const std::size_t held =
      ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) / sizeof(verses::TALVO) : 0;
  const std::size_t base = keys_.size();
  keys_.resize(base + held);
  const std::size_t stripes = stripes_for(held);
  const std::size_t per = (held + stripes - 1) / stripes;
  std::vector<std::future<Stripe>> others;
  for (std::size_t s = 1; s < stripes && s * per < held; ++s) {
    others.push_back(std::async(std::launch::async, [this, fd, first = s * per, count = std::min(per, held - s * per),
                                                     into = &keys_[base + s * per]] {
      return read_stripe(fd, first, count, into);
    }));
  }
  std::vector<Stripe> read;
  read.push_back(read_stripe(fd, 0, std::min(per, held), keys_.data() + base));
  for (std::future<Stripe>& other : others) read.push_back(other.get());
  std::size_t records = 0;
  for (const Stripe& stripe : read) {
    for (const std::int32_t record : stripe.unaskable) mark_unaskable(record);
    records += stripe.read;
    if (stripe.failed) return false;
    if (records < std::min(held, (&stripe - read.data() + 1) * per)) break;
  }
  keys_.resize(base + records);
  // Read into a piece of its own, so that the keys grow only when there is more.
  std::vector<Keyed> more(kRecordsPerRead);
  for (bool grown = records == held; grown;) {
    const Stripe stripe = read_stripe(fd, records, kRecordsPerRead, more.data());
    for (const std::int32_t record : stripe.unaskable) mark_unaskable(record);
    keys_.insert(keys_.end(), more.begin(), more.begin() + static_cast<std::ptrdiff_t>(stripe.read));
    records += stripe.read;
    if (stripe.failed) return false;
    grown = stripe.read == kRecordsPerRead;
  }
  records_ = std::max(records_, records);
  return true;
}

void VerseKeys::sort() {
  radix_sort(keys_.begin(), keys_.end(), [](const Keyed& k) { return k.key(); },
             [](const Keyed& a, const Keyed& b) { return std::tie(a.high, a.low, a.record) < std::tie(b.high, b.low, b.record); });
}

}  // namespace practice
