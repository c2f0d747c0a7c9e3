// SPDX-License-Identifier: MIT
#include "practice/lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace practice {
namespace {

constexpr std::size_t kChunk = 1 << 18;

}  // namespace

Lines::Lines(int fd, std::size_t longest, std::uint64_t from, std::uint64_t to)
    : fd_(fd), longest_(longest), placed_(true), to_(to) {
  // From `from - 1`, so that a line feed there ends the piece dropped and the first line
  // of these begins at `from`.
  dropping_ = from > 0;
  next_read_ = base_ = from > 0 ? from - 1 : 0;
}

bool Lines::ours(std::size_t start) {
  const std::uint64_t began = skipping_ ? skipped_from_ : base_ + start;
  if (dropping_) {
    dropping_ = false;
    return false;
  }
  if (began < to_) return true;
  // A line of the next stretch: the end of these.
  ended_ = true;
  at_ = searched_ = size_;
  to_ = 0;
  return false;
}

Lines::Got Lines::next(std::string_view& line) {
  for (;;) {
    const std::size_t from = std::max(at_, searched_);
    const void* feed = from < size_ ? std::memchr(buffer_.get() + from, '\n', size_ - from) : nullptr;
    if (feed != nullptr) {
      const std::size_t start = at_;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.get());
      at_ = end + 1;
      searched_ = at_;
      const bool too_long = skipping_;
      const bool taken = ours(start);
      skipping_ = false;
      if (!taken) continue;
      if (too_long) return Got::too_long;
      line = std::string_view(buffer_.get() + start, end - start);
      return Got::line;
    }
    searched_ = size_;
    if (skipping_ || size_ - at_ > longest_) {
      // Passed over: only its end is looked for from now on.
      if (!skipping_) skipped_from_ = base_ + at_;
      skipping_ = true;
      at_ = searched_ = size_;
    }
    if (ended_ || !fill()) {
      // A last piece without a line feed: a line too long is told as such, another piece is
      // unfinished.
      const bool piece = skipping_ || at_ < size_;
      const bool too_long = skipping_;
      const bool taken = piece && ours(at_);
      skipping_ = false;
      at_ = size_;
      if (taken && too_long) return Got::too_long;
      unfinished_ = unfinished_ || taken;
      return Got::end;
    }
  }
}

bool Lines::fill() {
  // What is left is a piece of a line no longer than the longest wanted (a longer one is
  // passed over): room for it and a chunk after it.
  if (!buffer_) buffer_.reset(new char[longest_ + kChunk]);
  const std::size_t had = size_ - at_;
  if (had > 0) std::memmove(buffer_.get(), buffer_.get() + at_, had);
  base_ += at_;
  searched_ -= at_;
  at_ = 0;
  ssize_t got = -1;
  do {
    got = placed_ ? ::pread(fd_, buffer_.get() + had, kChunk, static_cast<off_t>(next_read_))
                  : ::read(fd_, buffer_.get() + had, kChunk);
  } while (got < 0 && errno == EINTR);
  if (got > 0) next_read_ += static_cast<std::uint64_t>(got);
  size_ = had + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  if (got < 0) error_ = errno;
  if (got <= 0) ended_ = true;
  bytes_ += static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  return got > 0;
}

}  // namespace practice
