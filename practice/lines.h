// SPDX-License-Identifier: MIT
#pragma once
// A file read a line at a time through a buffer, from where its descriptor stands: each
// whole line without its line feed, a line longer than the longest wanted told apart (and
// passed over, however long it is), and a last piece without a line feed not taken as a line.

#include <cstddef>
#include <memory>
#include <string_view>

namespace practice {

class Lines {
 public:
  Lines(int fd, std::size_t longest) : fd_(fd), longest_(longest) {}

  enum class Got { line, too_long, end };
  // The next line, valid until the next call.
  Got next(std::string_view& line);
  // At the end: whether a last piece without a line feed was left.
  bool unfinished() const { return unfinished_; }
  // The error of a read that failed (which ends the lines), else 0.
  int error() const { return error_; }
  // The bytes read so far.
  std::size_t bytes() const { return bytes_; }

 private:
  bool fill();

  int fd_;
  std::size_t longest_;
  // What was read and not yet handed out is buffer_[at_, size_): the buffer is read into
  // after the piece of a line it holds, which is first moved to its start.
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t at_ = 0;
  std::size_t searched_ = 0;  // no line feed before this
  bool ended_ = false;
  bool skipping_ = false;  // within a line too long
  bool unfinished_ = false;
  int error_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace practice
