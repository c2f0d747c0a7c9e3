// SPDX-License-Identifier: MIT
#pragma once
// What a practice run reads, kept for the next run so that a large verse file and a long
// history start fast: the verse file's keys (with the verses a question mode cannot ask),
// and what the history gives each verse it knows (its memory, its first and last review,
// the recalls of the last month), with how much of each review file that covers. It is only
// a copy of what the verse file and the review files hold: kept beside this machine's id
// (never in a shared folder), written without being flushed, and taken only when every
// part of it still matches; else the run reads everything again and writes it anew.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "practice/keys.h"
#include "practice/model.h"

namespace practice {

// A file as the cache knows it: changed when any of these is.
struct FileMark {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::uint64_t changed_ns = 0;  // modification time
  std::uint64_t status_ns = 0;   // status change time
  friend bool operator==(const FileMark&, const FileMark&) = default;
};
std::optional<FileMark> mark_of(int fd);

// How much of a review file the cache covers: its first `covered` bytes, whose last ones
// hash to `check`.
struct Covered {
  std::string name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t covered = 0;
  std::uint64_t check = 0;
};
// The check of the `covered` first bytes of the open file `fd`; nothing when they cannot be
// read.
std::optional<std::uint64_t> check_of(int fd, std::uint64_t covered);

// A verse of the history as the cache keeps it.
struct CachedVerse {
  VerseKey key = 0;
  Memory<double> memory{};
  std::int64_t first_time = 0;
  std::int64_t last_time = 0;
  std::uint8_t last_grade = 0;
  std::uint8_t likeness = 0;  // its likeness is kept with a review
};
// A review on a later day than the one before it, recent enough to be measured.
struct CachedRecall {
  VerseKey key = 0;
  std::int64_t time = 0;
  std::uint8_t recalled = 0;
};

// What a cache is of: the verse file, the question mode, the parameters and the time zone.
struct CacheOf {
  FileMark verses;
  std::uint64_t mode = 0;
  std::uint64_t parameters = 0;
  std::uint64_t zone = 0;
};
std::uint64_t text_tag(std::string_view text);
std::uint64_t parameters_tag(const Parameters<double>& w);
// The time zone's offsets now and half a year before and after, and its name.
std::uint64_t zone_tag(std::int64_t now);

// The sum of a stream of bytes, eight at a time whatever pieces they come in, so that a
// cache cut short or damaged is told: the words go into four lanes in turn, so that the
// lanes' multiplications do not wait for each other.
class StreamSum {
 public:
  void add(const void* bytes, std::size_t size);
  std::uint64_t value() const;

 private:
  void mix(std::uint64_t word);
  std::uint64_t lanes_[4] = {0xcbf29ce484222325ULL, 1, 2, 3};
  std::uint64_t words_ = 0;
  std::uint64_t pending_ = 0;
  unsigned filled_ = 0;
};

// The cache file read: its heading at once, then its parts as they are asked for, in order.
class CacheReader {
 public:
  // The cache at `path`, taken only when it is of `of`; else open() is false.
  CacheReader(const std::string& path, const CacheOf& of);
  ~CacheReader();
  CacheReader(const CacheReader&) = delete;
  CacheReader& operator=(const CacheReader&) = delete;

  bool open() const { return file_ != nullptr; }
  // Whether the keys kept are of the verse file as it is now (`of.verses`), for the mode.
  bool keys_match() const { return keys_match_; }
  const std::vector<Covered>& covered() const { return covered_; }
  // The verse file's keys and the records the mode cannot ask, when they match; once, first.
  bool read_keys(VerseKeys& keys);
  // Every recall kept, in the order of the keys.
  const std::vector<CachedRecall>& recalls() const { return recalls_kept_; }
  // The next verse of the history, in the order of the keys; false after the last.
  bool next_verse(CachedVerse& verse);
  // Once every verse is read: whether all was whole, as it was written.
  bool whole();

 private:
  bool read(void* into, std::size_t bytes);
  bool skip(std::uint64_t bytes);
  bool skip_keys();
  void read_recalls_kept();

  std::FILE* file_ = nullptr;
  std::vector<unsigned char> buffer_;
  std::size_t at_ = 0;
  long size_ = 0;
  bool keys_match_ = false;
  bool keys_read_ = false;
  std::uint64_t keys_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t verses_left_ = 0;
  std::uint64_t recalls_ = 0;
  StreamSum sum_;
  std::uint64_t summed_to_ = 0;  // the bytes of the file summed so far, from its start
  std::uint64_t written_sum_ = 0;
  bool failed_ = false;
  std::vector<Covered> covered_;
  std::vector<CachedRecall> recalls_kept_;
};

// A cache file written anew: its heading, then its parts in order; in place of the old one
// once it is whole. The parts go through a buffer of its own, written out in large writes.
class CacheWriter {
 public:
  CacheWriter(const std::string& path, const CacheOf& of, const std::vector<Covered>& covered, const VerseKeys& keys);
  ~CacheWriter();
  CacheWriter(const CacheWriter&) = delete;
  CacheWriter& operator=(const CacheWriter&) = delete;

  void add(const CachedVerse& verse);
  void add(const CachedRecall& recall);
  // Puts the cache in place when it is whole; else removes what was written.
  void finish();

 private:
  template <class T>
  void put(T value);
  void put_bytes(const void* bytes, std::size_t size);
  void flush();
  void end();

  std::string path_;
  std::string temporary_;
  int fd_ = -1;
  std::unique_ptr<unsigned char[]> buffer_;
  std::size_t buffered_ = 0;
  std::uint64_t verses_ = 0;
  std::vector<CachedRecall> recalls_;  // written after the verses
  StreamSum sum_;
  bool failed_ = false;
};

}  // namespace practice
