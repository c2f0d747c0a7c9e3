// SPDX-License-Identifier: MIT
#include "practice/lines.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace practice {
namespace {

constexpr std::size_t kChunk = 1 << 20;

}  // namespace

Lines::Got Lines::next(std::string_view& line) {
  for (;;) {
    const std::size_t end = buffer_.find('\n', std::max(at_, searched_));
    if (end != std::string::npos) {
      const std::size_t start = at_;
      at_ = end + 1;
      searched_ = at_;
      if (skipping_) {
        skipping_ = false;
        return Got::too_long;
      }
      line = std::string_view(buffer_).substr(start, end - start);
      return Got::line;
    }
    searched_ = buffer_.size();
    if (buffer_.size() - at_ > longest_) {
      // Passed over: only its end is looked for from now on.
      skipping_ = true;
      at_ = searched_ = buffer_.size();
    }
    if (ended_ || !fill()) {
      unfinished_ = !skipping_ && at_ < buffer_.size();
      if (skipping_) {
        skipping_ = false;
        return Got::too_long;
      }
      return Got::end;
    }
  }
}

bool Lines::fill() {
  buffer_.erase(0, at_);
  searched_ -= at_;
  at_ = 0;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kChunk);
  ssize_t got = -1;
  do {
    got = ::read(fd_, buffer_.data() + had, kChunk);
  } while (got < 0 && errno == EINTR);
  buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
  if (got < 0) error_ = errno;
  if (got <= 0) ended_ = true;
  bytes_ += static_cast<std::size_t>(std::max<ssize_t>(got, 0));
  return got > 0;
}

}  // namespace practice
