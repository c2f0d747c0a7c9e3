// SPDX-License-Identifier: MIT
#include "practice/cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>

#include "files/files.h"

namespace practice {
namespace {

// Keeps what a practice run reads in one binary file and reads it back in the same order: a magic,
// eleven heading numbers, the covered review files, the keys with their bitmap, the verses, the
// recalls, two counts and a sum. The writer builds it under a temporary name and finish() renames
// it into place. The reader checks heading and size at once, then gives out the parts through
// read(), which sums the bytes as they pass. Callers take the keys, then the verses until there
// are none, then ask whole(), which compares the sums.
constexpr char kMagic[16] = {'t', 'a', 'l', 'v', 'o', 'r', 'i', 'n', 'e', ' ', 'c', 'a', 'c', 'h', 'e', '1'};
constexpr std::uint64_t kCheckedBytes = 64;
// A heading that claims more files than this, or a name longer than the next limit, is refused
// before anything is allocated for it.
constexpr std::uint64_t kMostFiles = 1 << 16;
constexpr std::uint64_t kLongestName = 4096;
// Packed field by field, without the padding the struct may have: key, stability, difficulty,
// first and last time, grade and likeness make 42 bytes. A recall takes 17.
constexpr std::size_t kVerseBytes = 8 + 8 + 8 + 8 + 8 + 1 + 1;
constexpr std::size_t kRecallBytes = 8 + 8 + 1;
constexpr std::size_t kBuffer = 1 << 20;

std::uint64_t ns_of(const timespec& t) {
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000ULL + static_cast<std::uint64_t>(t.tv_nsec);
}

// FNV-1a of a few bytes.
void add_to_sum(std::uint64_t& sum, const void* bytes, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < size; ++i) sum = (sum ^ p[i]) * 0x100000001b3ULL;
}

// Copies with memcpy because packed fields need not be aligned, and moves `from` past the value,
// so the order of the calls decides which field each one gets.
template <class T>
T take(const unsigned char*& from) {
  T value;
  std::memcpy(&value, from, sizeof value);
  from += sizeof value;
  return value;
}

}  // namespace

namespace {

// An odd multiplier can be undone modulo 2^64, and so can the xor with the shifted lane. Two
// different words therefore never bring the same lane to the same value.
constexpr std::uint64_t kSumOdd = 0x9e3779b97f4a7c15ULL;

void mix_into(std::uint64_t& lane, std::uint64_t word) {
  lane = (lane ^ word) * kSumOdd;
  lane ^= lane >> 29;
}

}  // namespace

// The count of words so far picks the lane: words 0, 4 and 8 go to lane 0, words 1, 5 and 9 to
// lane 1.
void StreamSum::mix(std::uint64_t word) { mix_into(lanes_[words_++ & 3], word); }

std::uint64_t StreamSum::value() const {
  // The unfinished word and both counts take part, so a trailing zero byte tells as well: it
  // leaves pending_ as it was but changes filled_ or words_. Nothing is altered here, so adding
  // may go on afterwards.
  std::uint64_t sum = pending_ ^ filled_ ^ words_;
  for (const std::uint64_t lane : lanes_) sum = (sum ^ lane) * 0x100000001b3ULL;
  return sum;
}

// The whole words are summed in local lanes, four words at a time, so that the lanes stay
// in registers instead of being stored and loaded again for each word.
void StreamSum::add(const void* bytes, std::size_t size) {
  // First completes a word begun by an earlier call. In pieces of 13 bytes, the first call mixes
  // one word and leaves 5 bytes pending; the second completes that word with 3 bytes, mixes one
  // more and leaves 2. Past this loop either filled_ is 0 or no bytes are left.
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (; size > 0 && filled_ != 0; --size, ++p) {
    pending_ |= static_cast<std::uint64_t>(*p) << (8 * filled_);
    if (++filled_ == 8) {
      mix(pending_);
      pending_ = 0;
      filled_ = 0;
    }
  }
  const auto word_at = [](const unsigned char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word;
  };
  // Single words until the next one belongs to lane 0, as the grouped loop below starts each group
  // at that lane.
  for (; size >= 8 && (words_ & 3) != 0; size -= 8, p += 8) mix(word_at(p));
  std::uint64_t lanes[4] = {lanes_[0], lanes_[1], lanes_[2], lanes_[3]};
  const std::size_t groups = size / 32;
  for (std::size_t g = 0; g < groups; ++g, p += 32)
    for (std::size_t lane = 0; lane < 4; ++lane) mix_into(lanes[lane], word_at(p + 8 * lane));
  std::copy(lanes, lanes + 4, lanes_);
  // A multiple of four leaves the turn of the lanes where it was, so the single words that follow
  // start at lane 0 again.
  words_ += 4 * groups;
  size -= 32 * groups;
  for (; size >= 8; size -= 8, p += 8) mix(word_at(p));
  // At most seven bytes are left here, so the pending word cannot fill up and needs no mixing.
  for (; size > 0; --size, ++p) pending_ |= static_cast<std::uint64_t>(*p) << (8 * filled_++);
}

std::optional<FileMark> mark_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileMark{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                  static_cast<std::uint64_t>(st.st_size), ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

std::optional<std::uint64_t> check_of(int fd, std::uint64_t covered) {
  // Covers at most the last 64 bytes: for 700 covered bytes it reads from 636. With nothing
  // covered there is no read at all and the sum is that of the length alone.
  const std::uint64_t from = covered > kCheckedBytes ? covered - kCheckedBytes : 0;
  unsigned char bytes[kCheckedBytes];
  const std::size_t want = static_cast<std::size_t>(covered - from);
  // A file now shorter than the covered part gives a short read, and so no check.
  if (want > 0 && ::pread(fd, bytes, want, static_cast<off_t>(from)) != static_cast<ssize_t>(want)) return std::nullopt;
  // The length goes into the start, so that equal last bytes at different lengths give different
  // checks.
  std::uint64_t sum = 0xcbf29ce484222325ULL ^ covered;
  add_to_sum(sum, bytes, want);
  return sum;
}

std::uint64_t text_tag(std::string_view text) {
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  add_to_sum(sum, text.data(), text.size());
  return sum;
}

std::uint64_t parameters_tag(const Parameters<double>& w) {
  std::uint64_t sum = 0xcbf29ce484222325ULL;
  add_to_sum(sum, w.data(), sizeof(double) * w.size());
  return sum;
}

std::uint64_t zone_tag(std::int64_t now) {
  const char* zone = std::getenv("TZ");
  std::string text = zone == nullptr ? "-" : zone;
  // Half a year to each side reaches the other season's offset where clocks change. With TZ set to
  // UTC0 the text hashed is "UTC0 0 0 0"; with TZ unset it begins with "-".
  for (const std::int64_t t : {now - 182 * 86400L, now, now + 182 * 86400L}) {
    const time_t at = static_cast<time_t>(t);
    struct tm local {};
    ::localtime_r(&at, &local);
    text += " " + std::to_string(local.tm_gmtoff);
  }
  return text_tag(text);
}

// ---------------------------------------------------------------------------------------
// Reading.

CacheReader::CacheReader(const std::string& path, const CacheOf& of) {
  const int fd = files::open_regular(path, O_RDONLY);
  if (fd < 0) return;
  // From here on the stream owns the descriptor, and closing the stream closes both.
  file_ = ::fdopen(fd, "rb");
  if (file_ == nullptr) {
    ::close(fd);
    return;
  }
  // The trailer first: the counts of verses and recalls, and the sum of all before the sum.
  std::uint64_t trailer[3];
  // Reading up to the end makes ftell give the file's size. The seek back to the start matters for
  // the sum, which has to begin at byte 0. A file shorter than the trailer fails at the first
  // seek.
  if (std::fseek(file_, -static_cast<long>(sizeof trailer), SEEK_END) != 0 ||
      std::fread(trailer, sizeof trailer, 1, file_) != 1 || (size_ = std::ftell(file_)) < 0 ||
      std::fseek(file_, 0, SEEK_SET) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  verses_left_ = trailer[0];
  recalls_ = trailer[1];
  written_sum_ = trailer[2];
  char magic[sizeof kMagic];
  std::uint64_t head[11];
  // The parameters and the zone shape the history kept here, so a difference in either closes the
  // cache. A different verse file or mode only clears keys_match_ below, and the history stays
  // usable.
  if (!read(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof magic) != 0 || !read(head, sizeof head) ||
      head[6] != of.parameters || head[7] != of.zone || head[10] > kMostFiles) {
    std::fclose(file_);
    file_ = nullptr;
    return;
  }
  keys_match_ = FileMark{head[0], head[1], head[2], head[3], head[4]} == of.verses && head[5] == of.mode;
  keys_ = head[8];
  records_ = head[9];
  for (std::uint64_t i = 0; i < head[10] && !failed_; ++i) {
    Covered c;
    std::uint64_t name_size = 0;
    if (!read(&c.device, 8) || !read(&c.inode, 8) || !read(&c.covered, 8) || !read(&c.check, 8) ||
        !read(&name_size, 8) || name_size > kLongestName)
      failed_ = true;
    if (failed_) break;
    c.name.resize(static_cast<std::size_t>(name_size));
    if (!read(c.name.data(), c.name.size())) break;
    covered_.push_back(std::move(c));
  }
  // The counts must make up the file's size exactly, so that none can send the reading
  // anywhere else.
  const std::uint64_t size = static_cast<std::uint64_t>(size_);
  const std::uint64_t here = static_cast<std::uint64_t>(std::max(std::ftell(file_), 0L)) - (buffer_.size() - at_);
  // Each count is held to the size before it is multiplied, so a wild one cannot wrap the total
  // round to a match. Five keys of five records, two verses, one recall and one covered file with
  // an 11-letter name give 104 + 51 + 60 + 1 + 84 + 17 + 24 = 341 bytes.
  if (!failed_ && (keys_ > size || records_ > 8 * size || verses_left_ > size || recalls_ > size ||
                   here + keys_ * 12 + (records_ + 7) / 8 + verses_left_ * kVerseBytes + recalls_ * kRecallBytes + 24 !=
                       size))
    failed_ = true;
  if (!failed_) read_recalls_kept();
  if (failed_) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

// The recalls stand after the verses; they are read first, out of turn, and again in turn
// at the end for the sum.
void CacheReader::read_recalls_kept() {
  // Where the reading stands: the file's place less what the buffer holds still.
  const long here = std::ftell(file_) - static_cast<long>(buffer_.size() - at_);
  const long at = size_ - 24 - static_cast<long>(recalls_ * kRecallBytes);
  if (here < 0 || at < here || std::fseek(file_, at, SEEK_SET) != 0) {
    failed_ = true;
    return;
  }
  unsigned char bytes[kRecallBytes];
  for (std::uint64_t i = 0; i < recalls_ && !failed_; ++i) {
    // Straight from the file and not through read(), so that these bytes do not enter the sum out
    // of turn.
    if (std::fread(bytes, sizeof bytes, 1, file_) != 1) {
      failed_ = true;
      break;
    }
    const unsigned char* p = bytes;
    CachedRecall r;
    r.key = take<VerseKey>(p);
    r.time = take<std::int64_t>(p);
    r.recalled = take<std::uint8_t>(p);
    recalls_kept_.push_back(r);
  }
  if (std::fseek(file_, here, SEEK_SET) != 0) failed_ = true;
  // The buffer is dropped because the file now stands at `here`; the next read() fills it again
  // from there.
  buffer_.clear();
  at_ = 0;
}

CacheReader::~CacheReader() {
  if (file_ != nullptr) std::fclose(file_);
}

// Through a buffer of its own, as the verses are read a few bytes at a time; the sum is
// taken of each piece the buffer takes, once for each byte before the sum at the end.
bool CacheReader::read(void* into, std::size_t bytes) {
  auto* to = static_cast<unsigned char*>(into);
  for (std::size_t left = bytes; left > 0 && !failed_;) {
    // Refills only when every buffered byte is used up. An empty refill means the end of the file
    // or an error, and a failure stays: every later read returns false.
    if (at_ == buffer_.size()) {
      const long from = std::ftell(file_);
      buffer_.resize(kBuffer);
      buffer_.resize(std::fread(buffer_.data(), 1, kBuffer, file_));
      at_ = 0;
      if (buffer_.empty() || from < 0) {
        failed_ = true;
        continue;
      }
      const std::uint64_t start = static_cast<std::uint64_t>(from);
      // The last 8 bytes hold the sum itself and are left out of it.
      const std::uint64_t end = std::min<std::uint64_t>(start + buffer_.size(), static_cast<std::uint64_t>(size_) - 8);
      // Bytes read a second time are not summed again. If the first fill took 1048576 bytes and
      // the heading ended at 155, the refill after the recalls starts at 155 and only its last 155
      // bytes are new to the sum.
      if (end > summed_to_ && summed_to_ >= start) {
        sum_.add(buffer_.data() + (summed_to_ - start), static_cast<std::size_t>(end - summed_to_));
        summed_to_ = end;
      }
      continue;
    }
    const std::size_t n = std::min(left, buffer_.size() - at_);
    std::memcpy(to, buffer_.data() + at_, n);
    at_ += n;
    to += n;
    left -= n;
  }
  return !failed_;
}

// Reads the bytes instead of seeking past them, since the sum must take in what is skipped too.
bool CacheReader::skip(std::uint64_t bytes) {
  std::vector<unsigned char> chunk(1 << 16);
  while (bytes > 0 && !failed_) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, chunk.size()));
    read(chunk.data(), n);
    bytes -= n;
  }
  return !failed_;
}

bool CacheReader::skip_keys() {
  keys_read_ = true;
  return skip(keys_ * 12 + (records_ + 7) / 8);
}

bool CacheReader::read_keys(VerseKeys& keys) {
  // Refusing here consumes nothing; next_verse() then passes over the keys by itself.
  if (!keys_match_ || keys_read_) return false;
  keys_read_ = true;
  const std::uint64_t bitmap_bytes = (records_ + 7) / 8;
  std::vector<unsigned char> chunk(12 << 12);
  keys.begin_taking(static_cast<std::size_t>(keys_));
  for (std::uint64_t left = keys_; left > 0 && !failed_;) {
    const std::uint64_t n = std::min<std::uint64_t>(left, chunk.size() / 12);
    if (!read(chunk.data(), static_cast<std::size_t>(n * 12))) break;
    const unsigned char* at = chunk.data();
    for (std::uint64_t i = 0; i < n; ++i) {
      // The key is taken in a statement of its own: both calls move `at`, and the order in which
      // arguments are evaluated is not fixed.
      const VerseKey key = take<VerseKey>(at);
      keys.take(key, take<std::int32_t>(at));
    }
    left -= n;
  }
  std::vector<unsigned char> bitmap(static_cast<std::size_t>(bitmap_bytes));
  if (!read(bitmap.data(), bitmap.size())) return false;
  keys.end_taking(bitmap, static_cast<std::size_t>(records_));
  return true;
}

bool CacheReader::next_verse(CachedVerse& verse) {
  if (!keys_read_) skip_keys();
  if (verses_left_ == 0 || failed_) return false;
  unsigned char bytes[kVerseBytes];
  if (!read(bytes, sizeof bytes)) return false;
  const unsigned char* at = bytes;
  verse.key = take<VerseKey>(at);
  verse.memory.stability = take<double>(at);
  verse.memory.difficulty = take<double>(at);
  verse.first_time = take<std::int64_t>(at);
  verse.last_time = take<std::int64_t>(at);
  verse.last_grade = take<std::uint8_t>(at);
  verse.likeness = take<std::uint8_t>(at);
  --verses_left_;
  return true;
}

// Reads the recalls a second time, now in turn, and then the trailer. It uses up the rest of the
// file, so a second call gives false. Keys and verses are handed out before this, so a caller must
// drop them when the answer is false.
bool CacheReader::whole() {
  if (!keys_read_ || verses_left_ > 0 || !skip(recalls_ * kRecallBytes)) return false;
  std::uint64_t counts[2];
  std::uint64_t written = 0;
  if (!read(counts, sizeof counts) || !read(&written, sizeof written) ||
      summed_to_ != static_cast<std::uint64_t>(size_) - 8 || sum_.value() != written_sum_)
    return false;
  // Nothing after the sum.
  return at_ == buffer_.size() && std::fgetc(file_) == EOF;
}

// ---------------------------------------------------------------------------------------
// Writing.

CacheWriter::CacheWriter(const std::string& path, const CacheOf& of, const std::vector<Covered>& covered,
                         const VerseKeys& keys)
    : path_(path) {
  // The random suffix and O_EXCL keep two runs from writing into one temporary file. It lies
  // beside the final path, so that the rename stays within one directory.
  std::random_device random;
  temporary_ = path + ".new" + std::to_string(random());
  fd_ = files::open_for_writing(temporary_, O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd_ < 0) {
    failed_ = true;
    return;
  }
  buffer_.reset(new unsigned char[kBuffer]);
  put_bytes(kMagic, sizeof kMagic);
  // The reader takes these eleven numbers by position, as head[0] to head[10]; their order must
  // change in both places at once.
  for (const std::uint64_t v : {of.verses.device, of.verses.inode, of.verses.size, of.verses.changed_ns,
                                of.verses.status_ns, of.mode, of.parameters, of.zone,
                                static_cast<std::uint64_t>(keys.size()), static_cast<std::uint64_t>(keys.records()),
                                static_cast<std::uint64_t>(covered.size())})
    put(v);
  for (const Covered& c : covered) {
    for (const std::uint64_t v : {c.device, c.inode, c.covered, c.check, static_cast<std::uint64_t>(c.name.size())})
      put(v);
    put_bytes(c.name.data(), c.name.size());
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    put(keys.key(i));
    put(static_cast<std::int32_t>(keys.record(i)));
  }
  const std::vector<unsigned char> bitmap = keys.unaskable_bitmap();
  put_bytes(bitmap.data(), bitmap.size());
}

CacheWriter::~CacheWriter() { end(); }

// Closes the temporary file and removes it.
void CacheWriter::end() {
  // After finish() the descriptor is already -1, so the destructor leaves the finished cache
  // alone. A writer dropped before that removes its temporary file, and the old cache stays.
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  files::remove_for_writing(temporary_);
}

template <class T>
void CacheWriter::put(T value) {
  put_bytes(&value, sizeof value);
}

void CacheWriter::put_bytes(const void* bytes, std::size_t size) {
  if (failed_) return;
  const auto* from = static_cast<const unsigned char*>(bytes);
  // A buffer filled to the last byte is written out only when more comes. With 1048570 bytes held,
  // a verse of 42 puts 6 in this buffer and 36 in the next.
  if (buffered_ + size <= kBuffer) {
    std::memcpy(buffer_.get() + buffered_, from, size);
    buffered_ += size;
    return;
  }
  while (size > 0 && !failed_) {
    if (buffered_ == kBuffer) flush();
    if (failed_) return;
    const std::size_t n = std::min(size, kBuffer - buffered_);
    std::memcpy(buffer_.get() + buffered_, from, n);
    buffered_ += n;
    from += n;
    size -= n;
  }
}

void CacheWriter::flush() {
  if (failed_ || buffered_ == 0) return;
  // The sum is taken here, so it lags behind what is still buffered.
  sum_.add(buffer_.get(), buffered_);
  failed_ = !files::write_all(fd_, std::string_view(reinterpret_cast<const char*>(buffer_.get()), buffered_));
  buffered_ = 0;
}

void CacheWriter::add(const CachedVerse& verse) {
  unsigned char bytes[kVerseBytes];
  unsigned char* at = bytes;
  const auto place = [&at](const auto& value) {
    std::memcpy(at, &value, sizeof value);
    at += sizeof value;
  };
  place(verse.key);
  place(verse.memory.stability);
  place(verse.memory.difficulty);
  place(verse.first_time);
  place(verse.last_time);
  place(verse.last_grade);
  place(verse.likeness);
  put_bytes(bytes, sizeof bytes);
  ++verses_;
}

// Held in memory until finish(), so recalls and verses may be added in any mixture.
void CacheWriter::add(const CachedRecall& recall) { recalls_.push_back(recall); }

void CacheWriter::finish() {
  if (fd_ < 0) return;
  // The recalls after the verses, then the counts and the sum of all before it.
  for (const CachedRecall& recall : recalls_) {
    put(recall.key);
    put(recall.time);
    put(recall.recalled);
  }
  put(verses_);
  put(static_cast<std::uint64_t>(recalls_.size()));
  // Without this flush the sum would miss the bytes still in the buffer, the two counts among
  // them.
  flush();
  put(sum_.value());
  flush();
  const int fd = fd_;
  // Given up before closing, so that the destructor neither closes the descriptor again nor
  // removes the file.
  fd_ = -1;
  // close() comes first in the condition so that it runs even after an earlier failure. The rename
  // follows only when every write and the close succeeded; otherwise the old cache remains.
  failed_ = ::close(fd) != 0 || failed_;
  if (failed_ || !files::rename_for_writing(temporary_, path_)) files::remove_for_writing(temporary_);
}

}  // namespace practice
