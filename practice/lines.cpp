// SPDX-License-Identifier: MIT
#include "practice/lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace practice {
namespace {

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

Lines::Got Lines::next(std::string_view& line) {
  for (;;) {
    const std::size_t from = std::max(at_, searched_);
    const void* feed = from < size_ ? std::memchr(buffer_.get() + from, '\n', size_ - from) : nullptr;
    if (feed != nullptr) {
      const std::size_t start = at_;
      const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(feed) - buffer_.get());
      at_ = end + 1;
      searched_ = at_;
      if (skipping_) {
        skipping_ = false;
        return Got::too_long;
      }
      line = std::string_view(buffer_.get() + start, end - start);
      return Got::line;
    }
    searched_ = size_;
    if (size_ - at_ > longest_) {
      // Passed over: only its end is looked for from now on.
      skipping_ = true;
      at_ = searched_ = size_;
    }
    if (ended_ || !fill()) {
      unfinished_ = !skipping_ && at_ < size_;
      if (skipping_) {
        skipping_ = false;
        return Got::too_long;
      }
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
  searched_ -= at_;
  at_ = 0;
  ssize_t got = -1;
  do {
    got = ::read(fd_, buffer_.get() + had, kChunk);
  } while (got < 0 && errno == EINTR);
  size_ = had + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  if (got < 0) error_ = errno;
  if (got <= 0) ended_ = true;
  bytes_ += static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  return got > 0;
}

}  // namespace practice
